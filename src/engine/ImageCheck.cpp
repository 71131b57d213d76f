/*
 * Checks an image file before any decoder touches it and returns its probed header with at most
 * one refusal. The file is opened without blocking and confirmed as a regular file on that same
 * descriptor, and its header is probed using the lowercased suffix. The refusals are tested in
 * order: too many pixels, then too many decoded bytes, then a damaged header.
 */
#include "ImageCheck.h"

#include "FileNames.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace markwell {

namespace {

// A decimal million, used only to report limits in the messages: the default 300'000'000 pixels
// shows as 300.
constexpr std::int64_t Megabyte = 1'000'000;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ImageCheck checkImageFile(const QString &path, const ImageLimits &limits)
{
    ImageCheck check;
    // A FIFO would block an ordinary open until someone writes to it.
    const int descriptor = ::open(encodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        check.refusal = FileFailure::system(systemText(errno));
        return check;
    }
    struct stat status
    {
    };
    // fstat runs on the open descriptor rather than the name, so the check covers the very file
    // that gets read; a failed fstat is refused like a non-regular file.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        check.refusal = FileFailure{QStringLiteral("LogNotRegularFile"), {}};
        return check;
    }
    QFile file;
    // With AutoCloseHandle the QFile owns the descriptor once it opens and closes it when it goes
    // out of scope. Only the failure path closes it by hand.
    if (!file.open(descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        check.refusal = FileFailure::system(file.errorString());
        return check;
    }
    check.header = probeImageHeader(file, QFileInfo(path).suffix().toLower());
    const ImageHeader &header = check.header;
    // The claimed size is the clearer reason when a file is both too large and broken.
    const bool sized = header.width > 0 && header.height > 0;
    // The product is capped at INT64_MAX when it would overflow, so a huge claimed size still
    // fails the pixel limit. For example, 20000 × 20000 gives 400,000,000, which is above the
    // default of 300,000,000.
    const std::int64_t pixels = sized && header.height > INT64_MAX / header.width ? INT64_MAX
                                                                                  : header.width * header.height;
    // A header without a positive width and height skips both size tests and can only be refused
    // as damaged.
    if (sized && pixels > limits.maxPixels) {
        check.refusal = FileFailure{QStringLiteral("LogTooLarge"),
                                    {QString::number(header.width), QString::number(header.height),
                                     QString::number(limits.maxPixels / Megabyte)}};
    } else if (sized && header.decodedBytes() > ImageLimits::MaxDecodedBytes) {
        check.refusal = FileFailure{QStringLiteral("LogTooLargeDecoded"),
                                    {QString::number(header.decodedBytes() / Megabyte),
                                     QString::number(ImageLimits::MaxDecodedBytes / Megabyte)}};
    } else if (header.status == ImageHeader::Status::Damaged) {
        check.refusal = FileFailure{QStringLiteral("LogDamaged"), {}};
    }
    return check;
}

} // namespace markwell
