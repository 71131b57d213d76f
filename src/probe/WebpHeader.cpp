#include "HeaderReading.h"

#include <algorithm>

namespace markwell::probe {

// A WebP file is a RIFF container: the picture's size is in its first chunk, a lossy
// frame ("VP8 "), a lossless one ("VP8L") or the extended header ("VP8X") that comes
// before the frames, animation and metadata of a richer file. Every chunk the
// container lists must lie inside the file.
ImageHeader probeWebp(Reader &reader)
{
    QByteArray b = reader.bytesAt(0, 30);
    if (b.size() < 20)
        return damaged("webp", "cut short in its header");
    const std::int64_t riffEnd = 8 + std::int64_t(le32(b, 4));
    const QByteArray chunk = b.mid(12, 4);
    const quint32 chunkSize = le32(b, 16);
    // The frame header's bytes as far as the file has them, zeros after: each header's
    // length is checked against what the chunk and the file hold.
    const int held = int(std::min<std::int64_t>(chunkSize, b.size() - 20));
    const QByteArray data = b.mid(20, held).leftJustified(10, '\0');
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool alpha = false;
    if (chunk == "VP8 ") {
        if (held < 10 || data.mid(3, 3) != QByteArray("\x9D\x01\x2A", 3))
            return damaged("webp", "a broken lossy frame header");
        width = le16(data, 6) & 0x3FFF;
        height = le16(data, 8) & 0x3FFF;
    } else if (chunk == "VP8L") {
        const quint32 bits = le32(data, 1);
        if (held < 5 || uchar(data[0]) != 0x2F || (bits >> 29) != 0)
            return damaged("webp", "a broken lossless frame header");
        width = (bits & 0x3FFF) + 1;
        height = ((bits >> 14) & 0x3FFF) + 1;
        alpha = ((bits >> 28) & 1) != 0;
    } else if (chunk == "VP8X") {
        if (held < 10)
            return damaged("webp", "a broken extended header");
        const int flags = uchar(data[0]);
        alpha = (flags & 0x12) != 0; // alpha, or an animation whose frames may leave gaps
        width = std::int64_t(le24(data, 4)) + 1;
        height = std::int64_t(le24(data, 7)) + 1;
    } else {
        return damaged("webp", "no frame");
    }
    ImageHeader header = checkedSize(known("webp", width, height, alpha ? 4 : 3, 8));
    if (header.status != ImageHeader::Status::Known)
        return header;

    if (riffEnd > reader.size())
        return damagedWithSize(header, "cut short");
    std::int64_t at = 12;
    for (int chunks = 0; chunks < 1'000'000 && at + 8 <= riffEnd; ++chunks) {
        if (!reader.readAt(at, 8, b))
            return damagedWithSize(header, "cut short");
        const std::int64_t size = le32(b, 4);
        at = saturatingAdd(at, 8 + size + (size & 1));
        if (at > riffEnd + 1) // a writer may leave out the last chunk's pad byte
            return damagedWithSize(header, "a chunk past its end");
    }
    return header;
}

} // namespace markwell::probe
