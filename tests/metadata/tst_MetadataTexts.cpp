// MetadataTexts: the texts of EXIF, IPTC and XMP keys in a JPEG made here, as a stamp shows
// them; missing and unknown keys; files that cannot be read or are damaged.

#include "MetadataFixtures.h"
#include "MetadataTexts.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <exiv2/exiv2.hpp>

#include <memory>

using namespace markwell;
using namespace markwell::test;

namespace {

// Five thousand characters is longer than the 4096 that the "long text cut" row expects back, so
// that row shows the text is cut to exactly that length.
const QString longHeadline(5000, QLatin1Char('h'));

// Values, besides the sample metadata, whose texts need interpreting or joining.
QString addTextSamples(const QString &path)
{
    // A failure from exiv2 is returned as the exception's message. An empty string means every
    // value was written, which is what initTestCase compares against.
    try {
        // The owning pointer from ImageFactory::open goes into a unique_ptr, so the image is freed
        // on every path, including when a later call throws.
        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString(), false).release());
        // The existing sample metadata is read first so that writeMetadata writes it back together
        // with these values instead of replacing it.
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        // 28/10 is the rational the aperture row expects shown as "F2.8". The 1/250 below is the
        // one expected as "1/250 s".
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        // The charset prefix sets the comment's character code. The expected text "Hello there"
        // comes back without it.
        exif["Exif.Photo.UserComment"] = std::string("charset=Ascii Hello there");
        Exiv2::AsciiValue copyright;
        // The explicit length 28 keeps both embedded NULs: 16 characters plus a NUL for the
        // photographer and 10 plus a NUL for the editor. A C string would stop at the first NUL.
        // The two parts are expected back joined by ", ".
        copyright.read(std::string("(c) Photographer\0(c) Editor\0", 28));
        exif.add(Exiv2::ExifKey("Exif.Image.Copyright"), &copyright);

        // The three trailing spaces are expected to be trimmed, giving "Lyon".
        image->iptcData()["Iptc.Application2.City"] = std::string("Lyon   ");

        Exiv2::XmpData &xmp = image->xmpData();
        xmp["Xmp.dc.title"] = std::string("lang=en-GB Evening in Lyon");
        // A second assignment to the same language-alternative key adds another language next to
        // en-GB. The "xmp default among languages" row relies on the x-default entry being chosen
        // from the two.
        xmp["Xmp.dc.title"] = std::string("lang=x-default Evening");
        // Only a German entry and no x-default, so the reader has to fall back to the one language
        // there is.
        xmp["Xmp.dc.description"] = std::string("lang=de Abend");
        xmp["Xmp.dc.creator"] = std::string("Ann");
        // The second assignment appends to the sequence, which is expected back as "Ann, Bo".
        xmp["Xmp.dc.creator"] = std::string("Bo");
        xmp["Xmp.photoshop.Headline"] = longHeadline.toStdString();
        image->writeMetadata();
        return {};
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

class TestMetadataTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void value_data();
    void value();
    void readsOnFirstValueOnly();
    void unreadableFiles_data();
    void unreadableFiles();

private:
    // The folder and the photo in it are made once in initTestCase and shared by every row of
    // value and by the other tests. They are deleted with the test object.
    QTemporaryDir m_folder;
    QString m_photo;
};

void TestMetadataTexts::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_photo = m_folder.filePath(QStringLiteral("photo.jpg"));
    const QSize size(32, 24);
    // A 32×24 gradient encoded as JPEG is the base file. The sample metadata and then the text
    // samples are written into it in place.
    QVERIFY(writeBytes(m_photo, encoded(gradient(size), "JPEG")));
    QCOMPARE(addSampleMetadata(m_photo, size, QByteArray(), false), QString());
    QCOMPARE(addTextSamples(m_photo), QString());
}

