#pragma once

#include <QImage>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace markwell {

// Limits every effect keeps to: an image it takes or makes, and any buffer it needs on
// the way, stays within 400 million pixels and 2 GiB. Beyond them a function returns a
// null QImage (or does nothing, for those that change an image in place).
inline constexpr qint64 MaxEffectPixels = 400'000'000;
inline constexpr qint64 MaxEffectBytes = qint64(1) << 31;

// Whether a width × height buffer of `bytesPerPixel` bytes a pixel is within the limits.
// Sizes of zero or below are not.
bool effectSizeAllowed(qint64 width, qint64 height, qint64 bytesPerPixel = 4);

// The image in QImage::Format_RGBA8888 (straight alpha): the image itself (shared, not
// copied) when it is in that format already, converted otherwise; null when it is null,
// empty or beyond the limits.
QImage straightRgba(const QImage &image);

namespace effects_detail {

// A pixel with premultiplied alpha in floating point: alpha 0..255, each colour 0..alpha
// (the straight colour times alpha / 255). Filters work on these so that transparent
// pixels, whatever colour they carry, add no colour to their neighbours.
struct Premul
{
    float r = 0, g = 0, b = 0, a = 0;

    Premul &operator+=(const Premul &o)
    {
        r += o.r;
        g += o.g;
        b += o.b;
        a += o.a;
        return *this;
    }
    friend Premul operator*(const Premul &p, float w) { return {p.r * w, p.g * w, p.b * w, p.a * w}; }
};

// From one straight RGBA8888 pixel.
inline Premul premultiply(const uchar *p)
{
    const float k = float(p[3]) / 255.0f;
    return {float(p[0]) * k, float(p[1]) * k, float(p[2]) * k, float(p[3])};
}

// Back to one straight RGBA8888 pixel, rounded; out-of-range values (a filter's
// overshoot) are clamped first. A pixel whose alpha rounds to 0 is transparent black.
inline void storeStraight(uchar *p, const Premul &v)
{
    const float a = std::clamp(v.a, 0.0f, 255.0f);
    const int alpha = int(a + 0.5f);
    if (alpha == 0) {
        p[0] = p[1] = p[2] = p[3] = 0;
        return;
    }
    const float k = 255.0f / a;
    p[0] = uchar(int(std::clamp(v.r * k, 0.0f, 255.0f) + 0.5f));
    p[1] = uchar(int(std::clamp(v.g * k, 0.0f, 255.0f) + 0.5f));
    p[2] = uchar(int(std::clamp(v.b * k, 0.0f, 255.0f) + 0.5f));
    p[3] = uchar(alpha);
}

} // namespace effects_detail

} // namespace markwell
