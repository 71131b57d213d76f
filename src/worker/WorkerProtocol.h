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
// Requests and their answers:
//   prepare <settings> <stamp path> <max pixels>
//       -> [opened 0 <w> <h>] ready | failed <failure>
//   stamp <id> <source> <destination> <temporary> <settings> <marker width> <marker height>
//       -> [opened <id> <w> <h>] [written <id>] done <id> <outcome> [<failure>]
//   preview <source> <output> <settings> <stamp path> <max pixels> <marker x y w h>
//           <box x y w h> <pane w h>
//       -> [opened 0 <w> <h>] done 0 <outcome>
// "opened" tells the claimed size of the file being read, so the program's watchdog can
// allow for it. "written" says the result is whole in its temporary file and the next
// request may come; its "done" follows once it is moved into place, while the worker
// already reads the next file. A failure is its language key followed by its arguments.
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
