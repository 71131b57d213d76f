#include "RegularFile.h"

#include "FileNames.h"

#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace markwell {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

RegularFileRead failure(const QString &text, int error = 0)
{
    RegularFileRead result;
    result.error = error != 0 ? text + QStringLiteral(": ") + systemReason(error) : text;
    result.systemError = error;
    return result;
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a pipe");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

QString byteCount(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 0, QLocale::DataSizeIecFormat);
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

RegularFileRead readRegularFile(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty())
        return failure(QStringLiteral("No file name given"));
    // One byte past the cap is read to tell "exactly at the limit" from "past it".
    maxBytes = qBound<qint64>(0, maxBytes, std::numeric_limits<qsizetype>::max() / 2);

    const QByteArray name = encodeFileName(path);
    // Opening some devices does something by itself (a serial line, a tape), so what is
    // plainly not a regular file is refused before it is opened.
    struct stat before = {};
    if (::stat(name.constData(), &before) == 0 && !S_ISREG(before.st_mode))
        return failure(QStringLiteral("Not a regular file (%1)").arg(kindOf(before.st_mode)));

    int fd;
    do {
        // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failure(QStringLiteral("Cannot open the file"), errno);
    const Descriptor file(fd);

    // The type is checked again on the open descriptor, so a name swapped for something
    // else after the first check cannot slip through.
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0)
        return failure(QStringLiteral("Cannot examine the file"), errno);
    if (!S_ISREG(info.st_mode))
        return failure(QStringLiteral("Not a regular file (%1)").arg(kindOf(info.st_mode)));
    if (info.st_size > maxBytes)
        return failure(QStringLiteral("The file is larger than the limit of %1").arg(byteCount(maxBytes)));

    // The size is only a first guess: the file may grow or shrink while it is read.
    RegularFileRead result;
    const qint64 limit = maxBytes + 1;
    result.bytes.resize(qsizetype(qMin<qint64>(qMax<qint64>(info.st_size, 0) + 1, limit)));
    qint64 filled = 0;
    for (;;) {
        if (filled == result.bytes.size()) {
            if (filled >= limit)
                break;
            result.bytes.resize(qsizetype(qMin<qint64>(qMax<qint64>(filled * 2, 4096), limit)));
        }
        const ssize_t got = ::read(file.get(), result.bytes.data() + filled, size_t(result.bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // A regular file never says EAGAIN, but the descriptor is non-blocking; a
            // retry on such a file would spin, so it counts as an error like any other.
            return failure(QStringLiteral("Cannot read the file"), errno);
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        return failure(QStringLiteral("The file grew past the limit of %1 while it was read").arg(byteCount(maxBytes)));
    result.bytes.truncate(qsizetype(filled));
    return result;
}

} // namespace markwell
