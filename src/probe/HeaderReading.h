#pragma once

#include "ImageHeader.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <limits>

// What the format probes share: reads at fixed places of a file, sizes that saturate
// instead of overflowing, and the headers they return.
namespace markwell::probe {

inline constexpr std::int64_t Saturated = std::numeric_limits<std::int64_t>::max();

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b);
// Offsets and lengths are never negative; one that reads as negative came from a
// hostile field and counts as past any end.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

// Reads at fixed places of the file; every read says whether it got all it asked for.
class Reader
{
public:
    explicit Reader(QIODevice &file);

    std::int64_t size() const { return m_size; }

    // Up to `count` bytes at `offset` (fewer at the end of the file). Headers are read
    // in many small pieces close together: they come from one block read at a time.
    QByteArray bytesAt(std::int64_t offset, int count);
    bool readAt(std::int64_t offset, int count, QByteArray &out);

private:
    static constexpr qint64 BlockSize = 64 * 1024;

    QIODevice &m_file;
    std::int64_t m_size;
    QByteArray m_block;
    std::int64_t m_blockStart = 0;
};

quint32 be16(const QByteArray &b, int at);
quint32 be32(const QByteArray &b, int at);
std::uint64_t be64(const QByteArray &b, int at);
quint32 le16(const QByteArray &b, int at);
quint32 le24(const QByteArray &b, int at);
quint32 le32(const QByteArray &b, int at);

ImageHeader known(const char *format, std::int64_t width, std::int64_t height, int channels, int bits);
// A header whose size is readable but whose file is broken: the size still counts for
// the limits, which are the clearer reason when both apply.
ImageHeader damagedWithSize(const ImageHeader &header, const char *problem);
ImageHeader damaged(const char *format, const char *problem);
// A header that names a size of nothing describes no picture.
ImageHeader checkedSize(ImageHeader header);

// The probes of the formats phones and the web use, each in a file of its own. They
// are called once the file's signature has named the format (for ISO media files, the
// "ftyp" box at its start).
ImageHeader probeWebp(Reader &reader);
ImageHeader probeJpegXl(Reader &reader);
// Empty (unknown) when the file is an ISO media file that is not a HEIF or AVIF image.
ImageHeader probeHeif(Reader &reader);

} // namespace markwell::probe
