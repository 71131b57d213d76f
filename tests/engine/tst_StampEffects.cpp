// Stamp effects as they come out on the image: the size relative to the image, opacity,
// rotation with the turned stamp's box placed at each corner, tiles over the whole
// image, and the outline and shadow of text.

#include "FileStamper.h"
#include "Placement.h"
#include "tst_ImageOpsSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace markwell;
using namespace imagetest;

namespace {

// Every test photo is filled with this colour, so an exact match shows a pixel the stamp left
// alone.
const QColor Grey(128, 128, 128);
const QSize StampSize(40, 20);

// The thresholds are loose so that blended or antialiased stamp pixels still count as red.
bool reddish(QColor colour)
{
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}

// The box of the pixels that are mostly stamp red.
QRect redArea(const QImage &image)
{
    // The area starts as a null rectangle, so an image without red yields an empty area, which
    // callers check.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (reddish(image.pixelColor(x, y)))
                area |= QRect(x, y, 1, 1);
    return area;
}

// Compares each colour channel against the tolerance; alpha is not compared.
bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestStampEffects : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before every test function, so each one gets a fresh temporary directory
    // holding an opaque 40 × 20 red stamp picture.
    void init();
    void sizeFollowsTheImage_data();
    void sizeFollowsTheImage();
    void opacity_data();
    void opacity();
    void rotatedBoxSitsAtEachCorner_data();
    void rotatedBoxSitsAtEachCorner();
    void tilesCoverTheImage_data();
    void tilesCoverTheImage();
    void textOutlineAndShadow();

private:
    // Names resolve inside the current test's temporary directory, so this works only after init
    // has run.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Stamps a grey PNG of `imageSize` by `settings`, placed by their offsets; the result.
    QImage stamped(QSize imageSize, StampSettings settings);

    // init replaces this for each test function; resetting it disposes of the previous directory.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStampEffects::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QImage red(StampSize, QImage::Format_RGB888);
    red.fill(Qt::red);
    QVERIFY(red.save(path(QStringLiteral("stamp.png"))));
}

// A failure at any step (saving the photo, preparing, loading, placing or saving) returns a null
// QImage, which callers test with isNull.
QImage TestStampEffects::stamped(QSize imageSize, StampSettings settings)
{
    QImage grey(imageSize, QImage::Format_RGB888);
    grey.fill(Grey);
    const QString source = path(QStringLiteral("photo.png"));
    const QString result = path(QStringLiteral("stamped.png"));
    if (!grey.save(source))
        return {};
    const Library library;
    settings.markImagePath = path(QStringLiteral("stamp.png"));
    // Placement is forced to absolute, so callers must set both offset texts; an empty or
    // fractional text would make stampPosition fail.
    settings.positionType = PositionType::Absolute;
    const std::unique_ptr<FileStamper> stamper = FileStamper::prepare(settings);
    if (!stamper)
        return {};
    const std::optional<QSize> size = stamper->load(source, result);
    if (!size)
        return {};
    const std::optional<QPoint> at =
        stampPosition(*size, stamper->stampSizeFor(settings), PositionFields::from(settings), QRect());
    if (!at || stamper->stampAndSave(*at, settings, result) != FileStamper::Outcome::Saved)
        return {};
    // The saved file is read back, so the checks see what was actually written.
    return QImage(result);
}

void TestStampEffects::sizeFollowsTheImage_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QSize>("expected");
    // The stamp is 40 × 20; its extent along the chosen edge's axis is the share.
    QTest::addRow("width of a landscape") << QSize(600, 400) << int(StampScale::Width) << 10 << QSize(60, 30);
    // 10 % of a 400 height is 40, which sets the stamp height and gives 80 × 40.
    QTest::addRow("height of a landscape") << QSize(600, 400) << int(StampScale::Height) << 10 << QSize(80, 40);
    QTest::addRow("shorter edge of a landscape")
        << QSize(600, 400) << int(StampScale::ShorterEdge) << 10 << QSize(80, 40);
    QTest::addRow("longer edge of a landscape")
        << QSize(600, 400) << int(StampScale::LongerEdge) << 10 << QSize(60, 30);
    // The shorter edge of 300 × 600 is the width, and 20 % of 300 makes the stamp 60 wide.
    QTest::addRow("shorter edge of a portrait")
        << QSize(300, 600) << int(StampScale::ShorterEdge) << 20 << QSize(60, 30);
    // The longer edge here is the height, and 5 % of 600 makes the stamp 30 tall, again 60 × 30.
    QTest::addRow("longer edge of a portrait") << QSize(300, 600) << int(StampScale::LongerEdge) << 5 << QSize(60, 30);
    // 20 % of 100 is 20, which shrinks the stamp below its 40 × 20 picture.
    QTest::addRow("shrunk on a small image") << QSize(100, 100) << int(StampScale::Width) << 20 << QSize(20, 10);
}

