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
};

// Called while a file's work is waiting; false gives up on the file.
using WaitPump = std::function<bool()>;

// The image work of a run: the stamp prepared once, then one file after another. The
// files the user hands us are decoded where a crash or a hang costs only that file.
class FileWork
{
public:
    virtual ~FileWork() = default;

    // Prepares the stamp of `settings` for the files that follow; the reason when the
    // stamp picture cannot be loaded.
    virtual std::optional<FileFailure> prepare(const StampSettings &settings, const WaitPump &pump) = 0;

    // Loads `source`, places the prepared stamp on it by `settings` (a text stamp takes
    // its text and font from them) and the marker's size, and writes `destination`.
    virtual FileWorkResult stampFile(const QString &source, const QString &destination, const StampSettings &settings,
                                     QSize markerSize, const WaitPump &pump) = 0;
};

} // namespace markwell
