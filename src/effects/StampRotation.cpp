/*
 * Turns a stamp clockwise about its centre. rotateStamp first brings the stamp to straight RGBA
 * and folds the angle into 0..360. Quarter turns go to quarterTurn, which copies each 4-byte pixel
 * unchanged to its turned place. Any other angle gets a bounding-box layer: each result pixel
 * centre is mapped back into the source and filled from the four nearest source pixels, blended on
 * premultiplied values, with places outside the source counting as empty.
 */
#include "StampRotation.h"

#include "EffectImage.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace markwell {

using effects_detail::Premul;

namespace {

// The exact quarter turns, clockwise: each pixel of the result taken from its place in
// the source.
QImage quarterTurn(const QImage &source, int quarters)
{
    const int w = source.width();
    const int h = source.height();
    // A half turn keeps w × h; a quarter or three-quarter turn needs an h × w layer.
    QImage result = quarters == 2 ? QImage(w, h, QImage::Format_RGBA8888) : QImage(h, w, QImage::Format_RGBA8888);
    if (result.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        const uchar *in = source.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            int tx = 0;
            int ty = 0;
            switch (quarters) {
            case 1: // top-left corner to top-right
                // With w = 3 and h = 2, source (0, 0) lands at (1, 0), the top-right of the 2 × 3
                // result.
                tx = h - 1 - y;
                ty = x;
                break;
            case 2:
                tx = w - 1 - x;
                ty = h - 1 - y;
                break;
            default: // 3: top-left corner to bottom-left
                tx = y;
                ty = w - 1 - x;
                break;
            }
            std::memcpy(result.scanLine(ty) + std::size_t(tx) * 4, in + std::size_t(x) * 4, 4);
        }
    }
    return result;
}

} // namespace

QImage rotateStamp(const QImage &stamp, double degrees)
{
    const QImage source = straightRgba(stamp);
    if (source.isNull())
        return {};
    if (!std::isfinite(degrees))
        degrees = 0;
    // fmod keeps the sign of degrees, so -90 gives -90 here and 270 after the correction.
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0)
        turn += 360.0;
    constexpr double QuarterTolerance = 1e-6;
    // Checking up to 4 catches angles just under 360, which then give the source itself.
    for (int quarters = 0; quarters <= 4; ++quarters) {
        if (std::abs(turn - 90.0 * quarters) <= QuarterTolerance) {
            if (quarters % 4 == 0)
                return source;
            return quarterTurn(source, quarters % 4);
        }
    }

    const double radians = turn * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double w = source.width();
    const double h = source.height();
    constexpr double Hair = 1e-6;
    // With w = 100, h = 50 and 30°, the width is ceil(86.6 + 25) = 112 and the height is ceil(50 +
    // 43.3) = 94.
    const double boxWidth = std::ceil(w * std::abs(c) + h * std::abs(s) - Hair);
    const double boxHeight = std::ceil(w * std::abs(s) + h * std::abs(c) - Hair);
    // Checked in double, before the int casts, so an oversized box cannot overflow int.
    if (!(boxWidth <= double(MaxEffectPixels) && boxHeight <= double(MaxEffectPixels)))
        return {};
    // At least one pixel on each side.
    const int width = std::max(1, int(boxWidth));
    const int height = std::max(1, int(boxHeight));
    if (!effectSizeAllowed(width, height))
        return {};
    QImage result(width, height, QImage::Format_RGBA8888);
    if (result.isNull())
        return {};

    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const auto fetch = [&](int x, int y) -> Premul {
        if (x < 0 || y < 0 || x >= sourceWidth || y >= sourceHeight)
            return {};
        return effects_detail::premultiply(source.constScanLine(y) + std::size_t(x) * 4);
    };
    // Each result pixel's centre, relative to the result's centre, turned back
    // (counter-clockwise) into the source, where pixel centres sit at i + 0.5.
    for (int y = 0; y < height; ++y) {
        uchar *out = result.scanLine(y);
        const double dy = y + 0.5 - height / 2.0;
        for (int x = 0; x < width; ++x) {
            const double dx = x + 0.5 - width / 2.0;
            // This is the inverse (counter-clockwise) rotation, so the result's centre pixel
            // samples the source's centre.
            const double u = dx * c + dy * s + w / 2.0 - 0.5;
            const double v = -dx * s + dy * c + h / 2.0 - 0.5;
            Premul value;
            // The bounds reach one pixel past each side (u > -1), so border pixels get partial
            // weight and fade out instead of being cut.
            if (u > -1.0 && v > -1.0 && u < w && v < h) {
                const double fu = std::floor(u);
                const double fv = std::floor(v);
                const int x0 = int(fu);
                const int y0 = int(fv);
                const float ax = float(u - fu);
                const float ay = float(v - fv);
                // The four bilinear weights sum to 1; taps outside the source add nothing, because
                // fetch gives the default Premul there.
                value = fetch(x0, y0) * ((1 - ax) * (1 - ay));
                value += fetch(x0 + 1, y0) * (ax * (1 - ay));
                value += fetch(x0, y0 + 1) * ((1 - ax) * ay);
                value += fetch(x0 + 1, y0 + 1) * (ax * ay);
            }
            // Pixels beyond the source keep the default-constructed value.
            effects_detail::storeStraight(out + std::size_t(x) * 4, value);
        }
    }
    return result;
}

} // namespace markwell
