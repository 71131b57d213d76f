/*
 * Runs one file alone: it drains every pending result, begins the file as number 1, then waits for
 * its result, or returns a default NotLoaded result when none comes back.
 */
#include "FileWork.h"

namespace markwell {

FileWorkResult FileWork::stampFile(const QString &source, const QString &destination, const StampSettings &settings,
                                   QSize markerSize, const WaitPump &pump)
{
    while (takeResult(true, pump)) {
    }
    beginFile(source, destination, settings, markerSize, 1, pump);
    std::optional<FileWorkResult> result = takeResult(true, pump);
    return result ? std::move(*result) : FileWorkResult();
}

} // namespace markwell