void TestStampEffects::sizeFollowsTheImage()
{
    QFETCH(QSize, image);
    QFETCH(int, edge);
    QFETCH(int, percent);
    QFETCH(QSize, expected);
    StampSettings settings;
    settings.xOffsetText = settings.yOffsetText = QStringLiteral("5");
    settings.effects.scaleTo = StampScale(edge);
    settings.effects.scalePercent = percent;
    const QImage result = stamped(image, settings);
    QVERIFY(!result.isNull());
    // Offsets of 5 from the left and top put the red box's corner at (5, 5).
    QCOMPARE(redArea(result), QRect(QPoint(5, 5), expected));
}

void TestStampEffects::opacity_data()
{
    QTest::addColumn<bool>("text");
    QTest::addColumn<int>("opacity");
    QTest::addColumn<QColor>("expected");
    for (const bool text : {false, true}) {
        const char *kind = text ? "text" : "picture";
        QTest::addRow("%s, 0 %%", kind) << text << 0 << Grey;
        // Half opacity blends red over grey: (255 + 128) / 2 ≈ 192 for red and 128 / 2 = 64 for
        // green and blue.
        QTest::addRow("%s, 50 %%", kind) << text << 50 << QColor(192, 64, 64);
        QTest::addRow("%s, 100 %%", kind) << text << 100 << QColor(Qt::red);
    }
}

void TestStampEffects::opacity()
{
    QFETCH(bool, text);
    QFETCH(int, opacity);
    QFETCH(QColor, expected);
    StampSettings settings;
    settings.xOffsetText = settings.yOffsetText = QStringLiteral("10");
    settings.effects.opacity = opacity;
    // This point lies inside the 40 × 20 picture once it is stamped at (10, 10).
    QPoint inside(20, 18);
    if (text) {
        // A full block: its middle is wholly covered by the glyph.
        settings.markType = MarkType::Text;
        settings.markText = QStringLiteral("\u2588\u2588");
        settings.markFont.face = QStringLiteral("DejaVu Sans");
        settings.markFont.pointSize = 30;
        // The value is read with red in the low byte, so this is pure red, as textOutlineAndShadow
        // also relies on.
        settings.markFont.color = 0x0000FF;
        inside = QPoint(40, 40);
    }
    const QImage result = stamped(QSize(120, 90), settings);
    QVERIFY(!result.isNull());
    const QColor seen = result.pixelColor(inside);
    // A tolerance of 2 allows for rounding in the blend, and the message shows the colour actually
    // seen.
    QVERIFY2(near(seen, expected, 2), qPrintable(seen.name()));
    // The far corner lies outside either kind of stamp, so it must keep its exact grey.
    QVERIFY(near(result.pixelColor(118, 88), Grey, 0));
}

void TestStampEffects::rotatedBoxSitsAtEachCorner_data()
{
    QTest::addColumn<double>("rotation");
    QTest::addColumn<int>("xFrom");
    QTest::addColumn<int>("yFrom");
    QTest::addColumn<QSize>("box");
    for (const double rotation : {0.0, 90.0, 45.0}) {
        // A 40 × 20 stamp a quarter turned is 20 × 40; at 45° its box is about 43 × 43, of
        // which the red reaches within a pixel of every side.
        const QSize box = rotation == 0 ? QSize(40, 20) : rotation == 90 ? QSize(20, 40) : QSize(43, 43);
        // The values 0 and 1 are cast to XOffsetFrom and YOffsetFrom, and the row names treat 1 as
        // right or bottom.
        for (const int xFrom : {0, 1})
            for (const int yFrom : {0, 1})
                QTest::addRow("%g°, %s %s", rotation, xFrom ? "right" : "left", yFrom ? "bottom" : "top")
                    << rotation << xFrom << yFrom << box;
    }
}

void TestStampEffects::rotatedBoxSitsAtEachCorner()
{
    QFETCH(double, rotation);
    QFETCH(int, xFrom);
    QFETCH(int, yFrom);
    QFETCH(QSize, box);
    StampSettings settings;
    // Zero offsets push the turned box flush against the chosen corner.
    settings.xOffsetText = settings.yOffsetText = QStringLiteral("0");
    settings.xOffsetFrom = XOffsetFrom(xFrom);
    settings.yOffsetFrom = YOffsetFrom(yFrom);
    settings.effects.rotation = rotation;
    const QSize image(200, 120);
    const QImage result = stamped(image, settings);
    QVERIFY(!result.isNull());
    const QRect red = redArea(result);
    // The slanted 45° edges are antialiased, so the red may fall a pixel or two short; the square
    // turns must match exactly.
    const int tolerance = rotation == 45.0 ? 2 : 0;
    QVERIFY2(std::abs(red.width() - box.width()) <= tolerance && std::abs(red.height() - box.height()) <= tolerance,
             qPrintable(QStringLiteral("%1 × %2").arg(red.width()).arg(red.height())));
    // The box touches the chosen corner's two edges.
    QVERIFY(xFrom ? red.right() >= image.width() - 1 - tolerance : red.left() <= tolerance);
    QVERIFY(yFrom ? red.bottom() >= image.height() - 1 - tolerance : red.top() <= tolerance);
}

