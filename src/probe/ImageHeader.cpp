/*
 * Identifies an image by its leading signature bytes and reads the size, channel count and sample
 * depth its header claims, using the shared Reader and the byte-order helpers. probeImageHeader
 * picks one probe per signature. Each probe builds its answer with known() and passes it through
 * checkedSize(). For PNG, BMP, TGA and PSD it then walks the file's structure to see that the
 * claimed data fits within reader.size(), and uses damagedWithSize() so the claimed size is kept.
 * Loops over counts read from the file are capped or stop at the file's end, and offsets are
 * summed with saturating helpers so huge claimed lengths cannot wrap.
 */
#include "ImageHeader.h"

#include "HeaderReading.h"

#include <QByteArray>

#include <algorithm>
#include <limits>

namespace markwell {

using namespace probe;

namespace {

// Starts right after the two-byte start marker and walks marker by marker. at is moved past the
// 0xFF, any repeated fill bytes and the code byte, so it lands on the segment's two-byte length,
// which counts itself but not the marker. Example: a segment at offset 2 with length 16 moves at
// from 4 to 20, the next marker's offset. A length below 2 would stall the walk or move it
// backwards, so it is refused.
ImageHeader probeJpeg(Reader &reader)
{
    // Segments up to the first frame header; scan data before a frame means there is none.
    std::int64_t at = 2;
    QByteArray b;
    for (int segments = 0; segments < 100000; ++segments) {
        if (!reader.readAt(at, 2, b))
            return damaged("jpeg", "cut short before its frame header");
        if (uchar(b[0]) != 0xFF)
            return damaged("jpeg", "a broken marker before its frame header");
        uchar code = uchar(b[1]);
        ++at;
        while (code == 0xFF) { // fill bytes
            if (!reader.readAt(++at, 1, b))
                return damaged("jpeg", "cut short before its frame header");
            code = uchar(b[0]);
        }
        ++at;
        // Markers that carry no length field are stepped over without reading one.
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7))
            continue;
        if (code == 0xD9 || code == 0xDA)
            return damaged("jpeg", "no frame header");
        if (!reader.readAt(at, 2, b))
            return damaged("jpeg", "cut short before its frame header");
        const quint32 length = be16(b, 0);
        if (length < 2)
            return damaged("jpeg", "a broken segment length");
        // The three excluded codes in this range are skipped as ordinary segments. A frame's
        // payload starts at at + 2 and holds the precision, then the height and width as 16-bit
        // values, then the component count in its sixth byte.
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            if (length < 8 || !reader.readAt(at + 2, 6, b))
                return damaged("jpeg", "a cut frame header");
            const int precision = uchar(b[0]);
            const int components = uchar(b[5]);
            if (components == 0)
                return damaged("jpeg", "a frame without components");
            return checkedSize(known("jpeg", be16(b, 3), be16(b, 1), components, precision));
        }
        at += length;
    }
    return damaged("jpeg", "no frame header");
}

