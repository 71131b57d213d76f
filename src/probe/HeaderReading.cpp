/*
 * Helpers the format probes share: size arithmetic that clamps at Saturated instead of
 * overflowing, a Reader that serves small reads from one cached block, big- and little-endian
 * integer decoders, and constructors for the ImageHeader results.
 */
#include "HeaderReading.h"

#include <algorithm>

namespace markwell::probe {

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b)
{
    // A non-positive factor gives 0; for example, a width of 0 or a negative height gives an area
    // of 0, not a negative one.
    if (a <= 0 || b <= 0)
        return 0;
    // Comparing a with Saturated / b avoids computing an overflowing product: with b = 2, any a
    // above half the maximum saturates.
    return a > Saturated / b ? Saturated : a * b;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    if (a < 0 || b < 0)
        return Saturated;
    return a > Saturated - b ? Saturated : a + b;
}

Reader::Reader(QIODevice &file)
    : m_file(file)
    , m_size(file.size())
{
}

QByteArray Reader::bytesAt(std::int64_t offset, int count)
{
    if (offset < 0 || offset >= m_size || count <= 0)
        return {};
    // The read is clipped to the end of the file before the cache test, so a read near the end can
    // still be served from the cached block.
    const std::int64_t end = std::min<std::int64_t>(offset + count, m_size);
    if (offset < m_blockStart || end > m_blockStart + m_block.size()) {
        if (!m_file.seek(offset))
            return {};
        m_blockStart = offset;
        // At least BlockSize bytes are read from offset, so nearby reads that follow come from the
        // cache.
        m_block = m_file.read(std::max<qint64>(count, BlockSize));
    }
    const std::int64_t available = std::min<std::int64_t>(end, m_blockStart + m_block.size()) - offset;
    return available > 0 ? m_block.mid(qsizetype(offset - m_blockStart), qsizetype(available)) : QByteArray();
}

bool Reader::readAt(std::int64_t offset, int count, QByteArray &out)
{
    out = bytesAt(offset, count);
    return out.size() == count;
}

// There is no bounds check: callers must hold at least the bytes at `at` onward that the width
// needs, as readAt's size check gives them.
quint32 be16(const QByteArray &b, int at)
{
    return (quint32(uchar(b[at])) << 8) | uchar(b[at + 1]);
}
quint32 be32(const QByteArray &b, int at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}
std::uint64_t be64(const QByteArray &b, int at)
{
    return (std::uint64_t(be32(b, at)) << 32) | be32(b, at + 4);
}
quint32 le16(const QByteArray &b, int at)
{
    return quint32(uchar(b[at])) | (quint32(uchar(b[at + 1])) << 8);
}
quint32 le24(const QByteArray &b, int at)
{
    return le16(b, at) | (quint32(uchar(b[at + 2])) << 16);
}
quint32 le32(const QByteArray &b, int at)
{
    return le16(b, at) | (le16(b, at + 2) << 16);
}

ImageHeader known(const char *format, std::int64_t width, std::int64_t height, int channels, int bits)
{
    ImageHeader header;
    header.status = ImageHeader::Status::Known;
    header.format = QString::fromLatin1(format);
    header.width = width;
    header.height = height;
    header.channels = channels;
    header.bitsPerSample = bits;
    return header;
}

ImageHeader damagedWithSize(const ImageHeader &header, const char *problem)
{
    ImageHeader result = header;
    result.status = ImageHeader::Status::Damaged;
    result.problem = QString::fromLatin1(problem);
    return result;
}

ImageHeader damaged(const char *format, const char *problem)
{
    ImageHeader header;
    header.status = ImageHeader::Status::Damaged;
    header.format = QString::fromLatin1(format);
    header.problem = QString::fromLatin1(problem);
    return header;
}

ImageHeader checkedSize(ImageHeader header)
{
    // The result is a new damaged header, so the bad width and height are not kept.
    if (header.status == ImageHeader::Status::Known && (header.width <= 0 || header.height <= 0))
        return damaged(header.format.toLatin1().constData(), "its header gives no picture size");
    return header;
}

} // namespace markwell::probe
