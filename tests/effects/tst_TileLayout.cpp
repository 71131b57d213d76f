/*
 * Checks tilePositions, which places copies of a stamp on a lattice through a start point, against
 * a reference built here. stepOf and latticeCopies rebuild the expected lattice from the same step
 * rule, and touches decides which copies count. asSet turns results into sets so that order and
 * duplicates can be checked separately. The slots cover gap-free coverage at spacing 0, exact
 * agreement with the reference, the half-step shift of staggered rows, row-by-row order, thinning
 * past MaxTileCopies, empty inputs and values at the limits of int.
 */
#include "TileLayout.h"

#include <QRect>
#include <QTest>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

using namespace markwell;

namespace {

using Position = std::pair<qint64, qint64>;

// Distance between neighbouring copies along one axis: the side grown by the spacing percentage,
// with spacing clamped to 0..1000 and the result held at 1 or more. For a 20 wide stamp at spacing
// 50 this is 20 * 150 / 100 = 30; spacing 5000 acts as 1000, so a side of 11 gives 121.
qint64 stepOf(int side, int spacing)
{
    // The product is taken in qint64 so a side near the int maximum times 1100 does not overflow.
    return std::max<qint64>(1, qint64(side) * (100 + std::clamp(spacing, 0, 1000)) / 100);
}

// True when a stamp with its top-left at (x, y) overlaps the image rectangle from (0, 0) by at
// least one pixel; a copy ending exactly at 0 or starting exactly at the width does not count.
bool touches(QSize image, QSize stamp, qint64 x, qint64 y)
{
    return x < image.width() && y < image.height() && x + stamp.width() > 0 && y + stamp.height() > 0;
}

// Every lattice point, found by walking the lattice from well outside the image on
// every side, whose copy touches the image.
std::set<Position> latticeCopies(QSize image, QSize stamp, QPoint start, int spacing, bool staggered)
{
    const qint64 sx = stepOf(stamp.width(), spacing);
    const qint64 sy = stepOf(stamp.height(), spacing);
    std::set<Position> copies;
    // The row range is widened by 2 on each side because integer division truncates towards zero,
    // which rounds negative numerators the wrong way; touches then drops the surplus rows, so the
    // margin only has to be big enough, not exact.
    const qint64 rowFrom = (-qint64(stamp.height()) - start.y()) / sy - 2;
    const qint64 rowTo = (qint64(image.height()) - start.y()) / sy + 2;
    for (qint64 row = rowFrom; row <= rowTo; ++row) {
        const qint64 y = start.y() + row * sy;
        // Odd rows, negative ones included since -1 % 2 is -1, move right by half the horizontal
        // step, truncated: a step of 15 shifts by 7.
        const qint64 shift = staggered && (row % 2 != 0) ? sx / 2 : 0;
        // Column bounds allow for this row's shift and carry the same margin of 2 as the rows.
        const qint64 columnFrom = (-qint64(stamp.width()) - start.x() - shift) / sx - 2;
        const qint64 columnTo = (qint64(image.width()) - start.x() - shift) / sx + 2;
        for (qint64 column = columnFrom; column <= columnTo; ++column) {
            const qint64 x = start.x() + shift + column * sx;
            if (touches(image, stamp, x, y))
                copies.insert({x, y});
        }
    }
    return copies;
}

// The set drops duplicates, so comparing its size with the vector's length shows whether any
// position came twice.
std::set<Position> asSet(const std::vector<QPoint> &positions)
{
    std::set<Position> set;
    for (const QPoint &p : positions)
        set.insert({p.x(), p.y()});
    return set;
}

} // namespace

// Each slot with a _data partner runs once for every row that partner adds.
class TestTileLayout : public QObject
{
    Q_OBJECT

private slots:
    void coversEveryPixelWithoutSpacing_data();
    void coversEveryPixelWithoutSpacing();
    void everyLatticeCellHasItsCopy_data();
    void everyLatticeCellHasItsCopy();
    void staggeredRowsShiftHalfAStep();
    void orderedRowByRow();
    void tooManyCopiesSpreadSparser_data();
    void tooManyCopiesSpreadSparser();
    void nothingToTile_data();
    void nothingToTile();
    void extremeValuesStayInRange();
};

