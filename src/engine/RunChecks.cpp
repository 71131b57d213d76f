/*
 * Gives the run's start checks and its tests for file identity. Every file system question goes
 * through stat on the encoded byte name.
 */
#include "RunChecks.h"

#include "FileNames.h"
#include "TextToInt.h"

#include <sys/stat.h>

namespace markwell {

namespace {

// File names are bytes: stat them as such, so a name that is not UTF-8 is found.
bool statPath(const QString &path, struct stat &status)
{
    // An empty path is refused without calling stat.
    return !path.isEmpty() && ::stat(encodeFileName(path).constData(), &status) == 0;
}

} // namespace

bool fileExists(const QString &path)
{
    struct stat status
    {
    };
    // Anything stat finds that is not a directory counts as a file.
    return statPath(path, status) && !S_ISDIR(status.st_mode);
}

bool sameFile(const QString &a, const QString &b)
{
    // Equal strings count as one file even when nothing exists at the path. Otherwise both paths
    // must exist and share device and inode, so hard links, and links stat follows, match.
    if (a == b)
        return true;
    struct stat first = {};
    struct stat second = {};
    return statPath(a, first) && statPath(b, second) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::optional<RunRefusal> checkBeforeRun(const StampSettings &settings, int fileCount)
{
    // The checks run in this order. For example, with no files and a missing custom folder, the
    // refusal is NothingToProceed.
    if (fileCount <= 0)
        return RunRefusal{QStringLiteral("NothingToProceed"), MessageIcon::Information};
    if (settings.markType == MarkType::Picture && settings.markImagePath.isEmpty())
        return RunRefusal{QStringLiteral("PleaseSetStampImage"), MessageIcon::Information};
    struct stat folder
    {
    };
    // The folder is checked only in Custom mode, and it must exist as a directory.
    if (settings.destMode == DestMode::Custom && !(statPath(settings.customFolder, folder) && S_ISDIR(folder.st_mode)))
        return RunRefusal{QStringLiteral("DestFolderNotExists"), MessageIcon::Error};
    if (settings.positionType == PositionType::Absolute &&
        (!textToInt(settings.xOffsetText) || !textToInt(settings.yOffsetText)))
        return RunRefusal{QStringLiteral("StampCoordsIntegers"), MessageIcon::Error};
    return std::nullopt;
}

} // namespace markwell
