// The streamed JPEG way gives the very file the general way gives, and
// treats damaged sources and unwritable destinations as the general way does.

#include "JpegStream.h"
#include "SmallDisk.h"
#include "tst_ImageOpsSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>

using namespace markwell;
using namespace imagetest;

namespace {

// Empty when the file cannot be opened, so a missing result never equals expected bytes.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A 30×20 translucent stamp. The coloured one has green rising with x and alpha rising with y,
// from 60 to 60 + 19 × 9 = 231. The grey one has equal channels x × 8 and alpha 200, so blending
// is exercised either way.
QImage translucentStamp(bool colour)
{
    QImage stamp(30, 20, QImage::Format_RGBA8888);
    for (int y = 0; y < stamp.height(); ++y)
        for (int x = 0; x < stamp.width(); ++x)
            stamp.setPixelColor(x, y,
                                colour ? QColor(250, 40 + x * 5, 10, 60 + y * 9) : QColor(x * 8, x * 8, x * 8, 200));
    return stamp;
}

// Only the quality is set; every other JpegEncoding field keeps its default.
JpegEncoding atQuality(int quality)
{
    JpegEncoding encoding;
    encoding.quality = quality;
    return encoding;
}

} // namespace

class TestJpegStream : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sameFileAsTheGeneralWay_data();
    void sameFileAsTheGeneralWay();
    void textStampsStreamToo();
    void probeTakesOnlyWhatItCanStream_data();
    void probeTakesOnlyWhatItCanStream();
    void damagedSourceIsNotLoaded();
    void unwritableDestinationIsNotSaved_data();
    void unwritableDestinationIsNotSaved();
    void fullDiskKeepsTheOldFile();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Replaced in init, which destroys the previous folder, so each test and data row starts with
    // just the two source JPEGs.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestJpegStream::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A 173 × 91 gradient with distinct red, green and blue patterns, saved by Qt at quality 90 as
    // the streaming source.
    QImage photo(173, 91, QImage::Format_RGB888);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, QColor((x * 3) % 256, (y * 7) % 256, (x * y) % 256));
    QVERIFY(photo.save(path("colour.jpg"), "JPG", 90));
    // The same picture converted to 8-bit grey gives the grey source.
    QVERIFY(photo.convertToFormat(QImage::Format_Grayscale8).save(path("grey.jpg"), "JPG", 90));
}

void TestJpegStream::sameFileAsTheGeneralWay_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("colourStamp");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("quality");

    QTest::addRow("colour, inside") << "colour.jpg" << true << QPoint(20, 30) << 80;
    // The stamp starts 12 left of and 7 above the picture, so its top-left part is cut off.
    QTest::addRow("colour, past the top left") << "colour.jpg" << true << QPoint(-12, -7) << 80;
    // The stamp spans 160 to 190 by 85 to 105, past the 173 × 91 picture, so its bottom-right part
    // is cut off.
    QTest::addRow("colour, past the bottom right") << "colour.jpg" << true << QPoint(160, 85) << 35;
    // No part of the stamp overlaps the picture; the test still expects a saved file.
    QTest::addRow("colour, all outside") << "colour.jpg" << true << QPoint(500, 500) << 99;
    QTest::addRow("grey under a grey stamp") << "grey.jpg" << false << QPoint(40, 40) << 80;
    // Quality 0 is the lowest value passed; the test expects both ways to agree on it as well.
    QTest::addRow("grey under a coloured stamp") << "grey.jpg" << true << QPoint(40, 40) << 0;
}

void TestJpegStream::sameFileAsTheGeneralWay()
{
    QFETCH(QString, source);
    QFETCH(bool, colourStamp);
    QFETCH(QPoint, position);
    QFETCH(int, quality);

    // The same stamp picture feeds both ways, so any difference comes from the way the picture is
    // saved.
    const StampPicture stamp = stampOf(translucentStamp(colourStamp));
    QVERIFY(JpegStream::probe(path(source)));
    // The streamed save runs before any Library exists in this test, so it cannot lean on one.
    QCOMPARE(
        JpegStream::stampAndSave(path(source), StampLayout(stamp, position), atQuality(quality), path("streamed.jpg")),
        JpegStream::Outcome::Saved);

    const Library library;
    // The quality must match the quality given to the streamed save, or the bytes would differ.
    ilSetInteger(IL_JPG_QUALITY, quality);
    DevilImage image;
    QVERIFY(loadImage(image, path(source)));
    QVERIFY(overlayStamp(image, stamp, position));
    QVERIFY(saveImage(image, path("general.jpg")));

    // Byte-for-byte equality, not a pixel tolerance: the two ways must produce the very same file.
    QCOMPARE(readFile(path("streamed.jpg")), readFile(path("general.jpg")));
}

