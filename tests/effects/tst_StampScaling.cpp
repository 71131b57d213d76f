/*
 * Tests the stamp scaling helpers. scaledStampSize works out a stamp's target size from one edge
 * of the image and a percentage, keeping the stamp's aspect ratio, and resampleStamp resizes a
 * stamp to a given size in RGBA8888. The resampling tests require that flat colour stays exact,
 * that shrinking averages the covered area weighted by alpha, and that enlarging has no overshoot
 * or ringing. They also require that the colour of transparent pixels never leaks into edges.
 * Same-size input is shared, other formats are converted and impossible sizes give a null image.
 */
#include "EffectsTestSupport.h"
#include "StampScaling.h"

#include <QTest>

#include <limits>

using namespace markwell;
using namespace effectstest;

// Lets StampScale values pass through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(markwell::StampScale)

class TestStampScaling : public QObject
{
    Q_OBJECT

private slots:
    void scaledSize_data();
    void scaledSize();
    void flatColourStaysExact_data();
    void flatColourStaysExact();
    void shrinkingAveragesCoveredArea_data();
    void shrinkingAveragesCoveredArea();
    void enlargedEdgeHasNoHalo_data();
    void enlargedEdgeHasNoHalo();
    void alphaEdgeHasNoFringe_data();
    void alphaEdgeHasNoFringe();
    void sameSizeIsSameImage();
    void otherFormatsAreConverted();
    void refusesWhatItCannotMake_data();
    void refusesWhatItCannotMake();
};

// The percentage of the chosen image edge gives the stamp's side on that axis; the other side
// follows the stamp's ratio.
void TestStampScaling::scaledSize_data()
{
    QTest::addColumn<QSize>("stamp");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<StampScale>("edge");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QSize>("expected");

    const QSize wide(200, 100);
    const QSize landscape(1000, 500);
    const QSize portrait(500, 1000);
    const QSize square(800, 800);
    using S = StampScale;
    QTest::addRow("off keeps the stamp") << wide << landscape << S::Off << 50 << wide;
    // 30% of width 1000 is 300; the 200 x 100 stamp has ratio 2, so its height is 150.
    QTest::addRow("width, landscape") << wide << landscape << S::Width << 30 << QSize(300, 150);
    QTest::addRow("width, portrait") << wide << portrait << S::Width << 20 << QSize(100, 50);
    // 50% of height 500 is 250, so the width becomes 500.
    QTest::addRow("height, landscape") << wide << landscape << S::Height << 50 << QSize(500, 250);
    QTest::addRow("height, portrait") << wide << portrait << S::Height << 10 << QSize(200, 100);
    // The shorter edge of a landscape image is its height: the stamp's height follows.
    QTest::addRow("shorter, landscape: height") << wide << landscape << S::ShorterEdge << 10 << QSize(100, 50);
    QTest::addRow("shorter, portrait: width") << wide << portrait << S::ShorterEdge << 10 << QSize(50, 25);
    // On a square image the width counts as the shorter edge: 25% of 800 is 200 wide, so the 100 x
    // 200 stamp becomes 200 x 400.
    QTest::addRow("shorter, square: width") << QSize(100, 200) << square << S::ShorterEdge << 25 << QSize(200, 400);
    // 40% of height 500 is 200, the stamp's own height, so it stays 50 x 200.
    QTest::addRow("shorter, tall stamp on landscape")
        << QSize(50, 200) << landscape << S::ShorterEdge << 40 << QSize(50, 200);
    QTest::addRow("longer, landscape: width") << wide << landscape << S::LongerEdge << 10 << QSize(100, 50);
    QTest::addRow("longer, portrait: height") << wide << portrait << S::LongerEdge << 10 << QSize(200, 100);
    // For the longer edge a square image also picks the width.
    QTest::addRow("longer, square: width") << QSize(100, 200) << square << S::LongerEdge << 25 << QSize(200, 400);
    // Percent clamps to 1..100: 150 acts as 100, giving width 1000, while 0 and −20 act as 1,
    // giving 10 pixels wide or 5 high.
    QTest::addRow("percent above 100 clamped") << wide << landscape << S::Width << 150 << QSize(1000, 500);
    QTest::addRow("percent 0 clamped to 1") << wide << landscape << S::Width << 0 << QSize(10, 5);
    QTest::addRow("negative percent clamped to 1") << wide << landscape << S::Height << -20 << QSize(10, 5);
    // 10% of 3 is 0.3. Each side is held at 1 at least, and so is the height, half of that.
    QTest::addRow("tiny image: never below 1 x 1") << wide << QSize(3, 3) << S::Width << 10 << QSize(1, 1);
    // 100% of a 1-pixel height gives height 1, and the 2:1 ratio gives width 2.
    QTest::addRow("1 x 1 image, height") << wide << QSize(1, 1) << S::Height << 100 << QSize(2, 1);
    // 50% of 5 is 2.5, which rounds up to 3.
    QTest::addRow("halves round up") << QSize(3, 1) << QSize(5, 5) << S::Width << 50 << QSize(3, 1);
    // Width 10 gives height 10 × 2/3 = 6.67, rounded to 7.
    QTest::addRow("other side rounded") << QSize(3, 2) << QSize(100, 100) << S::Width << 10 << QSize(10, 7);
    // Height 10/1000 = 0.01 would round to 0, so it is held at 1.
    QTest::addRow("thin stamp keeps 1 pixel") << QSize(1000, 1) << QSize(100, 100) << S::Width << 10 << QSize(10, 1);
    // Width 30000 makes the height 30000 × 100000 = 3 billion, clamped to the largest int.
    QTest::addRow("other side beyond int clamped")
        << QSize(1, 100000) << QSize(30000, 30000) << S::Width << 100
        << QSize(30000, std::numeric_limits<int>::max());
    QTest::addRow("largest sides") << QSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max())
                                   << QSize(std::numeric_limits<int>::max(), 7) << S::Width << 100
                                   << QSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    // An empty stamp, an empty image or an edge value outside the enum returns the stamp size
    // unchanged.
    QTest::addRow("empty stamp as it is") << QSize(0, 0) << landscape << S::Width << 20 << QSize(0, 0);
    QTest::addRow("empty image: stamp as it is") << wide << QSize(0, 400) << S::Height << 20 << wide;
    QTest::addRow("unknown edge: stamp as it is") << wide << landscape << StampScale(99) << 20 << wide;
}