void TestTileLayout::coversEveryPixelWithoutSpacing_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("stamp");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<bool>("staggered");

    // Every case runs once straight and once staggered; the row name carries the kind.
    for (const bool staggered : {false, true}) {
        const char *kind = staggered ? "staggered" : "straight";
        QTest::addRow("%s, at the corner", kind) << QSize(100, 80) << QSize(10, 10) << QPoint(0, 0) << staggered;
        QTest::addRow("%s, odd sizes, inside", kind) << QSize(101, 79) << QSize(7, 9) << QPoint(33, 41) << staggered;
        QTest::addRow("%s, start far up left", kind)
            << QSize(100, 80) << QSize(30, 20) << QPoint(-100003, -200001) << staggered;
        QTest::addRow("%s, start far down right", kind)
            << QSize(100, 80) << QSize(30, 20) << QPoint(5011, 7007) << staggered;
        QTest::addRow("%s, stamp larger than image", kind)
            << QSize(100, 80) << QSize(300, 300) << QPoint(-50, 20) << staggered;
        QTest::addRow("%s, 1 x 1 image", kind) << QSize(1, 1) << QSize(3, 2) << QPoint(17, -5) << staggered;
        QTest::addRow("%s, 1 x 1 stamp", kind) << QSize(40, 30) << QSize(1, 1) << QPoint(3, 3) << staggered;
    }
}

void TestTileLayout::coversEveryPixelWithoutSpacing()
{
    QFETCH(QSize, image);
    QFETCH(QSize, stamp);
    QFETCH(QPoint, start);
    QFETCH(bool, staggered);
    // With spacing 0 the step equals the stamp size, so copies in a row meet edge to edge whether
    // or not the row is shifted, and no image pixel may stay uncovered.
    const std::vector<QPoint> positions = tilePositions(image, stamp, start, 0, staggered);
    const QRect bounds(QPoint(0, 0), image);
    // One flag per image pixel, stored row after row.
    std::vector<bool> covered(std::size_t(image.width()) * std::size_t(image.height()));
    for (const QPoint &p : positions) {
        // Each copy is clipped to the image so only pixels inside it are marked; an empty clip
        // means a copy was returned that touches nothing.
        const QRect copy = QRect(p, stamp).intersected(bounds);
        QVERIFY2(!copy.isEmpty(), "a copy lies wholly outside the image");
        for (int y = copy.top(); y <= copy.bottom(); ++y)
            for (int x = copy.left(); x <= copy.right(); ++x)
                covered[std::size_t(y) * std::size_t(image.width()) + std::size_t(x)] = true;
    }
    QVERIFY(std::all_of(covered.begin(), covered.end(), [](bool c) { return c; }));
    QCOMPARE(asSet(positions).size(), positions.size()); // no copy twice
}

void TestTileLayout::everyLatticeCellHasItsCopy_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("stamp");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<bool>("staggered");

    for (const bool staggered : {false, true}) {
        const char *kind = staggered ? "staggered" : "straight";
        QTest::addRow("%s, spacing 0", kind) << QSize(200, 150) << QSize(20, 10) << QPoint(5, 5) << 0 << staggered;
        QTest::addRow("%s, spacing 50", kind) << QSize(200, 150) << QSize(20, 10) << QPoint(5, 5) << 50 << staggered;
        QTest::addRow("%s, spacing 100, odd stamp", kind)
            << QSize(200, 150) << QSize(13, 7) << QPoint(-9, 140) << 100 << staggered;
        QTest::addRow("%s, spacing 1000", kind)
            << QSize(500, 400) << QSize(11, 9) << QPoint(250, 200) << 1000 << staggered;
        QTest::addRow("%s, spacing above 1000 clamped", kind)
            << QSize(500, 400) << QSize(11, 9) << QPoint(250, 200) << 5000 << staggered;
        QTest::addRow("%s, negative spacing clamped to 0", kind)
            << QSize(100, 100) << QSize(11, 9) << QPoint(0, 0) << -30 << staggered;
        QTest::addRow("%s, spacing 33, far start", kind)
            << QSize(300, 100) << QSize(17, 23) << QPoint(-99999, 88888) << 33 << staggered;
        QTest::addRow("%s, steps wider than the image", kind)
            << QSize(50, 50) << QSize(40, 40) << QPoint(-30, -30) << 200 << staggered;
    }
}