void TestJpegStream::textStampsStreamToo()
{
    StampFont font;
    font.face = QStringLiteral("DejaVu Sans");
    font.pointSize = 24;
    font.color = 0x2080F0;
    font.italic = true;
    const QPoint position(150, 60); // reaches past the right and bottom edges
    // The layer is laid out for 173 × 91, the size of colour.jpg, so the text is cut where it
    // passes the edges.
    const auto layer = textStampLayer(QStringLiteral("Wg Äy"), font, position, QSize(173, 91));
    // A missing layer or an empty stamp would make the byte comparison pass without any text
    // having been drawn.
    QVERIFY(layer && !layer->stamp.size.isEmpty());
    QCOMPARE(JpegStream::stampAndSave(path("colour.jpg"), StampLayout(layer->stamp, layer->position), atQuality(80),
                                      path("streamed.jpg")),
             JpegStream::Outcome::Saved);

    const Library library;
    ilSetInteger(IL_JPG_QUALITY, 80);
    DevilImage image;
    QVERIFY(loadImage(image, path("colour.jpg")));
    // The general way draws the same text, font and position straight onto the loaded image.
    QVERIFY(drawTextStamp(image, QStringLiteral("Wg Äy"), font, position));
    QVERIFY(saveImage(image, path("general.jpg")));
    QCOMPARE(readFile(path("streamed.jpg")), readFile(path("general.jpg")));
}

void TestJpegStream::probeTakesOnlyWhatItCanStream_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("streams");

    QTest::addRow("colour JPEG") << "colour.jpg" << true;
    QTest::addRow("grey JPEG") << "grey.jpg" << true;
    // Paths containing a folder are used as they stand; the rest are looked up in the test's own
    // folder.
    QTest::addRow("CMYK JPEG") << QStringLiteral(MARKWELL_SOURCE_DIR "/tests/engine/data/quadrants-cmyk.jpg") << false;
    QTest::addRow("PNG") << QStringLiteral(MARKWELL_SOURCE_DIR "/resources/glyphs/plus.png") << false;
    // A file that does not exist must be refused, just like a format that cannot be streamed.
    QTest::addRow("missing") << "missing.jpg" << false;
}

void TestJpegStream::probeTakesOnlyWhatItCanStream()
{
    QFETCH(QString, file);
    QFETCH(bool, streams);
    // Names without a folder are files of the test's own folder.
    QCOMPARE(JpegStream::probe(file.contains(u'/') ? file : path(file)).has_value(), streams);
}

