// Stamps laid on a picture as it shows land, once turned into its stored pixels, where
// they were laid; a picture turned a quarter round has its EXIF pixel dimensions swapped.

#include "ExifOrientation.h"
#include "Orientation.h"

#include <exiv2/exiv2.hpp>

#include <QTest>

using namespace markwell;

namespace {

// EXIF with an orientation and the pixel dimensions asked for (0: none), each a SHORT or
// a LONG as cameras write them.
QByteArray exifWith(int x, bool xLong, int y, bool yLong, bool bigEndian)
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    const auto put = [&exif](const char *key, int value, bool isLong) {
        if (value == 0)
            return;
        if (isLong)
            exif[key] = std::uint32_t(value);
        else
            exif[key] = std::uint16_t(value);
    };
    put("Exif.Photo.PixelXDimension", x, xLong);
    put("Exif.Photo.PixelYDimension", y, yLong);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian, exif);
    return QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
}

// A tag's value as exiv2 reads it back, or -1 when it is not there.
long exifValue(const QByteArray &block, const char *key)
{
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(block.constData()), uint32_t(block.size()));
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? -1 : found->toLong();
}

} // namespace

class TestOrientation : public QObject
{
    Q_OBJECT

private slots:
    void stampLandsWhereItWasLaid_data();
    void stampLandsWhereItWasLaid();
    void quarterTurnSwapsPixelDimensions_data();
    void quarterTurnSwapsPixelDimensions();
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

void TestOrientation::quarterTurnSwapsPixelDimensions_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("xLong");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("yLong");
    QTest::addColumn<bool>("bigEndian");
    QTest::addRow("both short") << 48 << false << 32 << false << false;
    QTest::addRow("long and short, big-endian") << 70000 << true << 32 << false << true;
    QTest::addRow("width alone") << 48 << false << 0 << false << false;
    QTest::addRow("height alone, big-endian") << 0 << false << 32 << true << true;
    QTest::addRow("neither") << 0 << false << 0 << false << false;
}

void TestOrientation::quarterTurnSwapsPixelDimensions()
{
    QFETCH(int, x);
    QFETCH(bool, xLong);
    QFETCH(int, y);
    QFETCH(bool, yLong);
    QFETCH(bool, bigEndian);
    const QByteArray before = exifWith(x, xLong, y, yLong, bigEndian);
    QByteArray block = before;
    QCOMPARE(swapExifPixelDimensions(block), x != 0 || y != 0);
    QCOMPARE(block.size(), before.size());
    const auto valueOf = [](int value) { return value == 0 ? -1L : long(value); };
    QCOMPARE(exifValue(block, "Exif.Photo.PixelXDimension"), valueOf(y));
    QCOMPARE(exifValue(block, "Exif.Photo.PixelYDimension"), valueOf(x));
    QCOMPARE(exifValue(block, "Exif.Image.Orientation"), 6L);

    // A block too short or of no known byte order is left alone.
    for (QByteArray broken : {before.left(6), QByteArray("XX") + before.mid(2)}) {
        const QByteArray was = broken;
        QVERIFY(!swapExifPixelDimensions(broken));
        QCOMPARE(broken, was);
    }
}

QTEST_GUILESS_MAIN(TestOrientation)
#include "tst_Orientation.moc"