void TestStampEffects::tilesCoverTheImage_data()
{
    QTest::addColumn<bool>("staggered");
    QTest::addRow("grid") << false;
    QTest::addRow("staggered rows") << true;
}

// A 40 × 20 stamp at 50 % spacing repeats every 60 × 30 pixels from the start.
void TestStampEffects::tilesCoverTheImage()
{
    QFETCH(bool, staggered);
    StampSettings settings;
    settings.xOffsetText = QStringLiteral("7");
    settings.yOffsetText = QStringLiteral("4");
    settings.effects.tiled = true;
    settings.effects.tileSpacing = 50;
    settings.effects.tileStaggered = staggered;
    const QSize image(250, 130);
    const QImage result = stamped(image, settings);
    QVERIFY(!result.isNull());
    // Starting before the origin reaches copies cut off at the left. In a staggered odd row,
    // column −1 begins at 7 + 30 − 60 = −23, so its right part shows. Copies wholly outside the
    // image are skipped.
    for (int row = -1; row * 30 + 4 < image.height(); ++row) {
        // −1 % 2 is −1 in C++, which is still non-zero, so row −1 is shifted like the other odd
        // rows.
        const int shift = staggered && (row % 2 != 0) ? 30 : 0;
        for (int column = -2; column * 60 + 7 + shift < image.width(); ++column) {
            const QPoint corner(7 + shift + column * 60, 4 + row * 30);
            // Only the visible part of a copy is tested, and its centre must be red.
            const QRect copy = QRect(corner, QSize(40, 20)).intersected(QRect(QPoint(0, 0), image));
            if (copy.isEmpty())
                continue;
            QVERIFY2(reddish(result.pixelColor(copy.center())),
                     qPrintable(QStringLiteral("no stamp at %1,%2").arg(corner.x()).arg(corner.y())));
            // The spacing to the right of each copy stays clear.
            const QPoint gap(corner.x() + 50, corner.y() + 10);
            // x + 50 lies midway through the 20-pixel gap after the copy's 40 columns, and y + 10
            // lies halfway down. The point is checked only when it falls inside the image.
            if (QRect(QPoint(0, 0), image).contains(gap))
                QVERIFY(near(result.pixelColor(gap), Grey, 0));
        }
    }
}

// A single full block gives a solid red square that redArea can box; the outline and shadow are
// then probed relative to that box.
void TestStampEffects::textOutlineAndShadow()
{
    StampSettings settings;
    settings.markType = MarkType::Text;
    settings.markText = QStringLiteral("\u2588");
    settings.markFont.face = QStringLiteral("DejaVu Sans");
    settings.markFont.pointSize = 30;
    settings.markFont.color = 0x0000FF; // red
    settings.xOffsetText = settings.yOffsetText = QStringLiteral("10");
    settings.effects.outline = true;
    // The outline is white and 3 pixels wide.
    settings.effects.outlineColor = 0xFFFFFF;
    settings.effects.outlineWidth = 3;
    settings.effects.shadow = true;
    settings.effects.shadowColor = 0xFF0000; // blue
    settings.effects.shadowOffsetX = settings.effects.shadowOffsetY = 12;
    // Zero softness keeps the shadow's edges sharp, so plain colours can be expected beside the
    // glyph.
    settings.effects.shadowSoftness = 0;
    const QImage result = stamped(QSize(160, 120), settings);
    QVERIFY(!result.isNull());
    const QRect glyph = redArea(result);
    QVERIFY(!glyph.isEmpty());
    // White just outside the glyph's left edge; blue past its bottom right, beyond the outline.
    QVERIFY(near(result.pixelColor(glyph.left() - 2, glyph.center().y()), Qt::white, 40));
    // The shadow is the glyph moved 12 right and 12 down, so (right + 10, bottom + 10) lies inside
    // it but further from the glyph than the 3-pixel outline reaches.
    QVERIFY(near(result.pixelColor(glyph.right() + 10, glyph.bottom() + 10), Qt::blue, 40));
    // Nothing of the shadow up and to the left of the glyph.
    QVERIFY(near(result.pixelColor(glyph.left() - 8, glyph.top() - 8), Grey, 0));
}

// QTEST_MAIN creates a GUI application object when Qt GUI is linked, which drawing text with fonts
// requires.
QTEST_MAIN(TestStampEffects)
#include "tst_StampEffects.moc"
