#pragma once

#include "FileWork.h"
#include "StampSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace markwell {

// The lines the program and its image workers exchange. A line is words separated by
// single blanks; every text travels percent-encoded, file names as their bytes, so
// any name survives the trip unchanged.
//
// Requests:
//   prepare <settings> <stamp path> <max pixels>        -> ready | failed <failure>
//   stamp <source> <destination> <temporary> <settings> <marker width> <marker height>
//                                                       -> [opened <w> <h>] done <outcome> [<failure>]
//   preview <source> <output> <settings> <stamp path> <marker x y w h> <box x y w h> <pane w h>
//                                                       -> [opened <w> <h>] done <outcome> [<failure>]
// A failure is its language key followed by its arguments.
namespace protocol {

QByteArray text(const QString &value);
QString textFrom(const QByteArray &field);
QByteArray path(const QString &value);
QString pathFrom(const QByteArray &field);

QByteArray settings(const StampSettings &value);
std::optional<StampSettings> settingsFrom(const QByteArray &field);

QByteArray failure(const std::optional<FileFailure> &value);
std::optional<FileFailure> failureFrom(const QList<QByteArray> &fields, qsizetype first);

QByteArray outcome(FileWorkResult::Outcome value);
std::optional<FileWorkResult::Outcome> outcomeFrom(const QByteArray &field);

// An integer field, or nothing when the field is not one.
std::optional<qint64> numberFrom(const QByteArray &field);

} // namespace protocol

} // namespace markwell
