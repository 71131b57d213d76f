/*
 * Checks buffer sizes against the effect limits and brings images into straight RGBA8888 before an
 * effect reads their bytes.
 */
#include "EffectImage.h"

namespace markwell {

bool effectSizeAllowed(qint64 width, qint64 height, qint64 bytesPerPixel)
{
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return false;
    if (width > MaxEffectPixels || height > MaxEffectPixels)
        return false;
    const qint64 pixels = width * height; // both at most 4e8: no overflow
    // At 4 bytes a pixel the byte cap allows 536,870,912 pixels, so the 400 million pixel cap is
    // the one that binds.
    return pixels <= MaxEffectPixels && pixels <= MaxEffectBytes / bytesPerPixel;
}

QImage straightRgba(const QImage &image)
{
    if (image.isNull() || !effectSizeAllowed(image.width(), image.height()))
        return {};
    if (image.format() == QImage::Format_RGBA8888)
        return image;
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace markwell
