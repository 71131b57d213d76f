/*
 * Exercises renderTextStamp and pixelSizeForWidth through Qt Test data-driven slots. Most tests
 * render a stamp layer from a font and a TextStyle, then read its pixels through the shared `at`
 * helper. They compare the result with a plain render of the same text, with a QPainter::drawText
 * reference, or with bands along the layer's edges. alignedPixel uses each QImage offset to map
 * between layers of different sizes, so a decorated layer can be checked against the undecorated
 * one pixel by pixel. pixelSizeForWidth is checked against advances measured on a one-pixel image
 * device.
 */
#include "EffectsTestSupport.h"
#include "TextStampRendering.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>

#include <cstdlib>

using namespace markwell;
using namespace effectstest;

namespace {

// Returns the wanted family only when the font database lists it, otherwise the general system
// font's family, so the tests still run on a machine without that face, though with different
// glyph shapes.
QString face(const QString &wanted)
{
    return QFontDatabase::families().contains(wanted) ? wanted : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// Sizes the font in pixels rather than points, so the rendered size does not go through a
// resolution conversion; the point path is covered separately by pointSizesAt96PixelsPerInch.
QFont fontOf(int pixels, const QString &family = QStringLiteral("DejaVu Sans"), bool italic = false)
{
    QFont font(face(family));
    font.setPixelSize(pixels);
    font.setItalic(italic);
    return font;
}

// Measures with QFontMetrics bound to an image paint device, so the advance uses the image's
// resolution rather than a screen's; the font is taken by value, so setting the pixel size here
// leaves the caller's font unchanged.
int advanceOnImage(const QString &text, QFont font, int pixels)
{
    // Static, so the one-pixel device is built once and shared by every measurement.
    static const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    font.setPixelSize(pixels);
    return QFontMetrics(font, &device).horizontalAdvance(text);
}

// A default TextStyle has invalid colours (see invalidColoursDrawBlack); this sets only the fill
// colour and leaves every other field at its default.
TextStyle plainStyle()
{
    TextStyle style;
    style.colour = Qt::black;
    return style;
}

// True when the outermost row and column on each side are fully transparent (index 3 is alpha),
// which shows the renderer left no ink clipped at the layer's edge.
bool borderIsClear(const QImage &layer)
{
    for (int x = 0; x < layer.width(); ++x)
        if (at(layer, x, 0)[3] != 0 || at(layer, x, layer.height() - 1)[3] != 0)
            return false;
    for (int y = 0; y < layer.height(); ++y)
        if (at(layer, 0, y)[3] != 0 || at(layer, layer.width() - 1, y)[3] != 0)
            return false;
    return true;
}

// The pixel of `layer` at the place of (x, y) of `reference`, both placed by their
// offsets; transparent where the layer has none.
Rgba alignedPixel(const QImage &layer, const QImage &reference, int x, int y)
{
    // Example: reference offset (-5, -3) and layer offset (-8, -3) map reference (0, 0) to layer
    // (3, 0).
    const QPoint p = QPoint(x, y) + reference.offset() - layer.offset();
    if (!QRect(QPoint(0, 0), layer.size()).contains(p))
        return {0, 0, 0, 0};
    return at(layer, p.x(), p.y());
}

} // namespace

// Each slot with a _data companion runs once for every row added there, and reads that row's
// columns by name with QFETCH.
class TestTextStampRendering : public QObject
{
    Q_OBJECT

private slots:
    void nothingToDraw_data();
    void nothingToDraw();
    void layerHoldsAllInk_data();
    void layerHoldsAllInk();
    void offsetPlacesGlyphsAsDrawText();
    void outlineJustOutsideGlyphs_data();
    void outlineJustOutsideGlyphs();
    void shadowAtItsOffset_data();
    void shadowAtItsOffset();
    void invalidColoursDrawBlack();
    void pointSizesAt96PixelsPerInch();
    void pixelSizeForWidth_data();
    void pixelSizeForWidth();
};

void TestTextStampRendering::nothingToDraw_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("empty") << QString();
    QTest::addRow("spaces") << QStringLiteral("   ");
}