void TestStampScaling::scaledSize()
{
    QFETCH(QSize, stamp);
    QFETCH(QSize, image);
    QFETCH(StampScale, edge);
    QFETCH(int, percent);
    QFETCH(QSize, expected);
    QCOMPARE(scaledStampSize(stamp, image, edge, percent), expected);
}

// Each row resizes a uniform image, and every output pixel must equal the input exactly, so the
// weights must sum to one without rounding drift. The faint alpha of 1 also checks that colour
// survives premultiplying and dividing back.
void TestStampScaling::flatColourStaysExact_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<Rgba>("colour");

    const Rgba opaque{200, 100, 50, 255};
    const Rgba translucent{200, 100, 50, 128};
    const Rgba faint{10, 250, 30, 1};
    QTest::addRow("shrink, opaque") << QSize(10, 10) << QSize(3, 3) << opaque;
    QTest::addRow("shrink, translucent") << QSize(17, 9) << QSize(5, 4) << translucent;
    QTest::addRow("shrink, faint") << QSize(17, 9) << QSize(5, 4) << faint;
    QTest::addRow("enlarge, opaque") << QSize(10, 10) << QSize(37, 23) << opaque;
    QTest::addRow("enlarge, translucent") << QSize(3, 2) << QSize(40, 41) << translucent;
    QTest::addRow("enlarge, faint") << QSize(3, 2) << QSize(40, 41) << faint;
    QTest::addRow("wider, shorter") << QSize(13, 40) << QSize(50, 9) << translucent;
    QTest::addRow("narrower, taller") << QSize(40, 13) << QSize(9, 50) << opaque;
    QTest::addRow("one axis only") << QSize(7, 5) << QSize(7, 12) << translucent;
    QTest::addRow("to 1 x 1") << QSize(31, 17) << QSize(1, 1) << translucent;
    QTest::addRow("from 1 x 1") << QSize(1, 1) << QSize(16, 9) << translucent;
}

void TestStampScaling::flatColourStaysExact()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(Rgba, colour);
    const QImage result = resampleStamp(filled(from.width(), from.height(), colour), to);
    QCOMPARE(result.size(), to);
    QCOMPARE(result.format(), QImage::Format_RGBA8888);
    for (int y = 0; y < to.height(); ++y)
        for (int x = 0; x < to.width(); ++x)
            QCOMPARE(at(result, x, y), colour);
}

