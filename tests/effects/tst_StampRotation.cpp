/*
 * Tests rotateStamp, which turns a stamp clockwise by a number of degrees and returns an RGBA8888
 * image. Quarter turns, including wrapped, negative and near-quarter angles, must match Qt's own
 * exact pixel moves. Other angles must fill the rotated bounding box, keep the stamp's colour at
 * antialiased edges and turn the right way. The last test covers null input, results too large to
 * make and conversion from another format.
 */
#include "EffectsTestSupport.h"
#include "StampRotation.h"

#include <QTest>
#include <QTransform>

#include <limits>

using namespace markwell;
using namespace effectstest;

class TestStampRotation : public QObject
{
    Q_OBJECT

private slots:
    void quarterTurnsAreExact_data();
    void quarterTurnsAreExact();
    void zeroIsTheSameImage();
    void roundTrips_data();
    void roundTrips();
    void boundingBox_data();
    void boundingBox();
    void edgesAreSmooth_data();
    void edgesAreSmooth();
    void turnsClockwise();
    void refusesWhatItCannotMake();
};

// Angles are expected to reduce modulo 360, so 450 is one quarter and −90 is three. Angles within
// a hair of a quarter snap to it, and NaN and both infinities give no turn.
void TestStampRotation::quarterTurnsAreExact_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<int>("quarters"); // clockwise

    QTest::addRow("0") << 0.0 << 0;
    QTest::addRow("90") << 90.0 << 1;
    QTest::addRow("180") << 180.0 << 2;
    QTest::addRow("270") << 270.0 << 3;
    QTest::addRow("360") << 360.0 << 0;
    QTest::addRow("450") << 450.0 << 1;
    QTest::addRow("-90") << -90.0 << 3;
    QTest::addRow("-270") << -270.0 << 1;
    QTest::addRow("-720") << -720.0 << 0;
    QTest::addRow("90 and a hair") << 90.0000000001 << 1;
    QTest::addRow("180 less a hair") << 179.9999999999 << 2;
    QTest::addRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0;
    QTest::addRow("infinity") << std::numeric_limits<double>::infinity() << 0;
    QTest::addRow("-infinity") << -std::numeric_limits<double>::infinity() << 0;
}

void TestStampRotation::quarterTurnsAreExact()
{
    QFETCH(double, degrees);
    QFETCH(int, quarters);
    const QImage stamp = patterned(7, 4);
    const QImage result = rotateStamp(stamp, degrees);
    QCOMPARE(result.format(), QImage::Format_RGBA8888);
    // Qt's own quarter turns move 32-bit pixels as they are.
    const QImage expected = stamp.transformed(QTransform().rotate(90.0 * quarters));
    // Qt's y axis points down, so rotate(90) above turns clockwise on screen, matching the quarter
    // count.
    QCOMPARE(result.size(), expected.size());
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            QCOMPARE(at(result, x, y), at(expected, x, y));
    // Clockwise: the top-left pixel goes to the top-right corner on a quarter turn.
    const QPoint corners[] = {{0, 0}, {result.width() - 1, 0}, {result.width() - 1, result.height() - 1},
                              {0, result.height() - 1}};
    // Corners are indexed by quarter count, 0 top-left round to 3 bottom-left, which is where the
    // source's top-left pixel must land.
    QCOMPARE(at(result, corners[quarters].x(), corners[quarters].y()), at(stamp, 0, 0));
}

void TestStampRotation::zeroIsTheSameImage()
{
    const QImage stamp = patterned(5, 9);
    const QImage result = rotateStamp(stamp, 0);
    QCOMPARE(result, stamp);
    // Equal bits pointers mean a zero turn shares the stamp rather than copying it.
    QCOMPARE(result.constBits(), stamp.constBits());
}

void TestStampRotation::roundTrips_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");

    QTest::addRow("90 then -90") << 90.0 << -90.0;
    QTest::addRow("-90 then 90") << -90.0 << 90.0;
    QTest::addRow("180 twice") << 180.0 << 180.0;
    QTest::addRow("270 then 90") << 270.0 << 90.0;
}

void TestStampRotation::roundTrips()
{
    QFETCH(double, first);
    QFETCH(double, second);
    const QImage stamp = patterned(13, 6);
    // Opposite quarter turns must restore the stamp exactly, in size and in every pixel.
    QCOMPARE(rotateStamp(rotateStamp(stamp, first), second), stamp);
}

void TestStampRotation::boundingBox_data()
{
    QTest::addColumn<QSize>("stamp");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<QSize>("expected");

    // ceil(w·|cos| + h·|sin|) × ceil(w·|sin| + h·|cos|)
    QTest::addRow("45, 100 x 50") << QSize(100, 50) << 45.0 << QSize(107, 107); // 106.07
    QTest::addRow("45, 10 x 10") << QSize(10, 10) << 45.0 << QSize(15, 15);     // 14.14
    QTest::addRow("45, 1 x 1") << QSize(1, 1) << 45.0 << QSize(2, 2);           // 1.41
    QTest::addRow("30, 100 x 50") << QSize(100, 50) << 30.0 << QSize(112, 94);  // 111.60 x 93.30
    // The box uses absolute sine and cosine, so −30 gives the same size as 30.
    QTest::addRow("-30, 100 x 50") << QSize(100, 50) << -30.0 << QSize(112, 94);
    // 120° gives the 30° box with its sides swapped, because |cos 120°| = sin 30° and |sin 120°| =
    // cos 30°.
    QTest::addRow("120, 100 x 50") << QSize(100, 50) << 120.0 << QSize(94, 112);
    QTest::addRow("405 is 45") << QSize(100, 50) << 405.0 << QSize(107, 107);
    QTest::addRow("1, 200 x 20") << QSize(200, 20) << 1.0 << QSize(201, 24); // 200.31 x 22.98
}