// Blank text must give a null image even with outline and shadow switched on, so decorations alone
// do not produce a layer.
void TestTextStampRendering::nothingToDraw()
{
    QFETCH(QString, text);
    TextStyle style = plainStyle();
    style.outline = true;
    style.shadow = true;
    QVERIFY(renderTextStamp(text, fontOf(30), style).isNull());
}

void TestTextStampRendering::layerHoldsAllInk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<bool>("outline");
    QTest::addColumn<int>("outlineWidth");
    QTest::addColumn<bool>("shadow");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<int>("softness");

    // The rows cover ink that leaves the font's cell (italic overhang, accents, descenders) and
    // decorations that grow the layer. They also pass out-of-range outline widths, shadow offsets
    // and softness, which the renderer must clamp without clipping any ink.
    QTest::addRow("plain") << QStringLiteral("Markwell") << fontOf(40) << false << 0 << false << QPoint() << 0;
    QTest::addRow("italic reaching out of its cell")
        << QStringLiteral("fjf") << fontOf(60, QStringLiteral("DejaVu Serif"), true) << false << 0 << false
        << QPoint() << 0;
    QTest::addRow("accents and descenders") << QStringLiteral("ÅÉgjpqy") << fontOf(50) << false << 0 << false
                                            << QPoint() << 0;
    QTest::addRow("wide outline") << QStringLiteral("Wq") << fontOf(40) << true << 12 << false << QPoint() << 0;
    QTest::addRow("outline width clamped") << QStringLiteral("Wq") << fontOf(40) << true << 500 << false
                                           << QPoint() << 0;
    QTest::addRow("hard shadow down right")
        << QStringLiteral("Shadow") << fontOf(30) << false << 0 << true << QPoint(9, 7) << 0;
    QTest::addRow("soft shadow up left")
        << QStringLiteral("Shadow") << fontOf(30) << false << 0 << true << QPoint(-12, -20) << 8;
    QTest::addRow("everything at once")
        << QStringLiteral("fj") << fontOf(50, QStringLiteral("DejaVu Serif"), true) << true << 4 << true
        << QPoint(-100, 100) << 50;
    QTest::addRow("offset and softness clamped")
        << QStringLiteral("x") << fontOf(20) << true << 2 << true << QPoint(1000, -1000) << 999;
    QTest::addRow("underlined") << QStringLiteral("under") << [] {
        QFont f = fontOf(30);
        f.setUnderline(true);
        return f;
    }() << true << 2 << false << QPoint() << 0;
}

void TestTextStampRendering::layerHoldsAllInk()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(bool, outline);
    QFETCH(int, outlineWidth);
    QFETCH(bool, shadow);
    QFETCH(QPoint, offset);
    QFETCH(int, softness);
    TextStyle style = plainStyle();
    style.outline = outline;
    style.outlineWidth = outlineWidth;
    style.outlineColour = Qt::white;
    style.shadow = shadow;
    style.shadowColour = Qt::red;
    style.shadowOffset = offset;
    style.shadowSoftness = softness;
    const QImage layer = renderTextStamp(text, font, style);
    QVERIFY(!layer.isNull());
    // Non-premultiplied RGBA, so the colour channels read through `at` are the true colours even
    // where alpha is partial.
    QCOMPARE(layer.format(), QImage::Format_RGBA8888);
    QVERIFY(borderIsClear(layer));
    // Inked near every side: just large enough, not padded beyond a pixel or two.
    const auto inkWithin = [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                if (at(layer, x, y)[3] > 0)
                    return true;
        return false;
    };
    // A blurred shadow's last pixels fade below one step of alpha: allow for its reach.
    const int w = layer.width(), h = layer.height();
    // Width of the edge strip that must hold ink: 3 pixels of slack, plus the softness when a
    // shadow is drawn, capped at 50 so the row passing 999 still demands ink near each edge. For
    // example, softness 8 gives a band of 11.
    const int band = 3 + (shadow ? std::min(softness, 50) : 0);
    // Ink inside the band on all four sides shows the layer is trimmed close to its ink, while
    // borderIsClear shows that nothing was cut off.
    QVERIFY(inkWithin(QRect(0, 0, w, band)));
    QVERIFY(inkWithin(QRect(0, h - band, w, band)));
    QVERIFY(inkWithin(QRect(0, 0, band, h)));
    QVERIFY(inkWithin(QRect(w - band, 0, band, h)));
    // Anti-aliased: partly covered pixels.
    QVERIFY(inkWithin(QRect(0, 0, w, h)));
    // One alpha strictly between 0 and 255 shows that edges are anti-aliased rather than
    // thresholded.
    bool partial = false;
    for (int y = 0; y < h && !partial; ++y)
        for (int x = 0; x < w && !partial; ++x)
            partial = at(layer, x, y)[3] > 0 && at(layer, x, y)[3] < 255;
    QVERIFY(partial);
}

