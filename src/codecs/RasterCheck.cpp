#include "RasterCheck.h"

#include <limits>

namespace markwell {

std::size_t packedRowBytes(const RasterView &picture)
{
    return std::size_t(picture.width) * std::size_t(picture.channels) * std::size_t(picture.bitsPerSample / 8);
}

bool checkRaster(const RasterView &picture, QString *error)
{
    if (picture.width <= 0 || picture.height <= 0)
        return failWith(error, QStringLiteral("The picture has no pixels."));
    if (picture.channels < 1 || picture.channels > 4)
        return failWith(error,
                        QStringLiteral("The picture has %1 channels; 1 to 4 can be written.").arg(picture.channels));
    if (picture.bitsPerSample != 8 && picture.bitsPerSample != 16)
        return failWith(
            error,
            QStringLiteral("The picture has %1 bits per sample; 8 or 16 can be written.").arg(picture.bitsPerSample));
    if (!picture.data)
        return failWith(error, QStringLiteral("The picture has no pixel data."));
    // Width and channels are small ints, so a row's size cannot overflow; the whole
    // picture can, and a row shorter than its samples would be read past its end.
    if (picture.rowBytes < packedRowBytes(picture))
        return failWith(error, QStringLiteral("The picture's rows are shorter than their samples."));
    if (std::size_t(picture.height - 1) >
        (std::numeric_limits<std::size_t>::max() - packedRowBytes(picture)) / picture.rowBytes)
        return failWith(error, QStringLiteral("The picture is too large to address."));
    return true;
}

} // namespace markwell