ImageHeader probePng(Reader &reader)
{
    QByteArray b;
    // The 25 bytes after the 8-byte signature cover the first chunk's length, its type, its 13
    // data bytes and its CRC. Within them, the width is at 8, the height at 12, the depth at 16
    // and the colour type at 17.
    if (!reader.readAt(8, 25, b) || be32(b, 0) != 13 || b.mid(4, 4) != "IHDR")
        return damaged("png", "no image header");
    const std::int64_t width = be32(b, 8);
    const std::int64_t height = be32(b, 12);
    const int depth = uchar(b[16]);
    const int colourType = uchar(b[17]);
    // Channels count samples as decoded: grey 1, grey with alpha 2, truecolour 3, truecolour with
    // alpha 4. A palette image counts as 4 because its palette may carry alpha.
    int channels = 0;
    switch (colourType) {
    case 0:
        channels = 1;
        break;
    case 2:
    case 3:
        channels = colourType == 3 ? 4 : 3; // a palette may carry alpha
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return damaged("png", "an unknown colour type");
    }
    // be32 can yield values up to 2^32 - 1, and anything above 2^31 - 1 is refused before the
    // generic size check.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return damaged("png", "a size past the format's limit");
    ImageHeader header = checkedSize(known("png", width, height, channels, depth));
    if (header.status != ImageHeader::Status::Known)
        return header;

    // The chunk chain must reach its end marker inside the file: a PNG cut anywhere is
    // damaged, and some decoders never return from a cut one.
    std::int64_t at = 8;
    // The walk starts again at the first chunk. Each chunk is 4 length bytes, 4 type bytes, its
    // data and a 4-byte CRC, so the first chunk at 8 with length 13 leads to 33. If the
    // four-million-chunk cap runs out before IEND, the header is still returned as known.
    for (int chunks = 0; chunks < 4'000'000; ++chunks) {
        if (!reader.readAt(at, 8, b))
            return damagedWithSize(header, "cut short");
        const std::int64_t length = be32(b, 0);
        if (length > 0x7FFFFFFF)
            return damagedWithSize(header, "a broken chunk length");
        for (int i = 4; i < 8; ++i) {
            const char c = b[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return damagedWithSize(header, "a broken chunk");
        }
        const std::int64_t next = at + 12 + length;
        if (next > reader.size())
            return damagedWithSize(header, "cut short");
        if (b.mid(4, 4) == "IEND")
            return header;
        at = next;
    }
    return header;
}

ImageHeader probeBmp(Reader &reader)
{
    QByteArray b;
    if (!reader.readAt(0, 26, b))
        return damaged("bmp", "cut short in its header");
    // The first 26 bytes give the pixel data's offset and the size of the info header. A 12-byte
    // info header holds 16-bit sizes. Longer info headers hold signed 32-bit sizes and need 34
    // bytes to reach the compression field.
    const std::int64_t dataOffset = le32(b, 10);
    const quint32 infoSize = le32(b, 14);
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (infoSize == 12) {
        width = le16(b, 18);
        height = le16(b, 20);
        bits = int(le16(b, 24));
    } else if (infoSize >= 40 && infoSize <= 4096) {
        if (!reader.readAt(0, 34, b))
            return damaged("bmp", "cut short in its header");
        width = qint32(le32(b, 18));
        height = qint32(le32(b, 22));
        if (height < 0)
            height = -height; // top row first
        bits = int(le16(b, 28));
        compression = le32(b, 30);
    } else {
        return damaged("bmp", "an unknown header");
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return damaged("bmp", "an unknown pixel depth");
    // Channels are reported as 3 for 16-bit and 24-bit pixels and as 4 for every other depth,
    // always at 8 bits per sample.
    ImageHeader header = checkedSize(known("bmp", width, height, bits == 24 || bits == 16 ? 3 : 4, 8));
    if (header.status != ImageHeader::Status::Known)
        return header;
    // Uncompressed rows are padded to four bytes; all of them must be in the file.
    constexpr quint32 Rgb = 0;
    constexpr quint32 BitFields = 3;
    if (compression == Rgb || compression == BitFields) {
        // A row is width × bits bits, rounded up to whole 32-bit words. For example, 3 pixels at
        // 24 bits give (72 + 31) / 32 = 3 words, which is 12 bytes. Other compressions are not
        // measured, since their data length does not follow from the size.
        const std::int64_t rowBytes = saturatingMultiply((saturatingMultiply(width, bits) + 31) / 32, 4);
        const std::int64_t end = saturatingAdd(dataOffset, saturatingMultiply(rowBytes, height));
        if (end > reader.size())
            return damagedWithSize(header, "cut short in its pixel data");
    }
    return header;
}

bool isTargaSuffix(const QString &suffix)
{
    // The comparison is exact, so an upper-case suffix does not match.
    return suffix == u"tga" || suffix == u"vda" || suffix == u"icb" || suffix == u"vst";
}

ImageHeader probeTga(Reader &reader)
{
    QByteArray b;
    if (!reader.readAt(0, 18, b))
        return damaged("tga", "cut short in its header");
    const int idLength = uchar(b[0]);
    const int mapType = uchar(b[1]);
    const int imageType = uchar(b[2]);
    // Fields of the 18-byte header: the ID length, the map type, the image type, the map length
    // and entry size at 5 and 7, the width and height at 12 and 14, and the pixel depth at 16.
    const std::int64_t mapLength = le16(b, 5);
    const int mapEntryBits = uchar(b[7]);
    const std::int64_t width = le16(b, 12);
    const std::int64_t height = le16(b, 14);
    const int bits = uchar(b[16]);
    const int baseType = imageType & 7;
    // Only bits 0, 1 and 3 of the image type may be set, so the accepted types are 1 to 3 and the
    // same with bit 3, which marks run-length packing.
    if (mapType > 1 || (baseType != 1 && baseType != 2 && baseType != 3) || (imageType & ~0xB) != 0)
        return damaged("tga", "an unknown image type");
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        return damaged("tga", "an unknown pixel depth");
    int channels = 3;
    if (baseType == 3)
        channels = bits == 16 ? 2 : 1;
    else if ((baseType == 2 && bits == 32) || (baseType == 1 && mapEntryBits == 32))
        channels = 4;
    ImageHeader header = checkedSize(known("tga", width, height, channels, 8));
    if (header.status != ImageHeader::Status::Known)
        return header;
    const bool runLength = (imageType & 8) != 0;
    // Pixel data begins after the header, the ID field and the colour map, whose entries are
    // rounded up to whole bytes. For example, 256 entries of 24 bits add 768 bytes.
    const std::int64_t mapBytes = mapType == 1 ? mapLength * ((mapEntryBits + 7) / 8) : 0;
    const std::int64_t dataStart = 18 + idLength + mapBytes;
    const int bytesPerPixel = (bits + 7) / 8;
    if (!runLength) {
        const std::int64_t pixelBytes = saturatingMultiply(saturatingMultiply(width, height), bytesPerPixel);
        if (saturatingAdd(dataStart, pixelBytes) > reader.size())
            return damagedWithSize(header, "cut short in its pixel data");
        return header;
    }
    // Run-length packets must cover every pixel before the file ends: the decoder fills
    // a cut file with black and calls it whole. Packets are walked, not decoded.
    const std::int64_t pixels = width * height;
    std::int64_t covered = 0;
    std::int64_t at = dataStart;
    // Returns -1 past the end of the file instead of failing, so the walk can report a cut file.
    const auto byteAt = [&](std::int64_t offset) -> int {
        const QByteArray byte = reader.bytesAt(offset, 1);
        return byte.isEmpty() ? -1 : uchar(byte[0]);
    };
    while (covered < pixels) {
        const int packet = byteAt(at);
        if (packet < 0)
            return damagedWithSize(header, "cut short in its pixel data");
        const int count = (packet & 0x7F) + 1;
        at += 1 + std::int64_t(bytesPerPixel) * ((packet & 0x80) != 0 ? 1 : count);
        covered += count;
        if (at > reader.size())
            return damagedWithSize(header, "cut short in its pixel data");
    }
    return header;
}

ImageHeader probeTiff(Reader &reader, bool littleEndian)
{
    // The byte order is fixed once from the signature, so every field read below follows it.
    const auto u16 = [&](const QByteArray &b, int at) { return littleEndian ? le16(b, at) : be16(b, at); };
    const auto u32 = [&](const QByteArray &b, int at) { return littleEndian ? le32(b, at) : be32(b, at); };
    QByteArray b;
    if (!reader.readAt(4, 4, b))
        return damaged("tiff", "cut short in its header");
    const std::int64_t directory = u32(b, 0);
    if (!reader.readAt(directory, 2, b))
        return damaged("tiff", "no image directory");
    const int entries = int(u16(b, 0));
    std::int64_t width = -1;
    std::int64_t height = -1;
    int samples = 1;
    int bits = 1;
    constexpr int Short = 3;
    constexpr int Long = 4;
    // Each directory entry is 12 bytes: tag, type, count, then a 4-byte value or offset. Only
    // SHORT and LONG values are read, and any other type gives -1. At most 4096 entries are read,
    // whatever the count says.
    for (int i = 0; i < std::min(entries, 4096); ++i) {
        if (!reader.readAt(directory + 2 + std::int64_t(i) * 12, 12, b))
            return damaged("tiff", "cut short in its image directory");
        const quint32 tag = u16(b, 0);
        const quint32 type = u16(b, 2);
        const quint32 count = u32(b, 4);
        const std::int64_t value = type == Short ? u16(b, 8) : type == Long ? std::int64_t(u32(b, 8)) : -1;
        switch (tag) {
        case 256:
            width = value;
            break;
        case 257:
            height = value;
            break;
        case 258:
            // More than one value (one per sample) sits elsewhere when it does not fit.
            if (type == Short && count <= 2) {
                bits = int(value);
            } else if (type == Short) {
                // Up to two SHORT values fit in the 4-byte field. Past that, the field is an
                // offset, and only the first sample's depth is read from it; if that read fails,
                // bits keeps its default of 1.
                QByteArray first;
                if (reader.readAt(u32(b, 8), 2, first))
                    bits = int(u16(first, 0));
            }
            break;
        case 277:
            samples = int(std::max<std::int64_t>(value, 1));
            break;
        default:
            break;
        }
    }
    // Width and height start at -1, so a missing tag, or one of another type, reads as no size.
    // Samples and bits are clamped into 1 to 64 rather than refused.
    if (width < 0 || height < 0)
        return damaged("tiff", "no image size");
    return checkedSize(known("tiff", width, height, std::clamp(samples, 1, 64), std::clamp(bits, 1, 64)));
}

ImageHeader probePsd(Reader &reader)
{
    QByteArray b;
    if (!reader.readAt(0, 26, b))
        return damaged("psd", "cut short in its header");
    // The 26-byte header holds the version, the channel count, the height and width as 32-bit
    // values, and the depth. Channels are reported as at least 4.
    const quint32 version = be16(b, 4);
    const int channels = int(be16(b, 12));
    const std::int64_t height = be32(b, 14);
    const std::int64_t width = be32(b, 18);
    const int depth = int(be16(b, 22));
    if (version != 1 && version != 2)
        return damaged("psd", "an unknown version");
    if (channels < 1 || channels > 56)
        return damaged("psd", "an impossible number of channels");
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        return damaged("psd", "an unknown depth");
    ImageHeader header = checkedSize(known("psd", width, height, std::max(channels, 4), depth));
    if (header.status != ImageHeader::Status::Known)
        return header;

    // Three sections of stated length lead to the pixel data; all of it must be in the
    // file, since the decoder reads past a cut or a lying row table into whatever lies
    // beyond.
    std::int64_t at = 26;
    for (int section = 0; section < 3; ++section) {
        // Each section is a length field followed by that many bytes. In version 2 the third
        // section's length takes 8 bytes, high word first.
        const bool longLength = version == 2 && section == 2;
        if (!reader.readAt(at, longLength ? 8 : 4, b))
            return damagedWithSize(header, "cut short before its pixel data");
        const std::int64_t length = longLength ? (std::int64_t(be32(b, 0)) << 32) | be32(b, 4) : be32(b, 0);
        at = saturatingAdd(at + (longLength ? 8 : 4), length);
    }
    if (!reader.readAt(at, 2, b))
        return damagedWithSize(header, "cut short before its pixel data");
    const quint32 compression = be16(b, 0);
    at += 2;
    // Every channel's rows are stored separately, so rows = channels × height. A 10-pixel-wide
    // channel at 1 bit takes (10 + 7) / 8 = 2 bytes per row.
    const std::int64_t rows = saturatingMultiply(channels, height);
    const std::int64_t rowBytes = (saturatingMultiply(width, depth) + 7) / 8;
    if (compression == 0) {
        if (saturatingAdd(at, saturatingMultiply(rows, rowBytes)) > reader.size())
            return damagedWithSize(header, "cut short in its pixel data");
    } else if (compression == 1) {
        // A table of every row's packed length, then the rows.
        const int countBytes = version == 2 ? 4 : 2;
        const std::int64_t tableEnd = saturatingAdd(at, saturatingMultiply(rows, countBytes));
        if (tableEnd > reader.size())
            return damagedWithSize(header, "cut short in its row table");
        std::int64_t packed = 0;
        for (std::int64_t offset = at; offset < tableEnd;) {
            // The row table is read in slices of at most 64 KiB, so the buffer stays bounded
            // however many rows are claimed.
            const int span = int(std::min<std::int64_t>(tableEnd - offset, 1 << 16));
            if (!reader.readAt(offset, span, b))
                return damagedWithSize(header, "cut short in its row table");
            for (int i = 0; i + countBytes <= span; i += countBytes)
                packed += countBytes == 4 ? be32(b, i) : be16(b, i);
            offset += span;
        }
        if (saturatingAdd(tableEnd, packed) > reader.size())
            return damagedWithSize(header, "cut short in its pixel data");
    } else {
        return damagedWithSize(header, "an unknown compression");
    }
    return header;
}

ImageHeader probeGif(Reader &reader)
{
    QByteArray b;
    if (!reader.readAt(0, 10, b))
        return damaged("gif", "cut short in its header");
    // The size at offsets 6 and 8 is taken as the image size, always as 4 channels of 8 bits, with
    // no further structural check.
    return checkedSize(known("gif", le16(b, 6), le16(b, 8), 4, 8));
}

} // namespace

std::int64_t ImageHeader::decodedBytes() const
{
    // Depths up to 8 bits count as one byte, and deeper ones round up to whole bytes: 12 or 16
    // bits give 2. A depth of zero also counts as one byte.
    const int sampleBytes = bitsPerSample <= 8 ? 1 : (bitsPerSample + 7) / 8;
    const int channelCount = channels > 0 ? channels : 4;
    return saturatingMultiply(saturatingMultiply(saturatingMultiply(width, height), channelCount), sampleBytes);
}

ImageHeader probeImageHeader(QIODevice &file, const QString &suffix)
{
    Reader reader(file);
    // Only these 16 bytes decide the format, tested in the order below. A file that matches no
    // signature goes on to the TGA checks and then to the default header, which is Unknown with an
    // empty format.
    const QByteArray head = reader.bytesAt(0, 16);
    const auto startsWith = [&](const char *magic, int length) { return head.startsWith(QByteArray(magic, length)); };

    if (startsWith("\xFF\xD8\xFF", 3))
        return probeJpeg(reader);
    if (startsWith("\x89PNG\r\n\x1A\n", 8))
        return probePng(reader);
    if (startsWith("BM", 2))
        return probeBmp(reader);
    if (startsWith("II*\0", 4))
        return probeTiff(reader, true);
    if (startsWith("MM\0*", 4))
        return probeTiff(reader, false);
    if (startsWith("8BPS", 4))
        return probePsd(reader);
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return probeGif(reader);
    if (startsWith("RIFF", 4) && head.mid(8, 4) == "WEBP")
        return probeWebp(reader);
    if (startsWith("\xFF\x0A", 2) || startsWith("\0\0\0\x0CJXL \r\n\x87\n", 12))
        return probeJpegXl(reader);
    // When probeHeif answers Unknown, the search goes on to the TGA checks instead of stopping
    // here.
    if (head.mid(4, 4) == "ftyp") {
        const ImageHeader header = probeHeif(reader);
        if (header.status != ImageHeader::Status::Unknown)
            return header;
    }
    if (isTargaSuffix(suffix))
        return probeTga(reader);
    // A TGA by any other name still carries this footer when it was written by a careful
    // program.
    if (reader.size() >= 26 && reader.bytesAt(reader.size() - 18, 18) == QByteArray("TRUEVISION-XFILE.\0", 18))
        return probeTga(reader);
    return {};
}

} // namespace markwell
