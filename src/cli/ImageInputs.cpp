/*
 * Turns the command line's image arguments into one flat list. A folder argument is handed to
 * FolderWalk, which appends its files; any other argument is appended as it is; then the names of
 * the --files-from list are added. images and subfolders are appended in step, one entry each, so
 * an index in one matches the other. A list that cannot be read sets error and returns what was
 * gathered so far.
 */
#include "ImageInputs.h"

#include "FileNames.h"
#include "ReadableImages.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace markwell {

namespace {

// A list of names larger than this is not a list a script would write.
constexpr qint64 MaxListBytes = qint64(256) << 20;

struct stat statOf(const QString &path, bool followLink = true)
{
    struct stat info = {};
    const QByteArray name = encodeFileName(path);
    // A failed stat leaves st_mode 0, so a missing or unreadable path is neither a folder nor a
    // regular file to the callers.
    if ((followLink ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0)
        info.st_mode = 0;
    return info;
}

bool isFolder(const QString &path)
{
    return S_ISDIR(statOf(path).st_mode);
}

// Byte order, as the names are stored: the same order on every machine and locale.
void sortNames(QStringList &names)
{
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return encodeFileName(a) < encodeFileName(b); });
}

// Deeper than this is a loop or a joke, not a photo collection.
constexpr int MaxFolderDepth = 64;

class FolderWalk
{
public:
    FolderWalk(ImageInputs &inputs, bool recursive, const QString &outputFolder)
        : m_inputs(inputs)
        , m_recursive(recursive)
    {
        if (!outputFolder.isEmpty()) {
            const struct stat output = statOf(outputFolder);
            // The output folder is known by device and inode, so it is skipped under any spelling
            // or through any path that reaches it.
            if (S_ISDIR(output.st_mode))
                m_outputFolder = {output.st_dev, output.st_ino};
        }
    }

    // The visible regular files in `folder`, in name order, then with recursion those
    // of each visible subfolder in name order; names are read as bytes so that none is
    // changed on the way.
    void walk(const QString &folder, const QString &subfolder, int depth)
    {
        DIR *dir = ::opendir(encodeFileName(folder).constData());
        if (dir == nullptr)
            return;
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        QStringList files;
        QStringList folders;
        while (const dirent *entry = ::readdir(dir)) {
            // Skips ".", ".." and every hidden name.
            if (entry->d_name[0] == '.')
                continue;
            const QString name = decodeFileName(QByteArray(entry->d_name));
            // lstat comes first, so a link to a folder is not entered; the second, followed stat
            // keeps a link to a regular file as a file. A link to a folder, and a folder that is
            // not entered (no recursion, too deep, or the output folder), is neither listed nor
            // reported.
            const struct stat info = statOf(prefix + name, false);
            if (S_ISDIR(info.st_mode) && m_recursive && depth < MaxFolderDepth && !isOutputFolder(info))
                folders.append(name);
            else if (S_ISREG(statOf(prefix + name).st_mode))
                files.append(name);
        }
        ::closedir(dir);
        // readdir gives no order, hence the sort after reading.
        sortNames(files);
        sortNames(folders);
        for (const QString &name : std::as_const(files)) {
            if (isReadableImageName(name)) {
                m_inputs.images.append(prefix + name);
                m_inputs.subfolders.append(subfolder);
            } else {
                m_inputs.notImages.append(prefix + name);
            }
        }
        for (const QString &name : std::as_const(folders))
            walk(prefix + name, subfolder + name + u'/', depth + 1);
    }

private:
    bool isOutputFolder(const struct stat &info) const
    {
        return m_outputFolder && m_outputFolder->first == info.st_dev && m_outputFolder->second == info.st_ino;
    }

    ImageInputs &m_inputs;
    const bool m_recursive;
    std::optional<std::pair<dev_t, ino_t>> m_outputFolder;
};

QByteArray readStandardInput(bool &tooLarge)
{
    QByteArray bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        bytes.append(buffer, qsizetype(got));
        // Checked after each 64 KiB chunk; past 256 MiB the bytes read so far are dropped.
        if (bytes.size() > MaxListBytes) {
            tooLarge = true;
            return {};
        }
    }
    return bytes;
}

} // namespace

ImageInputs gatherImages(const QStringList &arguments, const InputOptions &options)
{
    ImageInputs inputs;
    FolderWalk folders(inputs, options.recursive, options.outputFolder);
    for (const QString &argument : arguments) {
        // isFolder follows links, so a link named on the command line does stand for its folder.
        if (isFolder(argument)) {
            folders.walk(argument, {}, 0);
        } else {
            inputs.images.append(argument);
            inputs.subfolders.append(QString());
        }
    }
    const QString &filesFrom = options.filesFrom;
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
    for (const QByteArray &name : list.split(options.nulSeparated ? '\0' : '\n')) {
        // Empty pieces are dropped, so blank lines and a final newline or NUL add no image.
        if (!name.isEmpty()) {
            inputs.images.append(decodeFileName(name));
            inputs.subfolders.append(QString());
        }
    }
    return inputs;
}

} // namespace markwell
