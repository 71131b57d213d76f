/*
 * Checks stampPosition, which turns a marker's place in a 200 × 200 editor box, or a pair of
 * absolute offset texts, into the top-left point of a stamp on an image. Data-driven slots feed
 * marker points, image sizes and stamp sizes through QTest columns and compare the optional result
 * with hand-worked values. In relative mode the marker's offset from its leftmost spot (9, 9) is
 * divided by its travel and then scales the room the image leaves around the stamp, truncated
 * toward zero. In absolute mode, whole-number texts are measured from a chosen edge. Other slots
 * cover rejected texts, markers with no travel and coordinates at the qint32 limits.
 */
#include "Placement.h"

#include <QTest>

#include <limits>

using namespace markwell;

namespace {

// The marker with its built-in caption measures 47 x 20, which leaves it a travel of
// 151 x 178 pixels inside the 200 x 200 box.
constexpr QSize BuiltInMarker{47, 20};

// Relative placement does not read the offset texts (see absoluteNeedsWholeNumbers), so they stay
// empty.
PositionFields relative()
{
    return {PositionType::Relative, {}, {}, XOffsetFrom::Left, YOffsetFrom::Top};
}

// The texts are passed unparsed, so each row can probe exactly what stampPosition accepts.
PositionFields absolute(const QString &x, XOffsetFrom fromX, const QString &y, YOffsetFrom fromY)
{
    return {PositionType::Absolute, x, y, fromX, fromY};
}

} // namespace

class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void relativePosition_data();
    void relativePosition();
    void absolutePosition_data();
    void absolutePosition();
    void absoluteNeedsWholeNumbers();
    void markerWithoutTravel_data();
    void markerWithoutTravel();
    void widerMarkerKeepsEdges();
    void extremeMarkerValuesStayInRange();
};

// Rows follow x = (marker.x − 9) / 151 × (image.w − stamp.w) and y = (marker.y − 9) / 178 ×
// (image.h − stamp.h). For the centre row that gives 75 / 151 × 900 = 447.02 → 447 and 89 / 178 ×
// 750 = 375.
void TestPlacement::relativePosition_data()
{
    QTest::addColumn<QPoint>("marker");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("stamp");
    QTest::addColumn<QPoint>("expected");

    QTest::addRow("top-left") << QPoint(9, 9) << QSize(1000, 800) << QSize(100, 50) << QPoint(0, 0);
    QTest::addRow("bottom-right") << QPoint(160, 187) << QSize(1000, 800) << QSize(100, 50) << QPoint(900, 750);
    QTest::addRow("editor centre, quotient first")
        << QPoint(84, 98) << QSize(1000, 800) << QSize(100, 50) << QPoint(447, 375);
    // A stamp bigger than the image leaves a room of −100, so 75 / 151 × −100 = −49.67 becomes
    // −49, truncated toward zero and not floored to −50.
    QTest::addRow("stamp larger, truncated toward zero")
        << QPoint(84, 98) << QSize(300, 300) << QSize(400, 400) << QPoint(-49, -50);
    QTest::addRow("stamp wider, leftmost") << QPoint(9, 9) << QSize(300, 300) << QSize(400, 400) << QPoint(0, 0);
    QTest::addRow("stamp wider, rightmost")
        << QPoint(160, 187) << QSize(300, 300) << QSize(400, 400) << QPoint(-100, -100);
    // A failed load reports a 0 × 0 image, so the room goes negative (−100, −50), yet a point is
    // still returned: −49 and −25.
    QTest::addRow("image failed to load") << QPoint(84, 98) << QSize(0, 0) << QSize(100, 50) << QPoint(-49, -25);
    // 83 / 151 * 815 = 447.98...: truncated, not rounded
    QTest::addRow("truncation, not rounding") << QPoint(92, 9) << QSize(915, 10) << QSize(100, 10) << QPoint(447, 0);
}

void TestPlacement::relativePosition()
{
    QFETCH(QPoint, marker);
    QFETCH(QSize, image);
    QFETCH(QSize, stamp);
    QFETCH(QPoint, expected);

    // The marker rectangle carries its size as well as its place, because the size sets the
    // travel.
    const auto position = stampPosition(image, stamp, relative(), QRect(marker, BuiltInMarker));
    QVERIFY(position);
    QCOMPARE(*position, expected);
}

void TestPlacement::absolutePosition_data()
{
    QTest::addColumn<PositionFields>("fields");
    QTest::addColumn<QPoint>("expected");

    // Rows use a 1000 × 800 image and a 100 × 50 stamp. From the right, x = 1000 − 100 − 20 = 880;
    // from the bottom, y = 800 − 50 − 10 = 740.
    QTest::addRow("left and top") << absolute("20", XOffsetFrom::Left, "30", YOffsetFrom::Top) << QPoint(20, 30);
    QTest::addRow("right and bottom") << absolute("20", XOffsetFrom::Right, "10", YOffsetFrom::Bottom)
                                      << QPoint(880, 740);
    QTest::addRow("flush bottom-right") << absolute("0", XOffsetFrom::Right, "0", YOffsetFrom::Bottom)
                                        << QPoint(900, 750);
    QTest::addRow("negative offset from top")
        << absolute("5", XOffsetFrom::Left, "-10", YOffsetFrom::Top) << QPoint(5, -10);
    // Leading blanks, a '$' hexadecimal prefix and an explicit plus sign are all accepted, so
    // '$10' reads as 16.
    QTest::addRow("hexadecimal and blanks")
        << absolute(" $10", XOffsetFrom::Left, "+2", YOffsetFrom::Top) << QPoint(16, 2);
    // From the right, 900 − (−2147483648) exceeds qint32 and must clamp to its maximum. From the
    // bottom, 750 − 2147483647 still fits and stays exact.
    QTest::addRow("offset at the limit does not wrap")
        << absolute("-2147483648", XOffsetFrom::Right, "2147483647", YOffsetFrom::Bottom)
        << QPoint(std::numeric_limits<qint32>::max(), -2147483647 + 750);
}