void TestStampScaling::shrinkingAveragesCoveredArea_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<QList<Rgba>>("expected"); // row by row

    QImage checker = filled(2, 2, {0, 0, 0, 255});
    set(checker, 1, 0, {255, 255, 255, 255});
    set(checker, 0, 1, {255, 255, 255, 255});
    // Two black and two white pixels average to 127.5, which rounds to 128.
    QTest::addRow("2 x 2 checker to grey") << checker << QSize(1, 1) << QList<Rgba>{{128, 128, 128, 255}};

    // Premultiplied: the transparent pixels' colour (green here) adds nothing.
    QImage halfClear = filled(2, 2, {0, 255, 0, 0});
    set(halfClear, 0, 0, {255, 0, 0, 255});
    set(halfClear, 1, 1, {255, 0, 0, 255});
    // Only the two red pixels carry weight, so the colour stays 255,0,0 while alpha averages 127.5
    // → 128.
    QTest::addRow("checker with transparency") << halfClear << QSize(1, 1) << QList<Rgba>{{255, 0, 0, 128}};

    QImage translucent = filled(2, 1, {255, 255, 255, 200});
    set(translucent, 1, 0, {0, 0, 0, 100});
    // (255 × 200 + 0 × 100) / (200 + 100) = 170; alpha 150.
    QTest::addRow("weighted by alpha") << translucent << QSize(1, 1) << QList<Rgba>{{170, 170, 170, 150}};

    // Three pixels into two: each target covers one and a half source pixels.
    QImage ramp = filled(3, 1, {0, 0, 0, 255});
    set(ramp, 1, 0, {90, 90, 90, 255});
    set(ramp, 2, 0, {180, 180, 180, 255});
    // Each target covers 1.5 source pixels. Target 0 takes source 0 and half of source 1: (0 + 45)
    // / 1.5 = 30. Target 1 takes half of source 1 and all of source 2: (45 + 180) / 1.5 = 150.
    QTest::addRow("coverage weights") << ramp << QSize(2, 1)
                                      << QList<Rgba>{{30, 30, 30, 255}, {150, 150, 150, 255}};
    // The same down a column, while the row is enlarged (one pixel repeated).
    const QImage column = ramp.transformed(QTransform().rotate(90)).convertToFormat(QImage::Format_RGBA8888);
    QTest::addRow("coverage weights down, enlarged across")
        << column << QSize(2, 2)
        << QList<Rgba>{{30, 30, 30, 255}, {30, 30, 30, 255}, {150, 150, 150, 255}, {150, 150, 150, 255}};
}

void TestStampScaling::shrinkingAveragesCoveredArea()
{
    QFETCH(QImage, source);
    QFETCH(QSize, to);
    QFETCH(QList<Rgba>, expected);
    const QImage result = resampleStamp(source, to);
    QCOMPARE(result.size(), to);
    QList<Rgba> actual;
    for (int y = 0; y < to.height(); ++y)
        for (int x = 0; x < to.width(); ++x)
            actual.append(at(result, x, y));
    QCOMPARE(actual, expected);
}

void TestStampScaling::enlargedEdgeHasNoHalo_data()
{
    QTest::addColumn<int>("dark");
    QTest::addColumn<int>("light");
    QTest::addColumn<QSize>("to");

    QTest::addRow("black and white, across") << 0 << 255 << QSize(64, 8);
    QTest::addRow("greys, across") << 100 << 200 << QSize(64, 8);
    QTest::addRow("greys, both ways") << 100 << 200 << QSize(45, 29);
    QTest::addRow("greys, across while shrinking down") << 60 << 180 << QSize(50, 3);
}

void TestStampScaling::enlargedEdgeHasNoHalo()
{
    QFETCH(int, dark);
    QFETCH(int, light);
    QFETCH(QSize, to);
    // Left half dark, right half light.
    QImage source = filled(8, 8, {dark, dark, dark, 255});
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            set(source, x, y, {light, light, light, 255});

    // The source steps from dark to light between columns 3 and 4, with every pixel opaque.
    const QImage result = resampleStamp(source, to);
    QCOMPARE(result.size(), to);
    for (int y = 0; y < to.height(); ++y) {
        int previous = 0;
        for (int x = 0; x < to.width(); ++x) {
            const Rgba p = at(result, x, y);
            QCOMPARE(p[3], 255);
            // Every value lies between the two greys and never falls going right, which rules out
            // overshoot and ringing at the step.
            QVERIFY2(p[0] >= dark && p[0] <= light, qPrintable(QStringLiteral("overshoot at %1,%2").arg(x).arg(y)));
            QVERIFY2(p[0] >= previous, "not monotonic: ringing");
            // Grey in gives grey out, so green must equal red everywhere.
            QCOMPARE(p[1], p[0]);
            previous = p[0];
        }
        // Away from the edge the flat colours stay as they were.
        QCOMPARE(at(result, 0, y)[0], dark);
        QCOMPARE(at(result, to.width() - 1, y)[0], light);
    }
}