void TestTileLayout::everyLatticeCellHasItsCopy()
{
    QFETCH(QSize, image);
    QFETCH(QSize, stamp);
    QFETCH(QPoint, start);
    QFETCH(int, spacing);
    QFETCH(bool, staggered);
    const std::vector<QPoint> positions = tilePositions(image, stamp, start, spacing, staggered);
    // Equal sizes rule out duplicates; the set comparison then requires exactly the reference
    // lattice, with no copy missing and none extra.
    QCOMPARE(asSet(positions).size(), positions.size());
    QCOMPARE(asSet(positions), latticeCopies(image, stamp, start, spacing, staggered));
    for (const QPoint &p : positions)
        QVERIFY(touches(image, stamp, p.x(), p.y()));
    // The copy at the start is there when it touches the image.
    if (touches(image, stamp, start.x(), start.y()))
        QVERIFY(asSet(positions).count({start.x(), start.y()}) == 1);
}

void TestTileLayout::staggeredRowsShiftHalfAStep()
{
    const QSize stamp(20, 10);
    const QPoint start(7, 8);
    const std::vector<QPoint> positions = tilePositions(QSize(300, 200), stamp, start, 50, true);
    // stepOf(20, 50) and stepOf(10, 50) give 30 and 15; they are written out so the test does not
    // lean on the helper.
    const int stepX = 30, stepY = 15;
    std::set<int> rows;
    for (const QPoint &p : positions) {
        // Every y lies on a row of the lattice through the start's y.
        QCOMPARE((p.y() - start.y()) % stepY, 0);
        const int row = (p.y() - start.y()) / stepY;
        rows.insert(row);
        const int shift = row % 2 != 0 ? stepX / 2 : 0;
        // Adding stepX before the second modulo keeps the remainder non-negative for copies left
        // of the start, where % alone would give a negative one.
        QCOMPARE(((p.x() - start.x() - shift) % stepX + stepX) % stepX, 0);
    }
    // Row -1 sits at y -7 and still touches the image because the 10 high stamp reaches down to y
    // 3.
    QVERIFY(rows.count(-1) && rows.count(0) && rows.count(1)); // rows above and below the start's
    // Row 1's first copy sits half a step right of row 0's lattice.
    QVERIFY(std::find(positions.begin(), positions.end(), QPoint(start.x() + 15, start.y() + 15)) != positions.end());
    QVERIFY(std::find(positions.begin(), positions.end(), QPoint(start.x() + 15, start.y() - 15)) != positions.end());
    // The start's own x is empty on row 1, because that row is shifted by 15.
    QVERIFY(std::find(positions.begin(), positions.end(), QPoint(start.x(), start.y() + 15)) == positions.end());
}

void TestTileLayout::orderedRowByRow()
{
    // A negative start x and staggered rows make the rows begin at different x, which is where
    // ordering is least trivial.
    const std::vector<QPoint> positions = tilePositions(QSize(100, 100), QSize(9, 8), QPoint(-4, 50), 20, true);
    QVERIFY(positions.size() > 1);
    for (std::size_t i = 1; i < positions.size(); ++i) {
        const QPoint a = positions[i - 1], b = positions[i];
        // The strict comparison also rules out a repeat next to itself.
        QVERIFY(a.y() < b.y() || (a.y() == b.y() && a.x() < b.x()));
    }
}

void TestTileLayout::tooManyCopiesSpreadSparser_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("stamp");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<bool>("staggered");

    QTest::addRow("1 x 1 on 30000 x 30000") << QSize(30000, 30000) << QSize(1, 1) << QPoint(0, 0) << false;
    QTest::addRow("staggered, start outside")
        << QSize(30000, 20000) << QSize(2, 3) << QPoint(-123457, 99999) << true;
    QTest::addRow("just over the cap") << QSize(317, 317) << QSize(1, 1) << QPoint(5, 5) << false; // 100489
}