void TestTextStampRendering::offsetPlacesGlyphsAsDrawText()
{
    const QFont font = fontOf(48);
    const QString text = QStringLiteral("Ag fj");
    // The layer's offset is its top-left position relative to the text cell's top-left, which is
    // why adding (100, 100) below puts its pixels into the reference's coordinates.
    const QImage layer = renderTextStamp(text, font, plainStyle());
    QVERIFY(!layer.isNull());

    // QPainter::drawText with the cell's top-left at (100, 100).
    QImage reference(600, 300, QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::transparent);
    {
        QPainter painter(&reference);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // drawText's point is the left end of the baseline, so adding the ascent puts the top of
        // the cell at y 100.
        painter.drawText(QPoint(100, 100 + QFontMetrics(font, &reference).ascent()), text);
    }
    // Bounding box of every inked reference pixel; a default QRect is null, and OR-ing a rect into
    // a null rect yields that rect.
    QRect drawn;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            if (qAlpha(reference.pixel(x, y)) > 0)
                drawn |= QRect(x, y, 1, 1);
    QRect ours;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            if (at(layer, x, y)[3] > 0)
                ours |= QRect(QPoint(x, y) + layer.offset() + QPoint(100, 100), QSize(1, 1));
    // Hinting may move drawText's edges by a pixel.
    QVERIFY2(std::abs(drawn.left() - ours.left()) <= 1 && std::abs(drawn.right() - ours.right()) <= 1 &&
                 std::abs(drawn.top() - ours.top()) <= 1 && std::abs(drawn.bottom() - ours.bottom()) <= 1,
             qPrintable(QStringLiteral("drawText ink %1,%2 %3x%4, ours %5,%6 %7x%8")
                            .arg(drawn.x())
                            .arg(drawn.y())
                            .arg(drawn.width())
                            .arg(drawn.height())
                            .arg(ours.x())
                            .arg(ours.y())
                            .arg(ours.width())
                            .arg(ours.height())));
}

void TestTextStampRendering::outlineJustOutsideGlyphs_data()
{
    QTest::addColumn<int>("width");
    QTest::addRow("2 pixels") << 2;
    QTest::addRow("5 pixels") << 5;
}