void TestJpegStream::damagedSourceIsNotLoaded()
{
    // Keeping only the first half of the file leaves the header readable and cuts off the image
    // data.
    QByteArray bytes = readFile(path("colour.jpg"));
    QFile cut(path("cut.jpg"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    QFile old(path("out.jpg"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old result");
    old.close();

    // The header reads well; the damage shows only while streaming.
    QVERIFY(JpegStream::probe(path("cut.jpg")));
    // NotLoaded, not NotSaved: the failure comes from reading the source, even though it appears
    // only part way through streaming.
    QCOMPARE(JpegStream::stampAndSave(path("cut.jpg"), StampLayout(stampOf(translucentStamp(true)), QPoint(1, 1)),
                                      atQuality(80), path("out.jpg")),
             JpegStream::Outcome::NotLoaded);
    QCOMPARE(readFile(path("out.jpg")), QByteArray("old result"));
    // Exactly the four files created here, so no temporary output is left beside out.jpg.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"colour.jpg", "cut.jpg", "grey.jpg", "out.jpg"}));
}

void TestJpegStream::unwritableDestinationIsNotSaved_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("existing"); // "folder", "read-only file" or empty
    QTest::addColumn<QString>("reason");

    // These rows match the destination rows of the general save test, with the same errno texts
    // expected.
    QTest::addRow("folder missing") << "missing/out.jpg" << QString() << systemText(ENOENT);
    QTest::addRow("destination is a folder") << "taken.jpg"
                                             << "folder" << systemText(EISDIR);
    QTest::addRow("read-only destination") << "kept.jpg"
                                           << "read-only file" << systemText(EACCES);
    QTest::addRow("name too long") << QString(300, u'n') + QStringLiteral(".jpg") << QString()
                                   << systemText(ENAMETOOLONG);
}

void TestJpegStream::unwritableDestinationIsNotSaved()
{
    QFETCH(QString, destination);
    QFETCH(QString, existing);
    QFETCH(QString, reason);
    if (existing == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir->path()).mkdir(destination));
    } else if (existing == QLatin1String("read-only file")) {
        QFile old(path(destination));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old result");
        old.close();
        // The old file is made read-only, so the save has to be refused.
        QVERIFY(::chmod(QFile::encodeName(path(destination)).constData(), 0444) == 0);
    }
    // Taken after setup, so only changes made by the save can differ.
    const QStringList entriesBefore =
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QString why;
    QCOMPARE(JpegStream::stampAndSave(path("colour.jpg"), StampLayout(stampOf(translucentStamp(true)), QPoint(1, 1)),
                                      atQuality(80), path(destination), &why),
             JpegStream::Outcome::NotSaved);
    QCOMPARE(why, reason);
    // A refused save must add nothing to the folder, not even an empty or temporary file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entriesBefore);
    if (existing == QLatin1String("read-only file")) {
        QCOMPARE(readFile(path(destination)), QByteArray("old result"));
        struct stat info = {};
        QVERIFY(::stat(QFile::encodeName(path(destination)).constData(), &info) == 0);
        // The mode must stay 0444; making the file writable to replace it would show here.
        QCOMPARE(info.st_mode & 07777, mode_t(0444));
    }
}

// The streamed way checked its writes before; a full disk must still leave the old
// result as it was and no temporary file behind.
void TestJpegStream::fullDiskKeepsTheOldFile()
{
    constexpr qint64 LeftFree = 8 * 1024;
    QImage noise(160, 160, QImage::Format_RGB888);
    // Seed 99 with the same multiply-add step as the general test's noise, here 160 × 160, so the
    // image compresses poorly and the result is large.
    quint32 state = 99;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1103515245u + 12345u;
            noise.setPixel(x, y, qRgb(int(state >> 24), int((state >> 16) & 0xFF), int((state >> 8) & 0xFF)));
        }
    }
    // The noise is saved by Qt at quality 95 to serve as the streaming source.
    QVERIFY(noise.save(path("noise.jpg"), "JPG", 95));
    const StampPicture stamp = stampOf(translucentStamp(true));
    // With room to spare the result is more than twice what the full disk has left.
    QCOMPARE(
        JpegStream::stampAndSave(path("noise.jpg"), StampLayout(stamp, QPoint(5, 5)), atQuality(95), path("roomy.jpg")),
        JpegStream::Outcome::Saved);
    // The roomy result must be more than 16 KiB, so the full disk with 8 KiB left runs out part
    // way through.
    QVERIFY(QFileInfo(path("roomy.jpg")).size() > 2 * LeftFree);

    // If the small disk cannot be mounted, the test is skipped with the disk's error text.
    SmallDisk disk(path("small"), 48);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.error()));
    const QString destination = disk.filePath(QStringLiteral("stamped_big.jpg"));
    // 8192 bytes of the pattern i × 13 wrapping in char, so any truncation or overwrite shows.
    QByteArray oldContents(8 * 1024, '\0');
    for (qsizetype i = 0; i < oldContents.size(); ++i)
        oldContents[i] = char(i * 13);
    {
        QFile old(destination);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QCOMPARE(old.write(oldContents), oldContents.size());
    }
    QVERIFY(disk.fillLeaving(LeftFree));
    // This listing includes "." and ".."; both listings are taken the same way, so the comparison
    // is unaffected.
    const QStringList entriesBefore = QDir(disk.filePath(QString())).entryList(QDir::AllEntries | QDir::Hidden);

    QString why;
    QCOMPARE(
        JpegStream::stampAndSave(path("noise.jpg"), StampLayout(stamp, QPoint(5, 5)), atQuality(95), destination, &why),
        JpegStream::Outcome::NotSaved);
    QCOMPARE(why, systemText(ENOSPC));
    QCOMPARE(readFile(destination), oldContents);
    // The disk's folder must hold the same entries as before, so nothing partial is left behind.
    QCOMPARE(QDir(disk.filePath(QString())).entryList(QDir::AllEntries | QDir::Hidden), entriesBefore);
}

QTEST_MAIN(TestJpegStream)
#include "tst_JpegStream.moc"
