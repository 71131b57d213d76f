#pragma once

#include "StampSettings.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace markwell {

// Why a file was not stamped, in a form the run log turns into the user's language:
// a language key whose text has %1, %2… filled from `arguments`, or no key and the
// system's own text as the one argument.
struct FileFailure
{
    QString key;
    QStringList arguments;

    static FileFailure system(const QString &text) { return {QString(), {text}}; }
    friend bool operator==(const FileFailure &, const FileFailure &) = default;
};

struct FileWorkResult
{
    enum class Outcome { Saved, NotLoaded, NotSaved };
    Outcome outcome = Outcome::NotLoaded;
    std::optional<FileFailure> failure;
    QStringList missingTokens; // tokens of the stamp text that had no value for the file
};

// Called while a file's work is waiting; false gives up on the file.
using WaitPump = std::function<bool()>;

// The image work of a run: the stamp prepared once, then one file after another. The
// files the user hands us are decoded where a crash or a hang costs only that file.
// A file's result may still be on its way to disk when the next file is begun, so the
// wait for one file's sync overlaps the work on the next; results come back in the
// order the files were begun.
class FileWork
{
public:
    virtual ~FileWork() = default;

    // Prepares the stamp of `settings` for the files that follow; the reason when the
    // stamp picture cannot be loaded.
    virtual std::optional<FileFailure> prepare(const StampSettings &settings, const WaitPump &pump) = 0;

    // Begins `source`, the run's file number `counter` (from 1): loads it, places the
    // prepared stamp on it by `settings` (a text stamp takes its text and font from them)
    // and the marker's size, and writes `destination`. Returns once the next file can be
    // begun.
    virtual void beginFile(const QString &source, const QString &destination, const StampSettings &settings,
                           QSize markerSize, int counter, const WaitPump &pump) = 0;

    // The result of the earliest begun file whose result has not been taken, once it is
    // final (its file is on disk, or it failed). Without `wait`, nothing while it is not
    // final yet; nothing when no file is waiting.
    virtual std::optional<FileWorkResult> takeResult(bool wait, const WaitPump &pump) = 0;

    // One file, begun and finished.
    FileWorkResult stampFile(const QString &source, const QString &destination, const StampSettings &settings,
                             QSize markerSize, const WaitPump &pump);
};

} // namespace markwell