void TestTextStampRendering::outlineJustOutsideGlyphs()
{
    QFETCH(int, width);
    const QFont font = fontOf(60);
    const QString text = QStringLiteral("HOx");
    const QImage plain = renderTextStamp(text, font, plainStyle());
    TextStyle style = plainStyle();
    style.outline = true;
    style.outlineColour = QColor(255, 0, 0);
    style.outlineWidth = width;
    const QImage outlined = renderTextStamp(text, font, style);
    // Both layers must exist before their sizes and pixels are compared.
    QVERIFY(!plain.isNull() && !outlined.isNull());
    // The outline adds `width` pixels a side.
    QCOMPARE(outlined.size(), plain.size() + QSize(2 * width, 2 * width));
    // Example: width 5 on a 200×80 plain layer expects 210×90, with the offset moved 5 left and 5
    // up.
    QCOMPARE(outlined.offset(), plain.offset() - QPoint(width, width));

    const Rgba red{255, 0, 0, 255};
    int outlinePixels = 0;
    for (int y = 0; y < outlined.height(); ++y) {
        for (int x = 0; x < outlined.width(); ++x) {
            const Rgba p = at(outlined, x, y);
            // The plain render's pixel at the same place, which tells whether this point lies
            // inside, on the edge of or outside the glyphs.
            const Rgba glyph = alignedPixel(plain, outlined, x, y);
            // Only fully covered glyph pixels are checked, because anti-aliased edge pixels may
            // blend fill with outline.
            if (glyph[3] == 255) {
                // Inside the glyphs the fill is on top.
                QCOMPARE(p, (Rgba{0, 0, 0, 255}));
                continue;
            }
            // Only pure opaque red counts as outline; pixels blended at the outline's edge are
            // skipped.
            if (p != red)
                continue;
            ++outlinePixels;
            // An outline pixel lies outside the glyphs, within `width` (and a pixel of
            // anti-aliasing) of them.
            QCOMPARE(glyph[3], 0);
            bool nearGlyph = false;
            // Scans a square of side 2·width+3 centred on the pixel; width 2 scans offsets -3 to 3
            // on each axis.
            for (int dy = -width - 1; dy <= width + 1 && !nearGlyph; ++dy)
                for (int dx = -width - 1; dx <= width + 1 && !nearGlyph; ++dx)
                    nearGlyph = alignedPixel(plain, outlined, x + dx, y + dy)[3] > 0;
            QVERIFY(nearGlyph);
        }
    }
    // Guards against a vacuous pass in which no pure outline pixel was found at all.
    QVERIFY(outlinePixels > 100);
}

void TestTextStampRendering::shadowAtItsOffset_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<int>("softness");

    QTest::addRow("hard, down right") << QPoint(6, 6) << 0;
    QTest::addRow("hard, up left") << QPoint(-7, -4) << 0;
    QTest::addRow("soft") << QPoint(8, 5) << 3;
    QTest::addRow("very soft") << QPoint(4, 10) << 12;
}

void TestTextStampRendering::shadowAtItsOffset()
{
    QFETCH(QPoint, offset);
    QFETCH(int, softness);
    const QFont font = fontOf(60);
    const QString text = QStringLiteral("HIL");
    const QImage plain = renderTextStamp(text, font, plainStyle());
    TextStyle style = plainStyle();
    style.shadow = true;
    style.shadowColour = QColor(0, 0, 255);
    style.shadowOffset = offset;
    style.shadowSoftness = softness;
    const QImage shadowed = renderTextStamp(text, font, style);
    QVERIFY(!plain.isNull() && !shadowed.isNull());
    QVERIFY(borderIsClear(shadowed));

    int shadowPixels = 0;
    int softPixels = 0;
    // Iterates in plain coordinates and reads the shadowed layer through alignedPixel, because the
    // shadow enlarges that layer and shifts its offset.
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const Rgba glyph = at(plain, x, y);
            const Rgba there = alignedPixel(shadowed, plain, x, y);
            if (glyph[3] == 255) {
                QCOMPARE(there, glyph); // the text stays where it was, on top
                // Its shadow, where no text covers it.
                const QPoint moved(x + offset.x(), y + offset.y());
                // A shadow pixel under another glyph's ink is hidden by text drawn on top, so it
                // is skipped; a moved point outside the plain layer cannot be covered.
                const bool covered = QRect(QPoint(0, 0), plain.size()).contains(moved) &&
                                     at(plain, moved.x(), moved.y())[3] > 0;
                if (covered)
                    continue;
                const Rgba shade = alignedPixel(shadowed, plain, moved.x(), moved.y());
                // Alpha is zeroed on both sides so that only the colour channels are compared: the
                // shade must be unmixed blue even where it is partly transparent.
                QCOMPARE((Rgba{shade[0], shade[1], shade[2], 0}), (Rgba{0, 0, 255, 0}));
                QVERIFY(shade[3] > 0);
                if (softness == 0)
                    QCOMPARE(shade[3], 255);
                ++shadowPixels;
                // Counts translucent shadow pixels, which only a blurred shadow should produce.
                softPixels += shade[3] < 255;
            }
        }
    }
    QVERIFY(shadowPixels > 50);
    // Softness 3 or more must produce at least one translucent pixel; smaller softness is not held
    // to that.
    if (softness >= 3)
        QVERIFY(softPixels > 0);
}