void TestPlacement::absolutePosition()
{
    QFETCH(PositionFields, fields);
    QFETCH(QPoint, expected);

    // The expected points do not depend on this marker; absolute placement comes from the texts
    // alone.
    const auto position = stampPosition(QSize(1000, 800), QSize(100, 50), fields, QRect(QPoint(84, 98), BuiltInMarker));
    QVERIFY(position);
    QCOMPARE(*position, expected);
}

// A fractional or empty text makes stampPosition return no value at all, not a guessed point.
void TestPlacement::absoluteNeedsWholeNumbers()
{
    const QRect marker(QPoint(9, 9), BuiltInMarker);
    QVERIFY(!stampPosition(QSize(100, 100), QSize(10, 10), absolute("1.5", XOffsetFrom::Left, "0", YOffsetFrom::Top),
                           marker));
    QVERIFY(
        !stampPosition(QSize(100, 100), QSize(10, 10), absolute("0", XOffsetFrom::Left, "", YOffsetFrom::Top), marker));

    // Relative placement does not read the offset texts at all.
    PositionFields fields = relative();
    fields.xOffsetText = QStringLiteral("not a number");
    QVERIFY(stampPosition(QSize(100, 100), QSize(10, 10), fields, marker));
}

void TestPlacement::markerWithoutTravel_data()
{
    QTest::addColumn<QSize>("markerSize");
    QTest::addColumn<QPoint>("expected");

    // A marker as wide (or tall) as the box leaves no choice on that axis: the stamp
    // keeps to the near edge there, and the other axis still follows the marker.
    QTest::addRow("no horizontal travel") << QSize(198, 20) << QPoint(0, 750);
    // A marker wider than the box has negative travel, which is handled like zero travel, so x
    // stays 0.
    QTest::addRow("negative horizontal travel") << QSize(250, 20) << QPoint(0, 750);
    // A height of 198 leaves 200 − 198 − 2 = 0 vertical travel, so y is 0. The x offset of 151 is
    // the full travel, so x reaches 900.
    QTest::addRow("no vertical travel") << QSize(47, 198) << QPoint(900, 0);
}

void TestPlacement::markerWithoutTravel()
{
    QFETCH(QSize, markerSize);
    QFETCH(QPoint, expected);

    // For the built-in marker, (160, 187) is the far bottom-right spot, so any axis that can move
    // lands on 900 or 750.
    const QRect marker(QPoint(160, 187), markerSize);
    const auto position = stampPosition(QSize(1000, 800), QSize(100, 50), relative(), marker);
    QVERIFY(position);
    QCOMPARE(*position, expected);
}

void TestPlacement::widerMarkerKeepsEdges()
{
    // A longer caption makes the marker wider and shortens its travel; the extreme
    // positions still map to the image's edges.
    const QSize marker(80, 20);
    const QSize image(1000, 800);
    const QSize stamp(100, 50);
    const auto leftmost = stampPosition(image, stamp, relative(), QRect(QPoint(9, 9), marker));
    // For an 80-wide marker the rightmost x is 8 + 200 − 80 − 1 = 127, giving a travel of 118, and
    // 118 / 118 × 900 = 900.
    const auto rightmost = stampPosition(image, stamp, relative(), QRect(QPoint(8 + 200 - 80 - 1, 9), marker));
    QCOMPARE(leftmost->x(), 0);
    QCOMPARE(rightmost->x(), 900);

    const auto sameLeftNarrow = stampPosition(image, stamp, relative(), QRect(QPoint(84, 9), BuiltInMarker));
    const auto sameLeftWide = stampPosition(image, stamp, relative(), QRect(QPoint(84, 9), marker));
    // At the same left of 84, the offset of 75 is a larger share of 118 than of 151: about 572
    // against 447.
    QVERIFY(sameLeftWide->x() > sameLeftNarrow->x());
}

void TestPlacement::extremeMarkerValuesStayInRange()
{
    // Marker positions come from configuration files as they are; far-off values must
    // give a clamped position, never an overflowed one (the sanitizer build checks the
    // arithmetic on the way).
    constexpr qint32 highest = std::numeric_limits<qint32>::max();
    constexpr qint32 lowest = std::numeric_limits<qint32>::min();
    // markerRect must keep the full marker size even when its coordinates sit at the qint32 ends.
    const QRect marker = markerRect(highest, lowest, BuiltInMarker);
    QCOMPARE(marker.size(), BuiltInMarker);
    // With a 30000-pixel image the scaled offsets go far past qint32, so x clamps to the highest
    // value and y to the lowest.
    const auto far = stampPosition(QSize(30000, 30000), QSize(1, 1), relative(), marker);
    QVERIFY(far);
    QCOMPARE(far->x(), highest);
    QCOMPARE(far->y(), lowest);
    const auto farTiny = stampPosition(QSize(2, 2), QSize(1, 1), relative(), markerRect(lowest, highest, BuiltInMarker));
    QVERIFY(farTiny);
    QVERIFY(farTiny->x() < 0 && farTiny->y() > 1); // off the image, where nothing is drawn
}

// Placement is pure arithmetic, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_Placement.moc"
