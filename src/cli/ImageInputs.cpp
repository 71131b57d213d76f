#include "ImageInputs.h"

#include "FileNames.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace markwell {

namespace {

// A list of names larger than this is not a list a script would write.
constexpr qint64 MaxListBytes = qint64(256) << 20;

bool isImageName(const QString &name)
{
    static const QStringList suffixes = {QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("jpe"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                         QStringLiteral("png"), QStringLiteral("tga"), QStringLiteral("psd"),
                                         QStringLiteral("gif")};
    return suffixes.contains(QFileInfo(name).suffix().toLower());
}

bool isFolder(const QString &path)
{
    struct stat info = {};
    return ::stat(encodeFileName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const QString &path)
{
    struct stat info = {};
    return ::stat(encodeFileName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The visible regular files directly inside `folder`, in name order; names are read as
// bytes so that none is changed on the way.
QStringList filesIn(const QString &folder)
{
    QStringList files;
    DIR *dir = ::opendir(encodeFileName(folder).constData());
    if (dir == nullptr)
        return files;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const QString path = prefix + decodeFileName(QByteArray(entry->d_name));
        if (isRegularFile(path))
            files.append(path);
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end(),
              [](const QString &a, const QString &b) { return encodeFileName(a) < encodeFileName(b); });
    return files;
}

QByteArray readStandardInput(bool &tooLarge)
{
    QByteArray bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        bytes.append(buffer, qsizetype(got));
        if (bytes.size() > MaxListBytes) {
            tooLarge = true;
            return {};
        }
    }
    return bytes;
}

} // namespace

ImageInputs gatherImages(const QStringList &arguments, const QString &filesFrom, bool nulSeparated)
{
    ImageInputs inputs;
    for (const QString &argument : arguments) {
        if (!isFolder(argument)) {
            inputs.images.append(argument);
            continue;
        }
        for (const QString &file : filesIn(argument))
            (isImageName(file) ? inputs.images : inputs.notImages).append(file);
    }
    if (filesFrom.isEmpty())
        return inputs;

    QByteArray list;
    if (filesFrom == u"-") {
        bool tooLarge = false;
        list = readStandardInput(tooLarge);
        if (tooLarge) {
            inputs.error = QStringLiteral("the list of files on standard input is too large");
            return inputs;
        }
    } else {
        const RegularFileRead read = readRegularFile(filesFrom, MaxListBytes);
        if (!read.ok()) {
            inputs.error =
                QStringLiteral("cannot read the list of files %1: %2").arg(printableFileName(filesFrom), read.error);
            return inputs;
        }
        list = read.bytes;
    }
    for (const QByteArray &name : list.split(nulSeparated ? '\0' : '\n')) {
        if (!name.isEmpty())
            inputs.images.append(decodeFileName(name));
    }
    return inputs;
}

} // namespace markwell