void TestTextStampRendering::invalidColoursDrawBlack()
{
    TextStyle style; // every colour invalid
    style.outline = true;
    const QImage layer = renderTextStamp(QStringLiteral("I"), fontOf(40), style);
    QVERIFY(!layer.isNull());
    bool opaque = false;
    for (int y = 0; y < layer.height(); ++y) {
        for (int x = 0; x < layer.width(); ++x) {
            const Rgba p = at(layer, x, y);
            // Every inked pixel must have black colour channels, whether the fill or the outline
            // drew it.
            if (p[3] > 0)
                QCOMPARE((Rgba{p[0], p[1], p[2], 0}), (Rgba{0, 0, 0, 0}));
            opaque |= p[3] == 255;
        }
    }
    // At least one fully opaque pixel shows the invalid colours became black rather than
    // transparent.
    QVERIFY(opaque);
}

void TestTextStampRendering::pointSizesAt96PixelsPerInch()
{
    // 30 points × 96 / 72 = 40 pixels, so the renderer must read point sizes at 96 per inch to
    // match fontOf(40) pixel for pixel and at the same offset.
    QFont points(face(QStringLiteral("DejaVu Sans")));
    points.setPointSize(30); // 40 pixels
    const QImage fromPoints = renderTextStamp(QStringLiteral("Size"), points, plainStyle());
    const QImage fromPixels = renderTextStamp(QStringLiteral("Size"), fontOf(40), plainStyle());
    QVERIFY(!fromPoints.isNull());
    QCOMPARE(fromPoints, fromPixels);
    QCOMPARE(fromPoints.offset(), fromPixels.offset());
}

void TestTextStampRendering::pixelSizeForWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("width");

    // Starting sizes above and below the answer show the result does not depend on the font's own
    // size; the "tiny" row targets a width only a few pixels wide.
    QTest::addRow("word, narrower") << QStringLiteral("Markwell") << 40 << 120;
    QTest::addRow("word, wider") << QStringLiteral("Markwell") << 12 << 1000;
    QTest::addRow("thin letters") << QStringLiteral("iiiiil") << 30 << 55;
    QTest::addRow("one wide letter") << QStringLiteral("W") << 20 << 300;
    QTest::addRow("long line") << QStringLiteral("© 2026 Markwell — all rights reserved") << 16 << 2500;
    QTest::addRow("tiny") << QStringLiteral("Markwell") << 40 << 12;
}

void TestTextStampRendering::pixelSizeForWidth()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, width);
    const QFont font = fontOf(start);
    // Qualified because the slot of the same name would otherwise hide the library function.
    const int size = markwell::pixelSizeForWidth(text, font, width);
    QVERIFY(size >= 1 && size <= 16384);
    const int advance = advanceOnImage(text, font, size);
    // Within a few pixels (a size step's worth for short texts)...
    const int step = std::max(advanceOnImage(text, font, size + 1) - advance, 1);
    QVERIFY2(std::abs(advance - width) <= std::max(3, step),
             qPrintable(QStringLiteral("size %1 gives %2 for %3").arg(size).arg(advance).arg(width)));
    // ...and no neighbour does better.
    QVERIFY(std::abs(advanceOnImage(text, font, size + 1) - width) >= std::abs(advance - width));
    if (size > 1)
        QVERIFY(std::abs(advanceOnImage(text, font, size - 1) - width) >= std::abs(advance - width));
}

// Creates a GUI application object, which the font database and text rendering need.
QTEST_MAIN(TestTextStampRendering)
#include "tst_TextStampRendering.moc"
