#include "CheckedFile.h"

#include "FileNames.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace markwell {

// The temporary file's descriptor and the first error a write to it met. The stream's
// error flag says only that some write failed, long after errno has moved on; the
// reason is caught here, where the write is made.
struct CheckedFileStream
{
    int fd = -1;
    int writeError = 0;
};

namespace {

constexpr mode_t AnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

ssize_t writeToFile(void *cookie, const char *buffer, size_t size)
{
    auto *state = static_cast<CheckedFileStream *>(cookie);
    size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(state->fd, buffer + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (state->writeError == 0)
                state->writeError = count < 0 ? errno : EIO;
            break;
        }
        written += size_t(count);
    }
    // Fewer bytes than asked for sets the stream's error flag.
    return ssize_t(written);
}

ssize_t readFromFile(void *cookie, char *buffer, size_t size)
{
    const int fd = static_cast<CheckedFileStream *>(cookie)->fd;
    ssize_t count = 0;
    do
        count = ::read(fd, buffer, size);
    while (count < 0 && errno == EINTR);
    return count;
}

int seekInFile(void *cookie, off64_t *offset, int whence)
{
    const off_t at = ::lseek(static_cast<CheckedFileStream *>(cookie)->fd, off_t(*offset), whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int closeFile(void *cookie)
{
    auto *state = static_cast<CheckedFileStream *>(cookie);
    const int result = ::close(std::exchange(state->fd, -1));
    return result == 0 ? 0 : EOF;
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString systemText(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

// Why the destination can't be replaced, or 0. A folder is never replaced, and a file
// without any write permission bit was made read-only on purpose: it is kept even when
// we run as root, for whom the system's own checks would allow the move.
int refusalFor(const struct stat &destination)
{
    if (S_ISDIR(destination.st_mode))
        return EISDIR;
    return (destination.st_mode & AnyWriteBit) == 0 ? EACCES : 0;
}

} // namespace

CheckedFile::CheckedFile(QString destination, QString temporary)
    : m_destination(std::move(destination))
    , m_temporary(std::move(temporary))
    , m_chooseTemporary(m_temporary.isEmpty())
{
}

CheckedFile::~CheckedFile()
{
    discard();
}

bool CheckedFile::open()
{
    if (m_stream != nullptr)
        return true;
    m_error = 0;
    struct stat destination = {};
    if (::stat(encodeFileName(m_destination).constData(), &destination) == 0) {
        if (const int refusal = refusalFor(destination))
            return fail(refusal);
    } else if (errno != ENOENT) {
        return fail(errno); // a name too long, a file where a folder should be, ...
    }

    auto state = std::make_unique<CheckedFileStream>();
    for (int attempt = 0; attempt < 100 && state->fd < 0; ++attempt) {
        if (m_chooseTemporary)
            m_temporary = temporaryPathBeside(m_destination);
        state->fd = ::open(encodeFileName(m_temporary).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (state->fd < 0 && (errno != EEXIST || !m_chooseTemporary))
            return fail(errno);
    }
    if (state->fd < 0)
        return fail(EEXIST);
    return attachStream(std::move(state));
}

bool CheckedFile::adopt()
{
    if (m_stream != nullptr || m_chooseTemporary)
        return fail(EINVAL);
    m_error = 0;
    auto state = std::make_unique<CheckedFileStream>();
    // Only a regular file of that name: never a link someone put in its place.
    state->fd = ::open(encodeFileName(m_temporary).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (state->fd < 0)
        return fail(errno);
    struct stat own = {};
    const int error = ::fstat(state->fd, &own) != 0 ? errno : S_ISREG(own.st_mode) ? 0 : EINVAL;
    if (error != 0) {
        ::close(state->fd);
        return fail(error);
    }
    return attachStream(std::move(state));
}

bool CheckedFile::attachStream(std::unique_ptr<CheckedFileStream> state)
{
    const cookie_io_functions_t functions{readFromFile, writeToFile, seekInFile, closeFile};
    m_stream = ::fopencookie(state.get(), "w+", functions);
    m_state = std::move(state);
    if (m_stream == nullptr) {
        const int error = errno;
        discard();
        return fail(error);
    }
    return true;
}

bool CheckedFile::commit()
{
    if (m_stream == nullptr)
        return fail(m_error != 0 ? m_error : EBADF);

    // The stream's error flag is sticky: it catches a failed write even when the writer
    // went on as if nothing had happened.
    const bool flushed = std::fflush(m_stream) == 0;
    int error = m_state->writeError;
    if (error == 0 && !flushed)
        error = errno != 0 ? errno : EIO;
    if (error == 0 && std::ferror(m_stream))
        error = EIO;
    const int fd = m_state->fd;

    // The result takes the place of the old file with its permissions and, when we are
    // root and may give them, its owner and group.
    struct stat destination = {};
    if (error == 0) {
        if (::stat(encodeFileName(m_destination).constData(), &destination) == 0) {
            error = refusalFor(destination);
            struct stat own = {};
            if (error == 0 && ::geteuid() == 0 && ::fstat(fd, &own) == 0 &&
                (own.st_uid != destination.st_uid || own.st_gid != destination.st_gid)) {
                // Not being able to keep the owner is no reason to lose the result.
                const bool ownerKept = ::fchown(fd, destination.st_uid, destination.st_gid) == 0;
                Q_UNUSED(ownerKept);
            }
            if (error == 0 && ::fchmod(fd, destination.st_mode & 07777) != 0)
                error = errno;
        } else if (errno != ENOENT) {
            error = errno;
        }
    }
    // After the permissions, so that they reach the disk with the data.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;

    const bool closed = std::fclose(std::exchange(m_stream, nullptr)) == 0;
    if (error == 0 && !closed)
        error = errno != 0 ? errno : EIO;
    // rename() replaces the destination in one step: a reader sees the old file or the
    // new one, never a part of either.
    if (error == 0 && ::rename(encodeFileName(m_temporary).constData(), encodeFileName(m_destination).constData()) != 0)
        error = errno;
    if (error != 0) {
        discard();
        return fail(error);
    }
    m_committed = true;
    m_state.reset();

    // The move itself is on disk only once the folder is. By now the new file has taken
    // the destination's place, so a failure here says the result may not survive a crash.
    const int folder = ::open(encodeFileName(folderOf(m_destination)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fail(errno);
    const bool synced = ::fsync(folder) == 0 || errno == EINVAL; // EINVAL: the file system keeps no folder data
    const int syncError = errno;
    ::close(folder);
    return synced || fail(syncError);
}

bool CheckedFile::truncate(qint64 size)
{
    if (m_stream == nullptr || std::fflush(m_stream) != 0)
        return false;
    if (::ftruncate(m_state->fd, off_t(size)) != 0)
        return fail(errno);
    return true;
}

bool CheckedFile::flush()
{
    if (m_stream == nullptr)
        return false;
    return std::fflush(m_stream) == 0 && m_state->writeError == 0 && !std::ferror(m_stream);
}

QString CheckedFile::errorString() const
{
    int error = m_error;
    if (error == 0 && m_state)
        error = m_state->writeError;
    return error == 0 ? QString() : systemText(error);
}

bool CheckedFile::fail(int error)
{
    m_error = error;
    return false;
}

void CheckedFile::discard()
{
    if (m_stream != nullptr)
        std::fclose(std::exchange(m_stream, nullptr));
    else if (m_state && m_state->fd >= 0)
        ::close(std::exchange(m_state->fd, -1));
    // Only a temporary file this object created is removed: one that was in the way is
    // someone else's.
    if (m_state && !m_committed)
        ::unlink(encodeFileName(m_temporary).constData());
    m_state.reset();
}

QString temporaryPathBeside(const QString &destination)
{
    const qsizetype slash = destination.lastIndexOf(u'/');
    const QString name = destination.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path =
            destination.left(slash + 1) +
            QStringLiteral(".markwell-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')) +
            extension;
        struct stat existing = {};
        if (::lstat(encodeFileName(path).constData(), &existing) != 0)
            return path;
    }
    return {};
}

} // namespace markwell
