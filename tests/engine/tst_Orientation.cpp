// Stamps laid on a picture as it shows land, once turned into its stored pixels, where
// they were laid.

#include "Orientation.h"

#include <QTest>

using namespace markwell;

class TestOrientation : public QObject
{
    Q_OBJECT

private slots:
    void stampLandsWhereItWasLaid_data();
    void stampLandsWhereItWasLaid();
};

void TestOrientation::stampLandsWhereItWasLaid_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QPoint>("position");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("%d, inside", orientation) << orientation << QPoint(2, 3);
        QTest::addRow("%d, past the top left", orientation) << orientation << QPoint(-3, -2);
        QTest::addRow("%d, past the bottom right", orientation) << orientation << QPoint(5, 9);
    }
}

// Every stamp pixel that falls on the picture, followed through the stored pixels and
// back out through the orientation, is the stamp pixel laid there.
void TestOrientation::stampLandsWhereItWasLaid()
{
    QFETCH(int, orientation);
    QFETCH(QPoint, position);
    const QSize stored(11, 7);
    const QSize upright = uprightSize(stored, orientation);

    StampPicture stamp;
    stamp.size = QSize(4, 3);
    for (int i = 0; i < 12; ++i)
        stamp.rgba.insert(stamp.rgba.end(), {std::uint8_t(i), std::uint8_t(100 + i), 0, 255});

    const PlacedStamp placed = stampInStoredPixels(stamp, position, stored, orientation);
    // Each stored pixel the turned stamp covers, as the picture shows it.
    int covered = 0;
    for (int y = 0; y < placed.stamp.size.height(); ++y) {
        for (int x = 0; x < placed.stamp.size.width(); ++x) {
            const QPoint storedAt = placed.position + QPoint(x, y);
            if (!QRect(QPoint(0, 0), stored).contains(storedAt))
                continue;
            const QPoint shown = uprightPoint(storedAt, stored, orientation) - position;
            QVERIFY(QRect(QPoint(0, 0), stamp.size).contains(shown));
            const std::size_t i = std::size_t(shown.y() * 4 + shown.x());
            const std::uint8_t *pixel = placed.stamp.rgba.data() + std::size_t(y * placed.stamp.size.width() + x) * 4;
            QCOMPARE(int(pixel[0]), int(i));
            ++covered;
        }
    }
    const QRect onPicture = QRect(position, stamp.size).intersected(QRect(QPoint(0, 0), upright));
    QCOMPARE(covered, onPicture.width() * onPicture.height());
}

QTEST_GUILESS_MAIN(TestOrientation)
#include "tst_Orientation.moc"