void TestMetadataTexts::value_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // empty: nothing

    QTest::addRow("exif string") << "Exif.Image.Make" << sample::make;
    QTest::addRow("exif model") << "Exif.Image.Model" << sample::model;
    QTest::addRow("exif artist") << "Exif.Image.Artist" << sample::artist;
    // "As stored" means the expected text is the raw sample string, with no reformatting of the
    // date.
    QTest::addRow("exif date as stored") << "Exif.Photo.DateTimeOriginal" << sample::dateTimeOriginal;
    QTest::addRow("exif aperture interpreted") << "Exif.Photo.FNumber"
                                               << "F2.8";
    QTest::addRow("exif exposure interpreted") << "Exif.Photo.ExposureTime"
                                               << "1/250 s";
    QTest::addRow("exif code interpreted") << "Exif.Image.Orientation"
                                           << "right, top";
    QTest::addRow("exif gps interpreted") << "Exif.GPSInfo.GPSLatitude"
                                          << "48deg 51' 30\"";
    QTest::addRow("exif comment without charset") << "Exif.Photo.UserComment"
                                                  << "Hello there";
    QTest::addRow("exif copyright of photographer and editor") << "Exif.Image.Copyright"
                                                               << "(c) Photographer, (c) Editor";
    QTest::addRow("iptc") << "Iptc.Application2.Copyright" << sample::copyright;
    QTest::addRow("iptc repeated") << "Iptc.Application2.Keywords"
                                   << QStringLiteral("%1, %2").arg(sample::keywordA, sample::keywordB);
    QTest::addRow("iptc trailing spaces trimmed") << "Iptc.Application2.City"
                                                  << "Lyon";
    QTest::addRow("xmp default language") << "Xmp.dc.rights" << sample::rights;
    QTest::addRow("xmp default among languages") << "Xmp.dc.title"
                                                 << "Evening";
    QTest::addRow("xmp without default language") << "Xmp.dc.description"
                                                  << "Abend";
    QTest::addRow("xmp sequence") << "Xmp.dc.creator"
                                  << "Ann, Bo";
    QTest::addRow("long text cut") << "Xmp.photoshop.Headline" << longHeadline.left(4096);

    // Missing keys, unknown tags or namespaces and malformed keys all expect an empty string,
    // which means no value at all.
    QTest::addRow("missing exif") << "Exif.Photo.ISOSpeedRatings"
                                  << "";
    QTest::addRow("missing iptc") << "Iptc.Application2.Byline"
                                  << "";
    QTest::addRow("missing xmp") << "Xmp.dc.subject"
                                 << "";
    QTest::addRow("unknown exif tag") << "Exif.Photo.NoSuchTag"
                                      << "";
    QTest::addRow("unknown iptc dataset") << "Iptc.Application2.NoSuchSet"
                                          << "";
    QTest::addRow("unknown xmp namespace") << "Xmp.nosuch.title"
                                           << "";
    QTest::addRow("key too short") << "Exif.Image"
                                   << "";
    QTest::addRow("not a family") << "Photo.Make"
                                  << "";
    QTest::addRow("empty key") << ""
                               << "";
}

void TestMetadataTexts::value()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const MetadataTexts texts(m_photo);
    const std::optional<QString> text = texts.value(key);
    // value_or turns a missing value into an empty string. The next check tells "no value" apart
    // from a present but empty text: an empty expected string requires the optional itself to be
    // empty.
    QCOMPARE(text.value_or(QString()), expected);
    QCOMPARE(text.has_value(), !expected.isEmpty());
}

// A stamp without metadata tokens must not cost a read, and a file is read once for all
// its tokens.
void TestMetadataTexts::readsOnFirstValueOnly()
{
    const QString path = m_folder.filePath(QStringLiteral("later.jpg"));
    // The reader is built before the file exists, so construction must not read it. The file is
    // copied in only afterwards.
    const MetadataTexts texts(path);
    QVERIFY(QFile::copy(m_photo, path));
    QCOMPARE(texts.value(QStringLiteral("Exif.Image.Model")), QString::fromLatin1(sample::model));
    // Once the file is gone, the second key can only be answered from what the first value call
    // read, so the file is read once for all keys.
    QVERIFY(QFile::remove(path));
    QCOMPARE(texts.value(QStringLiteral("Exif.Image.Make")), QString::fromLatin1(sample::make));
}

void TestMetadataTexts::unreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("nothing"); // else whatever was read before the damage

    const QByteArray photo = readBytes(m_photo);
    // 64 KiB of noise is filled as 16384 quint32 words, the byte count divided by four.
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    // A fixed seed makes the noise and the scrambled bytes the same on every run.
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QByteArray scrambled = photo;
    // Every seventh byte from offset 20 up to 594 is replaced, 83 bytes in all. This damages the
    // metadata near the start of the file rather than the image data.
    for (qsizetype at = 20; at < 600 && at < scrambled.size(); at += 7)
        scrambled[at] = char(random.generate());

    // Rows with nothing set to true must give no value for any key. Rows set to false may give
    // some values, and those are not checked.
    QTest::addRow("random bytes") << "noise.jpg" << noise << true;
    // The first 30 bytes of the real JPEG come before the noise, so the file starts like a JPEG.
    QTest::addRow("jpeg header then random bytes") << "noise2.jpg" << photo.left(30) + noise << true;
    QTest::addRow("cut inside the exif") << "cut.jpg" << photo.left(200) << false;
    QTest::addRow("scrambled metadata") << "scrambled.jpg" << scrambled << false;
    QTest::addRow("empty") << "empty.jpg" << QByteArray() << true;
    // The bytes are unused here: a directory of that name is made instead of a file.
    QTest::addRow("a folder") << "folder.jpg" << QByteArray() << true;
    QTest::addRow("no file") << "absent.jpg" << QByteArray() << true;
}

// Whatever such a file gives, every key is answered without a crash or an exception.
void TestMetadataTexts::unreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, nothing);

    const QString path = m_folder.filePath(name);
    // The name chooses the setup: a directory, no file at all, or a file with the row's bytes.
    if (name == QLatin1String("folder.jpg"))
        QVERIFY(QDir(m_folder.path()).mkdir(name));
    else if (name != QLatin1String("absent.jpg"))
        QVERIFY(writeBytes(path, bytes));

    const MetadataTexts texts(path);
    for (const char *key : {"Exif.Image.Make", "Exif.Photo.FNumber", "Iptc.Application2.Keywords", "Xmp.dc.title"}) {
        const std::optional<QString> text = texts.value(QString::fromLatin1(key));
        // Other rows only have to return without crashing or throwing.
        if (nothing)
            QVERIFY2(!text, key);
    }
}

QTEST_GUILESS_MAIN(TestMetadataTexts)
#include "tst_MetadataTexts.moc"
