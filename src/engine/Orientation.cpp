/*
 * Maps between a picture's stored pixels and the way it shows under its EXIF orientation.
 * uprightPoint is the single pixel map; uprightSize, storedRect and the loops in
 * stampInStoredPixels and turnUpright all go through it, so they agree pixel for pixel.
 * stampInStoredPixels moves a stamp into stored coordinates so it can be blended without turning
 * the picture. turnUpright instead rewrites the bound DevIL image's pixels into the upright shape.
 */
#include "Orientation.h"

#include "DevilFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace markwell {

namespace {

bool swapsSides(int orientation)
{
    // Only orientations 5 to 8 trade width for height; the callers pass orientations already
    // checked by validOrientation.
    return orientation >= 5;
}

} // namespace

int validOrientation(int orientation)
{
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

QSize uprightSize(QSize stored, int orientation)
{
    return swapsSides(validOrientation(orientation)) ? stored.transposed() : stored;
}

QPoint uprightPoint(QPoint stored, QSize storedSize, int orientation)
{
    const int x = stored.x();
    const int y = stored.y();
    // These are the mirrored coordinates. For example, with a width of 4, x = 0 gives right = 3.
    const int right = storedSize.width() - 1 - x;
    const int bottom = storedSize.height() - 1 - y;
    switch (validOrientation(orientation)) {
    case 2:
        return {right, y};
    case 3:
        return {right, bottom};
    case 4:
        return {x, bottom};
    case 5:
        return {y, x};
    case 6:
        // Quarter turn clockwise. For example, in a stored 4×3 picture, pixel (0, 0) gives bottom
        // = 2 and shows at (2, 0), the top-right corner of the 3×4 upright picture.
        return {bottom, x};
    case 7:
        return {bottom, right};
    case 8:
        return {y, right};
    default:
        return stored;
    }
}

QRect storedRect(QRect upright, QSize storedSize, int orientation)
{
    // Every orientation is its own inverse except the quarter turns, which swap.
    int inverse = validOrientation(orientation);
    // 14 − 6 = 8 and 14 − 8 = 6, so each quarter turn is undone by the turn the other way.
    if (inverse == 6 || inverse == 8)
        inverse = 14 - inverse;
    // The inverse map reads from the upright picture, so it is given the upright size rather than
    // the stored size.
    const QSize uprightSide = uprightSize(storedSize, orientation);
    const QPoint a = uprightPoint(upright.topLeft(), uprightSide, inverse);
    // Each orientation maps a rectangle onto a rectangle, so mapping two opposite corners is
    // enough. min and max put the corners back in order after a mirror or turn swaps them.
    const QPoint b = uprightPoint(upright.bottomRight(), uprightSide, inverse);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

PlacedStamp stampInStoredPixels(const StampPicture &stamp, QPoint position, QSize storedSize, int orientation)
{
    const QSize upright = uprightSize(storedSize, orientation);
    // The stamp is first cut to the part that lies on the upright picture. If nothing of it is on
    // the picture, an empty PlacedStamp is returned.
    const QRect onPicture = QRect(position, stamp.size).intersected(QRect(QPoint(0, 0), upright));
    if (onPicture.isEmpty())
        return {};
    PlacedStamp placed;
    placed.stamp.hasColour = stamp.hasColour;
    // At orientation 1 the stamp and its position are kept whole, without the cut.
    if (validOrientation(orientation) == 1) {
        placed.stamp = stamp;
        placed.position = position;
        return placed;
    }
    const QRect stored = storedRect(onPicture, storedSize, orientation);
    placed.position = stored.topLeft();
    placed.stamp.size = stored.size();
    // Four bytes per pixel, RGBA, for the cut rectangle only.
    placed.stamp.rgba.resize(std::size_t(stored.width()) * std::size_t(stored.height()) * 4);
    std::uint8_t *out = placed.stamp.rgba.data();
    for (int y = stored.top(); y <= stored.bottom(); ++y) {
        for (int x = stored.left(); x <= stored.right(); ++x, out += 4) {
            // For each stored pixel, the code finds where it shows and subtracts the stamp's
            // position to get the stamp pixel. That pixel lies inside the stamp, because the
            // rectangle was cut from the stamp's area.
            const QPoint shown = uprightPoint(QPoint(x, y), storedSize, orientation) - position;
            const std::size_t from =
                (std::size_t(shown.y()) * std::size_t(stamp.size.width()) + std::size_t(shown.x())) * 4;
            std::memcpy(out, stamp.rgba.data() + from, 4);
        }
    }
    return placed;
}

bool turnUpright(DevilImage &image, int orientation)
{
    orientation = validOrientation(orientation);
    // The image is bound first so that the il calls below act on it; orientation 1 leaves its
    // pixels as they are.
    image.bind();
    if (orientation == 1)
        return true;
    // A palette image is expanded to 8-bit RGB, or RGBA when it has alpha, so that moving whole
    // pixels moves colours.
    if (ilGetInteger(IL_IMAGE_FORMAT) == IL_COLOUR_INDEX &&
        !ilConvertImage(boundImageHasAlpha() ? IL_RGBA : IL_RGB, IL_UNSIGNED_BYTE))
        return false;
    const QSize stored = image.size();
    const std::uint8_t *data = ilGetData();
    if (data == nullptr || stored.isEmpty())
        return false;
    // Each pixel is moved as one block of this many bytes.
    const std::size_t pixelBytes = std::size_t(ilGetInteger(IL_IMAGE_BITS_PER_PIXEL)) / 8;
    const QSize upright = uprightSize(stored, orientation);
    // The turned buffer holds the same number of bytes, whichever way round the picture is.
    std::vector<std::uint8_t> turned(std::size_t(stored.width()) * std::size_t(stored.height()) * pixelBytes);
    for (int y = 0; y < stored.height(); ++y) {
        const std::uint8_t *from = data + std::size_t(y) * std::size_t(stored.width()) * pixelBytes;
        for (int x = 0; x < stored.width(); ++x, from += pixelBytes) {
            const QPoint to = uprightPoint(QPoint(x, y), stored, orientation);
            std::memcpy(turned.data() +
                            (std::size_t(to.y()) * std::size_t(upright.width()) + std::size_t(to.x())) * pixelBytes,
                        from, pixelBytes);
        }
    }
    // Format, type and channels are read after any palette expansion. ilTexImage then replaces the
    // bound image's data at the upright size.
    const ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    const ILint type = ilGetInteger(IL_IMAGE_TYPE);
    const ILubyte channels = ILubyte(ilGetInteger(IL_IMAGE_CHANNELS));
    if (!ilTexImage(ILuint(upright.width()), ILuint(upright.height()), 1, channels, ILenum(format), ILenum(type),
                    turned.data()))
        return false;
    // Marks the new rows as running from the top, the order in which the loop wrote them.
    ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    return true;
}

} // namespace markwell
