#include "TextStampRendering.h"

#include "EffectImage.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace markwell {

namespace {

// As in the engine: beyond this a glyph is larger than any image the program is made
// for, and font engines give up on it.
constexpr int MaxPixelSize = 16384;

bool fontsAvailable()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// Metrics for drawing on an image, which is where the text goes, rather than for the
// screen.
QFontMetrics imageMetrics(const QFont &font)
{
    static const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    return QFontMetrics(font, &device);
}

// The font with its size in pixels: point sizes at 96 pixels per inch.
QFont pixelFont(const QFont &font)
{
    QFont result(font);
    int pixels = font.pixelSize();
    if (pixels <= 0) {
        const double points = font.pointSizeF();
        pixels = points > 0 ? int(std::clamp<double>(std::round(points * 96.0 / 72.0), 1, MaxPixelSize)) : 16;
    }
    result.setPixelSize(std::clamp(pixels, 1, MaxPixelSize));
    return result;
}

QColor usable(const QColor &colour)
{
    return colour.isValid() ? colour : QColor(Qt::black);
}

// One box blur of `radius` along rows (or columns, with the strides swapped) of a
// width × height alpha map, treating what is outside as 0.
void boxBlur(std::vector<float> &map, int width, int height, int radius, bool alongRows)
{
    if (radius <= 0)
        return;
    const int length = alongRows ? width : height;
    const int lines = alongRows ? height : width;
    const std::size_t step = alongRows ? 1 : std::size_t(width);
    const std::size_t lineStep = alongRows ? std::size_t(width) : 1;
    const float scale = 1.0f / float(2 * radius + 1);
    std::vector<float> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        float *base = map.data() + std::size_t(l) * lineStep;
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = base[std::size_t(i) * step];
        // Running sum over [i - radius, i + radius].
        double sum = 0;
        for (int i = 0; i <= std::min(radius, length - 1); ++i)
            sum += line[std::size_t(i)];
        for (int i = 0; i < length; ++i) {
            base[std::size_t(i) * step] = float(sum) * scale;
            const int entering = i + radius + 1;
            const int leaving = i - radius;
            if (entering < length)
                sum += line[std::size_t(entering)];
            if (leaving >= 0)
                sum -= line[std::size_t(leaving)];
        }
    }
}

