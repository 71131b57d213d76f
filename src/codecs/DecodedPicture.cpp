/*
 * Computes the byte size of a decoded pixel buffer and pulls the TIFF structure out of a stored
 * EXIF block, past a leading offset and an "Exif\0\0" prefix.
 */
#include "DecodedPicture.h"

namespace markwell {

std::int64_t DecodedLayout::bytes() const
{
    // Widened to 64 bits before multiplying, two bytes a sample above 8 bits: 4000×3000 RGBA at 16
    // bits gives 96,000,000 bytes.
    return std::int64_t(width) * height * channels * (bitsPerSample > 8 ? 2 : 1);
}

QByteArray tiffExif(const QByteArray &block, bool offsetFirst)
{
    QByteArray tiff = block;
    if (offsetFirst && tiff.size() >= 4) {
        // Big-endian and counted from after its own 4 bytes; an offset past the block's end leaves
        // nothing, so no EXIF is returned.
        const quint32 offset = (quint32(uchar(tiff[0])) << 24) | (quint32(uchar(tiff[1])) << 16) |
                               (quint32(uchar(tiff[2])) << 8) | quint32(uchar(tiff[3]));
        tiff = offset <= quint32(tiff.size() - 4) ? tiff.mid(4 + qsizetype(offset)) : QByteArray();
    }
    if (tiff.startsWith(QByteArray("Exif\0\0", 6)))
        tiff.remove(0, 6);
    if (!tiff.startsWith(QByteArray("II*\0", 4)) && !tiff.startsWith(QByteArray("MM\0*", 4)))
        return {};
    return tiff;
}

} // namespace markwell