void TestStampRotation::boundingBox()
{
    QFETCH(QSize, stamp);
    QFETCH(double, degrees);
    QFETCH(QSize, expected);
    const QImage result = rotateStamp(filled(stamp.width(), stamp.height(), {0, 0, 255, 255}), degrees);
    QCOMPARE(result.size(), expected);
    // The picture fills its box: ink within a pixel of every side.
    const auto inkInRows = [&](int from, int to) {
        for (int y = from; y <= to; ++y)
            for (int x = 0; x < result.width(); ++x)
                if (at(result, x, y)[3] > 0)
                    return true;
        return false;
    };
    const auto inkInColumns = [&](int from, int to) {
        for (int x = from; x <= to; ++x)
            for (int y = 0; y < result.height(); ++y)
                if (at(result, x, y)[3] > 0)
                    return true;
        return false;
    };
    const int w = result.width();
    const int h = result.height();
    // Only the outer two rows or columns are searched; min and max keep each range inside boxes
    // one or two pixels across.
    QVERIFY(inkInRows(0, std::min(1, h - 1)));
    QVERIFY(inkInRows(std::max(0, h - 2), h - 1));
    QVERIFY(inkInColumns(0, std::min(1, w - 1)));
    QVERIFY(inkInColumns(std::max(0, w - 2), w - 1));
}

void TestStampRotation::edgesAreSmooth_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<Rgba>("colour");

    QTest::addRow("45, opaque red") << 45.0 << Rgba{255, 0, 0, 255};
    QTest::addRow("10, translucent white") << 10.0 << Rgba{255, 255, 255, 160};
    QTest::addRow("-135, opaque black") << -135.0 << Rgba{0, 0, 0, 255};
}

void TestStampRotation::edgesAreSmooth()
{
    QFETCH(double, degrees);
    QFETCH(Rgba, colour);
    // At these angles a 40 x 30 stamp leaves clear corners in its box and partly covered pixels
    // along the slanted edges.
    const QImage result = rotateStamp(filled(40, 30, colour), degrees);
    int partial = 0;
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const Rgba p = at(result, x, y);
            // Alpha never exceeds the stamp's own, not even through interpolation.
            QVERIFY(p[3] <= colour[3]);
            if (p[3] == 0)
                continue;
            partial += p[3] < colour[3];
            // Premultiplied: the edge keeps the stamp's colour, no dark fringe.
            QCOMPARE((Rgba{p[0], p[1], p[2], 0}), (Rgba{colour[0], colour[1], colour[2], 0}));
        }
    }
    // At least one partly covered pixel shows that edges are antialiased rather than cut hard.
    QVERIFY(partial > 0);
    // The middle is the stamp's own, the corners of the box are clear.
    QCOMPARE(at(result, result.width() / 2, result.height() / 2), colour);
    QCOMPARE(at(result, 0, 0)[3], 0);
    QCOMPARE(at(result, result.width() - 1, result.height() - 1)[3], 0);
}

void TestStampRotation::turnsClockwise()
{
    // A bar with a red left end and a blue right end, turned 45° clockwise: the right
    // end goes down, the left end up.
    QImage bar = filled(40, 6, {0, 255, 0, 255});
    // The bar is 6 pixels high, so each coloured end is a 6 x 6 square.
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            set(bar, x, y, {255, 0, 0, 255});
            set(bar, 39 - x, y, {0, 0, 255, 255});
        }
    }
    const QImage result = rotateStamp(bar, 45);
    QPointF red, blue;
    int reds = 0, blues = 0;
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const Rgba p = at(result, x, y);
            // Only fully opaque pure red or pure blue pixels count; blended edge pixels and the
            // green middle fail both tests, so each centroid sits on its own end.
            if (p[3] == 255 && p[0] == 255) {
                red += QPointF(x, y);
                ++reds;
            } else if (p[3] == 255 && p[2] == 255) {
                blue += QPointF(x, y);
                ++blues;
            }
        }
    }
    QVERIFY(reds > 0 && blues > 0);
    red /= reds;
    blue /= blues;
    // In Qt's y-down coordinates a clockwise turn puts the red centroid up and left of the box
    // centre and the blue one down and right.
    const QPointF centre(result.width() / 2.0, result.height() / 2.0);
    QVERIFY(red.x() < centre.x() && red.y() < centre.y());
    QVERIFY(blue.x() > centre.x() && blue.y() > centre.y());
}

void TestStampRotation::refusesWhatItCannotMake()
{
    QVERIFY(rotateStamp(QImage(), 45).isNull());
    // 40000 x 2 turned 45° needs a box of 28286 x 28286 pixels: 800 million.
    QVERIFY(rotateStamp(filled(40000, 2, {1, 2, 3, 255}), 45).isNull());
    // Other formats come out as RGBA8888.
    QImage argb(3, 2, QImage::Format_ARGB32);
    argb.fill(QColor(10, 20, 30, 40));
    const QImage turned = rotateStamp(argb, 90);
    QCOMPARE(turned.format(), QImage::Format_RGBA8888);
    // A quarter turn of 3 x 2 gives 2 x 3, and the checked pixel must keep the straight colour
    // 10,20,30 with alpha 40.
    QCOMPARE(turned.size(), QSize(2, 3));
    QCOMPARE(at(turned, 1, 2), (Rgba{10, 20, 30, 40}));
}

QTEST_MAIN(TestStampRotation)
#include "tst_StampRotation.moc"