void TestStampScaling::alphaEdgeHasNoFringe_data()
{
    QTest::addColumn<Rgba>("ink");
    QTest::addColumn<Rgba>("clear");
    QTest::addColumn<QSize>("to");

    QTest::addRow("red on transparent black, enlarged") << Rgba{255, 0, 0, 255} << Rgba{0, 0, 0, 0} << QSize(29, 29);
    QTest::addRow("red on transparent black, shrunk") << Rgba{255, 0, 0, 255} << Rgba{0, 0, 0, 0} << QSize(3, 3);
    QTest::addRow("white on transparent black, mixed")
        << Rgba{255, 255, 255, 255} << Rgba{0, 0, 0, 0} << QSize(5, 31);
    QTest::addRow("black on transparent white, enlarged")
        << Rgba{0, 0, 0, 255} << Rgba{255, 255, 255, 0} << QSize(40, 17);
    QTest::addRow("translucent blue on transparent green")
        << Rgba{20, 40, 250, 180} << Rgba{0, 255, 0, 0} << QSize(33, 5);
}

void TestStampScaling::alphaEdgeHasNoFringe()
{
    QFETCH(Rgba, ink);
    QFETCH(Rgba, clear);
    QFETCH(QSize, to);
    // An ink square in the middle of a clear field: edges every way.
    QImage source = filled(8, 8, clear);
    // The ink square covers x 3..5 and y 2..5 of the 8 x 8 clear field, giving edges on all four
    // sides.
    for (int y = 2; y < 6; ++y)
        for (int x = 3; x < 6; ++x)
            set(source, x, y, ink);

    const QImage result = resampleStamp(source, to);
    QCOMPARE(result.size(), to);
    int partial = 0;
    for (int y = 0; y < to.height(); ++y) {
        for (int x = 0; x < to.width(); ++x) {
            const Rgba p = at(result, x, y);
            // Alpha never exceeds the ink's own.
            QVERIFY(p[3] <= ink[3]);
            if (p[3] == 0)
                continue;
            partial += p[3] < ink[3];
            // Colour is the ink's, whatever the clear pixels carry.
            QCOMPARE((Rgba{p[0], p[1], p[2], 0}), (Rgba{ink[0], ink[1], ink[2], 0}));
        }
    }
    // Partly covered pixels prove that edges were blended, so the colour check above has something
    // to test.
    QVERIFY(partial > 0);
}

void TestStampScaling::sameSizeIsSameImage()
{
    const QImage source = patterned(23, 11);
    const QImage result = resampleStamp(source, source.size());
    QCOMPARE(result, source);
    QCOMPARE(result.constBits(), source.constBits()); // shared, not copied
}

void TestStampScaling::otherFormatsAreConverted()
{
    QImage source(4, 4, QImage::Format_ARGB32);
    source.fill(QColor(10, 20, 30, 40));
    // Even at the same size an ARGB32 stamp comes back converted, keeping the straight colour
    // 10,20,30 and alpha 40.
    const QImage same = resampleStamp(source, QSize(4, 4));
    QCOMPARE(same.format(), QImage::Format_RGBA8888);
    QCOMPARE(at(same, 3, 3), (Rgba{10, 20, 30, 40}));
    const QImage larger = resampleStamp(source, QSize(9, 2));
    QCOMPARE(larger.format(), QImage::Format_RGBA8888);
    QCOMPARE(at(larger, 8, 1), (Rgba{10, 20, 30, 40}));
}

void TestStampScaling::refusesWhatItCannotMake_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QSize>("to");

    const QImage small = filled(2, 2, {1, 2, 3, 4});
    // Each row must give a null image: no stamp, a zero or negative side, too many pixels, or
    // sides whose product overflows int.
    QTest::addRow("null stamp") << QImage() << QSize(5, 5);
    QTest::addRow("empty size") << small << QSize(0, 5);
    QTest::addRow("negative size") << small << QSize(-3, 5);
    QTest::addRow("900 million pixels") << small << QSize(30000, 30000);
    // 20000 × 20001 = 400,020,000 pixels is expected to be refused.
    QTest::addRow("just over 400 million") << small << QSize(20000, 20001);
    // At 300 million pixels this has fewer than the row above, so it is expected to be refused for
    // its row length alone.
    QTest::addRow("a row too long to work on") << small << QSize(300'000'000, 1);
    QTest::addRow("largest int sides") << small
                                       << QSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
}

void TestStampScaling::refusesWhatItCannotMake()
{
    QFETCH(QImage, source);
    QFETCH(QSize, to);
    QVERIFY(resampleStamp(source, to).isNull());
}

QTEST_MAIN(TestStampScaling)
#include "tst_StampScaling.moc"