// A whole-pixel rectangle around a shape, with `margin` pixels all round.
QRect pixelBounds(const QRectF &shape, int margin)
{
    const int left = int(std::floor(shape.left())) - margin;
    const int top = int(std::floor(shape.top())) - margin;
    const int right = int(std::ceil(shape.right())) + margin; // exclusive
    const int bottom = int(std::ceil(shape.bottom())) + margin;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

QImage renderTextStamp(const QString &text, const QFont &font, const TextStyle &style)
{
    if (text.isEmpty() || !fontsAvailable())
        return {};
    const QFont drawn = pixelFont(font);
    QPainterPath glyphs;
    glyphs.setFillRule(Qt::WindingFill);
    glyphs.addText(QPointF(0, 0), drawn, text); // baseline at y = 0
    glyphs.setFillRule(Qt::WindingFill);
    const QRectF ink = glyphs.boundingRect();
    if (glyphs.isEmpty() || ink.isEmpty())
        return {};
    // Far beyond any image: the path's bounds would not even fit the integer rectangles.
    constexpr double Reach = double(MaxEffectPixels);
    if (!(std::abs(ink.left()) < Reach && std::abs(ink.right()) < Reach && std::abs(ink.top()) < Reach &&
          std::abs(ink.bottom()) < Reach))
        return {};

    const int outlineWidth = style.outline ? std::clamp(style.outlineWidth, 1, 50) : 0;
    const int softness = std::clamp(style.shadowSoftness, 0, 50);
    const QPoint shadowOffset(std::clamp(style.shadowOffset.x(), -100, 100),
                              std::clamp(style.shadowOffset.y(), -100, 100));

    // The glyphs with their outline, and a pixel of anti-aliasing, in path coordinates.
    const QRect glyphArea = pixelBounds(ink, outlineWidth + 1);
    QRect layerArea = glyphArea;
    QRect shadowArea;
    if (style.shadow) {
        shadowArea = glyphArea.adjusted(-softness, -softness, softness, softness).translated(shadowOffset);
        layerArea = layerArea.united(shadowArea);
    }
    if (!effectSizeAllowed(layerArea.width(), layerArea.height()))
        return {};

    QImage glyphLayer(glyphArea.size(), QImage::Format_ARGB32_Premultiplied);
    if (glyphLayer.isNull())
        return {};
    glyphLayer.fill(Qt::transparent);
    {
        QPainter painter(&glyphLayer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-glyphArea.topLeft());
        if (outlineWidth > 0) {
            QPen pen(usable(style.outlineColour), 2.0 * outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.strokePath(glyphs, pen);
        }
        painter.fillPath(glyphs, usable(style.colour));
    }

    QImage layer(layerArea.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return {};
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    if (style.shadow) {
        // The glyph layer's alpha, in the middle of a map `softness` wider all round,
        // blurred by three box blurs (radii summing to `softness`) each way.
        const int mapWidth = shadowArea.width();
        const int mapHeight = shadowArea.height();
        if (!effectSizeAllowed(mapWidth, mapHeight, qint64(sizeof(float))))
            return {};
        std::vector<float> map(std::size_t(mapWidth) * std::size_t(mapHeight), 0.0f);
        for (int y = 0; y < glyphLayer.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(glyphLayer.constScanLine(y));
            float *out = map.data() + std::size_t(y + softness) * std::size_t(mapWidth) + std::size_t(softness);
            for (int x = 0; x < glyphLayer.width(); ++x)
                out[x] = float(qAlpha(row[x]));
        }
        for (int pass = 0; pass < 3; ++pass) {
            const int radius = softness / 3 + (pass < softness % 3 ? 1 : 0);
            boxBlur(map, mapWidth, mapHeight, radius, true);
            boxBlur(map, mapWidth, mapHeight, radius, false);
        }
        const QColor shadowColour = usable(style.shadowColour);
        QImage shadowLayer(mapWidth, mapHeight, QImage::Format_ARGB32_Premultiplied);
        if (shadowLayer.isNull())
            return {};
        for (int y = 0; y < mapHeight; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(shadowLayer.scanLine(y));
            const float *in = map.data() + std::size_t(y) * std::size_t(mapWidth);
            for (int x = 0; x < mapWidth; ++x) {
                const int alpha = std::clamp(int(in[x] * float(shadowColour.alpha()) / 255.0f + 0.5f), 0, 255);
                row[x] = qPremultiply(qRgba(shadowColour.red(), shadowColour.green(), shadowColour.blue(), alpha));
            }
        }
        painter.drawImage(shadowArea.topLeft() - layerArea.topLeft(), shadowLayer);
    }
    painter.drawImage(glyphArea.topLeft() - layerArea.topLeft(), glyphLayer);
    painter.end();

    QImage result = layer.convertToFormat(QImage::Format_RGBA8888);
    // The cell's top-left is at (0, -ascent) in path coordinates.
    result.setOffset(layerArea.topLeft() - QPoint(0, -imageMetrics(drawn).ascent()));
    return result;
}

int pixelSizeForWidth(const QString &text, const QFont &font, int width)
{
    const QFont base = pixelFont(font);
    const int own = base.pixelSize();
    if (text.isEmpty() || !fontsAvailable())
        return own;
    if (width <= 0)
        return 1;

    std::map<int, int> measured; // pixel size → advance
    const auto advanceAt = [&](int pixels) {
        pixels = std::clamp(pixels, 1, MaxPixelSize);
        const auto known = measured.find(pixels);
        if (known != measured.end())
            return known->second;
        QFont sized(base);
        sized.setPixelSize(pixels);
        const int advance = imageMetrics(sized).horizontalAdvance(text);
        measured.emplace(pixels, advance);
        return advance;
    };
    const auto guess = [&](int pixels, int advance) {
        const double scaled = std::round(double(pixels) * double(width) / double(advance));
        return int(std::clamp<double>(scaled, 1, MaxPixelSize));
    };

    int size = own;
    int advance = advanceAt(size);
    if (advance <= 0)
        return own; // nothing with a width: no size fits better than another
    for (int round = 0; round < 3; ++round) {
        const int next = guess(size, advance);
        if (next == size)
            break;
        size = next;
        advance = advanceAt(size);
        if (advance <= 0)
            break;
    }
    advanceAt(size - 1);
    advanceAt(size + 1);
    int best = own;
    long bestError = -1;
    for (const auto &[pixels, measuredAdvance] : measured) { // rising sizes: ties keep the smaller
        const long error = std::labs(long(measuredAdvance) - long(width));
        if (bestError < 0 || error < bestError) {
            best = pixels;
            bestError = error;
        }
    }
    return best;
}

} // namespace markwell
