#pragma once

// Image files written byte by byte: headers that claim any size, and small whole files
// that tests cut or corrupt. Shared by the tests of the header probe and of hostile files.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace markwell::test {

inline QByteArray le16(quint32 v)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(v & 0xFF);
    bytes[1] = char((v >> 8) & 0xFF);
    return bytes;
}
inline QByteArray le32(quint32 v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}
inline QByteArray be16(quint32 v)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char((v >> 8) & 0xFF);
    bytes[1] = char(v & 0xFF);
    return bytes;
}
inline QByteArray be32(quint32 v)
{
    return be16(v >> 16) + be16(v & 0xFFFF);
}

inline QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 4 % 256, y * 5 % 256, (x + y) % 256));
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray pngWithText()
{
    QImage image = gradient(QSize(64, 48));
    image.setText(QStringLiteral("Comment"), QStringLiteral("ancillary chunks come first"));
    return encoded(image, "PNG");
}

// A BMP header claiming any size, followed by a kilobyte of pixels.
inline QByteArray bmpClaiming(qint32 width, qint32 height, int bits)
{
    QByteArray info = le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(quint32(bits)) +
                      le32(0) + le32(0) + le32(2835) + le32(2835) + le32(0) + le32(0);
    return "BM" + le32(54 + 1024) + le32(0) + le32(54) + info + QByteArray(1024, '\x7F');
}

inline QByteArray tga(int width, int height, bool runLength)
{
    QByteArray bytes = QByteArray(2, '\0') + char(runLength ? 10 : 2) + QByteArray(9, '\0') + le16(width) +
                       le16(height) + char(24) + char(0x20);
    const QImage image = gradient(QSize(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (runLength && x % 4 == 0)
                bytes += char(0x83); // a run of four pixels of one colour
            if (!runLength || x % 4 == 0) {
                const QColor c = image.pixelColor(x, y);
                bytes += char(c.blue());
                bytes += char(c.green());
                bytes += char(c.red());
            }
        }
    }
    return bytes;
}

inline QByteArray psd(int width, int height, quint32 height32 = 0, quint16 compression = 0)
{
    QByteArray bytes = "8BPS" + be16(1) + QByteArray(6, '\0') + be16(3) + be32(height32 ? height32 : quint32(height)) +
                       be32(quint32(width)) + be16(8) + be16(3) + be32(0) + be32(0) + be32(0) + be16(compression);
    if (compression == 1) {
        // Row lengths that point far past the end of the file.
        for (int i = 0; i < height * 3; ++i)
            bytes += be16(0xFFF0);
        bytes += QByteArray(64, '\x81');
        return bytes;
    }
    const QImage image = gradient(QSize(width, height));
    for (int channel = 0; channel < 3; ++channel)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QColor c = image.pixelColor(x, y);
                bytes += char(channel == 0 ? c.red() : channel == 1 ? c.green() : c.blue());
            }
    return bytes;
}

inline QByteArray progressiveJpegClaiming(int width, int height)
{
    QByteArray frame = be16(17) + char(8) + be16(height) + be16(width) + char(3);
    for (int component = 1; component <= 3; ++component)
        frame += char(component) + QByteArray("\x11", 1) + QByteArray(1, '\0');
    return QByteArray("\xFF\xD8\xFF\xC2", 4) + frame + QByteArray(3800, '\x55') + QByteArray("\xFF\xD9", 2);
}

inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes("\x89PNG\r\n\x1A\n", 8);
    bytes += be32(13) + "IHDR" + be32(width) + be32(height) + char(8) + char(2) + QByteArray(3, '\0') + be32(0);
    bytes += be32(4) + "IDAT" + QByteArray(4, '\0') + be32(0);
    bytes += be32(0) + "IEND" + be32(0xAE426082);
    return bytes;
}

inline QByteArray tiffClaiming(quint32 width, quint32 height, bool bigEndian = false)
{
    const auto u16 = [bigEndian](quint32 v) { return bigEndian ? be16(v) : le16(v); };
    const auto u32 = [bigEndian](quint32 v) { return bigEndian ? be32(v) : le32(v); };
    QByteArray bytes = (bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4)) + u32(8) + u16(3);
    bytes += u16(256) + u16(4) + u32(1) + u32(width);
    bytes += u16(257) + u16(4) + u32(1) + u32(height);
    // Three samples; the short value sits in the first half of the value field.
    bytes += u16(277) + u16(3) + u32(1) + u16(3) + u16(0);
    return bytes + u32(0) + QByteArray(256, '\0');
}

inline QByteArray gifClaiming(quint32 width, quint32 height)
{
    return "GIF89a" + le16(width) + le16(height) + QByteArray(3, '\0') + QByteArray(64, '\0');
}

// A WebP whose extended header ("VP8X") claims `width` × `height`, followed by a
// lossless frame header claiming 16 × 16 and no picture data.
inline QByteArray webpClaiming(quint32 width, quint32 height)
{
    QByteArray chunks = QByteArray("VP8X") + le32(10) + QByteArray(4, '\0') + le32(width - 1).left(3) +
                        le32(height - 1).left(3);
    chunks += QByteArray("VP8L") + le32(6) + char(0x2F) + le32((15u << 14) | 15u) + char(0);
    return QByteArray("RIFF") + le32(quint32(4 + chunks.size())) + "WEBP" + chunks;
}

// A HEIF (or, with `avif`, an AVIF) whose primary item's "ispe" claims `width` ×
// `height`, with no coded picture.
inline QByteArray heifClaiming(quint32 width, quint32 height, bool avif = false)
{
    const auto box = [](const char *type, const QByteArray &content) {
        return be32(quint32(8 + content.size())) + QByteArray(type) + content;
    };
    const QByteArray ftyp = box("ftyp", QByteArray(avif ? "avif" : "heic") + be32(0) + "mif1");
    const QByteArray pitm = box("pitm", be32(0) + be16(1));
    const QByteArray ispe = box("ispe", be32(0) + be32(width) + be32(height));
    const QByteArray ipma = box("ipma", be32(0) + be32(1) + be16(1) + char(1) + char(0x81));
    const QByteArray iprp = box("iprp", box("ipco", ispe) + ipma);
    return ftyp + box("meta", be32(0) + pitm + iprp) + box("mdat", QByteArray(64, '\x55'));
}

// A bare JPEG XL codestream whose size header claims `width` × `height` (each at most
// 2^30), followed by bytes that are no picture.
inline QByteArray jxlClaiming(quint32 width, quint32 height)
{
    QByteArray bytes("\xFF\x0A", 2);
    quint64 bits = 0;
    int used = 0;
    const auto put = [&](quint64 value, int count) {
        bits |= value << used;
        used += count;
    };
    put(0, 1);          // not a multiple of 8
    put(3, 2);          // 30 bits follow
    put(height - 1, 30);
    put(0, 3);          // no fixed ratio
    put(3, 2);
    put(width - 1, 30); // 68 bits in all: the last 4 go into a ninth byte
    for (int i = 0; i < 8; ++i)
        bytes += char((bits >> (8 * i)) & 0xFF);
    bytes += char((width - 1) >> 26);
    return bytes + QByteArray(64, '\x55');
}

inline QByteArray byteFlipped(QByteArray bytes)
{
    for (qsizetype i = bytes.size() / 3; i < bytes.size() - 4; i += 29)
        bytes[i] = char(bytes[i] ^ 0x5A);
    return bytes;
}

} // namespace markwell::test