void TestTileLayout::tooManyCopiesSpreadSparser()
{
    QFETCH(QSize, image);
    QFETCH(QSize, stamp);
    QFETCH(QPoint, start);
    QFETCH(bool, staggered);
    const std::vector<QPoint> positions = tilePositions(image, stamp, start, 0, staggered);
    // However many copies the lattice would hold, the result must not go over the cap.
    QVERIFY(positions.size() <= std::size_t(MaxTileCopies));
    // Not thinned more than needed: doubling a step of 1 (the least raise there is)
    // takes the count to a quarter.
    QVERIFY(positions.size() >= std::size_t(MaxTileCopies / 5));
    for (const QPoint &p : positions)
        QVERIFY(touches(image, stamp, p.x(), p.y()));
    // Still a lattice through the start, spread over the whole image.
    int stepY = std::numeric_limits<int>::max();
    // The row step is taken as the least positive y distance from the first position, which has
    // the least y because positions come row by row; it stays at the int maximum when there is
    // only one row, which fails the check below.
    int minX = std::numeric_limits<int>::max(), maxX = std::numeric_limits<int>::min();
    int minY = minX, maxY = maxX;
    for (const QPoint &p : positions) {
        if (p.y() != positions.front().y())
            stepY = std::min(stepY, p.y() - positions.front().y());
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // A row step below the image height means more than one row lies inside the image.
    QVERIFY(stepY < image.height());
    for (const QPoint &p : positions)
        QCOMPARE((qint64(p.y()) - start.y()) % stepY, 0);
    // Positions must reach into the first and last tenth of each side, so thinning kept the whole
    // image covered.
    QVERIFY(minX < image.width() / 10 && maxX > image.width() * 9 / 10);
    QVERIFY(minY < image.height() / 10 && maxY > image.height() * 9 / 10);
}

void TestTileLayout::nothingToTile_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("stamp");

    QTest::addRow("empty image") << QSize(0, 0) << QSize(10, 10);
    QTest::addRow("image without height") << QSize(100, 0) << QSize(10, 10);
    QTest::addRow("empty stamp") << QSize(100, 100) << QSize(0, 10);
    QTest::addRow("invalid stamp") << QSize(100, 100) << QSize(-5, -5);
}

void TestTileLayout::nothingToTile()
{
    QFETCH(QSize, image);
    QFETCH(QSize, stamp);
    // Zero width or height, or negative sizes, in either the image or the stamp give no copies
    // whatever the spacing or staggering.
    QVERIFY(tilePositions(image, stamp, QPoint(0, 0), 50, true).empty());
}

void TestTileLayout::extremeValuesStayInRange()
{
    constexpr int Max = std::numeric_limits<int>::max();
    constexpr int Min = std::numeric_limits<int>::min();
    // A huge stamp far away: one copy reaches over the image.
    std::vector<QPoint> positions = tilePositions(QSize(100, 100), QSize(Max, Max), QPoint(Min, Min), 1000, true);
    // The step here is Max * 1100 / 100, far beyond int, yet whatever is returned must still touch
    // the image.
    for (const QPoint &p : positions)
        QVERIFY(touches(QSize(100, 100), QSize(Max, Max), p.x(), p.y()));
    // The step equals Max, so lattice x values are Max + k * Max: k = -1 gives 0 and k = 0 gives
    // Max, which lies outside; y works the same way, leaving only (0, 0).
    positions = tilePositions(QSize(Max, Max), QSize(Max, Max), QPoint(Max, Max), 0, false);
    QCOMPARE(positions, (std::vector<QPoint>{{0, 0}}));
    // Staggered, the row above the start's is shifted half a step: two copies reach in.
    positions = tilePositions(QSize(Max, Max), QSize(Max, Max), QPoint(Max, Max), 0, true);
    // Row -1 at y 0 is odd, so its x values are Max + Max / 2 + k * Max; k = -1 gives Max / 2 and
    // k = -2 gives -Max / 2 - 1, whose copy still reaches to x Max / 2.
    QCOMPARE(positions, (std::vector<QPoint>{{-Max / 2 - 1, 0}, {Max / 2, 0}}));
    positions = tilePositions(QSize(100, 100), QSize(3, 3), QPoint(Max, Min), 0, false);
    // Max and Min are each one more than a multiple of 3, so the touching x and y values each run
    // from -2 to 97 in steps of 3: 34 of each.
    QCOMPARE(positions.size(), std::size_t(34 * 34));
}

QTEST_MAIN(TestTileLayout)
#include "tst_TileLayout.moc"
