#pragma once

#include <QImage>
#include <QTest>

#include <array>

// Helpers for the effects tests: images in Format_RGBA8888 (straight alpha) and their
// pixels as {r, g, b, a}.
namespace effectstest {

using Rgba = std::array<int, 4>;

inline QImage filled(int width, int height, Rgba colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = uchar(colour[std::size_t(c)]);
    }
    return image;
}

inline Rgba at(const QImage &image, int x, int y)
{
    const uchar *p = image.constScanLine(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

inline void set(QImage &image, int x, int y, Rgba colour)
{
    uchar *p = image.scanLine(y) + x * 4;
    for (int c = 0; c < 4; ++c)
        p[c] = uchar(colour[std::size_t(c)]);
}

// A picture whose every pixel differs from its neighbours, so that moved pixels show.
inline QImage patterned(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            set(image, x, y, {(x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x * y + 13) & 255, 255 - ((x + y) & 63)});
    return image;
}

inline QByteArray describe(const Rgba &c)
{
    return QByteArray::number(c[0]) + ',' + QByteArray::number(c[1]) + ',' + QByteArray::number(c[2]) + ',' +
           QByteArray::number(c[3]);
}

} // namespace effectstest

namespace QTest {
template <>
inline char *toString(const effectstest::Rgba &c)
{
    return qstrdup(effectstest::describe(c).constData());
}
} // namespace QTest
