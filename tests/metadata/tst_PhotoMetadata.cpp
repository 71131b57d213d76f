// readPhotoMetadata: every part read from JPEG, PNG, TIFF and Photoshop files made here,
// fixed for the result (no thumbnail, no structure tags, dimensions of the result), and
// damaged or hostile files read without a crash, promptly and within a memory bound.

#include "MetadataFixtures.h"
#include "PhotoMetadata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <exiv2/exiv2.hpp>

#include <sys/resource.h>

using namespace markwell;
using namespace markwell::test;

namespace {

// Each hostile file must be read within five seconds.
constexpr qint64 HostileFileMilliseconds = 5000;
// 1024 × 1024 KB bounds the peak resident size of the whole process at 1 GiB.
constexpr long MemoryBoundKilobytes = 1024 * 1024;

long peakKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak over the whole life of the process, in kilobytes on Linux. It never
    // goes down, so each check covers everything that ran before it.
    return usage.ru_maxrss;
}

Exiv2::ExifData decodedExif(const QByteArray &blob)
{
    Exiv2::ExifData exif;
    // The EXIF block handed on starts with its TIFF byte-order header, so it is decoded back to
    // check exactly what readPhotoMetadata returns.
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(blob.constData()), uint32_t(blob.size()));
    return exif;
}

QString exifText(const Exiv2::ExifData &exif, const char *key)
{
    const auto datum = exif.findKey(Exiv2::ExifKey(key));
    // A missing key gives an empty string. Trimming drops padding around the stored text.
    return datum == exif.end() ? QString() : QString::fromStdString(datum->toString()).trimmed();
}

long exifNumber(const Exiv2::ExifData &exif, const char *key)
{
    const auto datum = exif.findKey(Exiv2::ExifKey(key));
    // A missing key gives -1, which no real dimension or orientation can equal.
    return datum == exif.end() ? -1 : datum->toLong(0);
}

Exiv2::IptcData decodedIptc(const QByteArray &records)
{
    Exiv2::IptcData iptc;
    Exiv2::IptcParser::decode(iptc, reinterpret_cast<const Exiv2::byte *>(records.constData()),
                              uint32_t(records.size()));
    return iptc;
}

// Little-endian TIFF structure writers for hand-made EXIF blocks.
void put16(QByteArray &bytes, quint16 value)
{
    // Low byte first, as "II" TIFF data requires.
    bytes.append(char(value & 0xff)).append(char(value >> 8));
}

void put32(QByteArray &bytes, quint32 value)
{
    put16(bytes, quint16(value & 0xffff));
    put16(bytes, quint16(value >> 16));
}

void putEntry(QByteArray &bytes, quint16 tag, quint16 type, quint32 count, quint32 value)
{
    // One 12-byte IFD entry: tag, type, count, then the value itself or an offset to it.
    put16(bytes, tag);
    put16(bytes, type);
    put32(bytes, count);
    put32(bytes, value);
}

// An EXIF block whose pointers run in circles or out of it.
QByteArray loopingExif()
{
    // A little-endian TIFF header whose first IFD starts at offset 8.
    QByteArray bytes("II\x2a\x00\x08\x00\x00\x00", 8);
    // Five entries follow, each one broken in a different way.
    put16(bytes, 5);
    putEntry(bytes, 0x010f, 2, 6, 0x10000);      // Make, far past the end
    putEntry(bytes, 0x0112, 3, 1, 6);            // Orientation 6
    putEntry(bytes, 0x0131, 2, 0x40000000, 26);  // Software with an absurd count
    putEntry(bytes, 0x8769, 4, 1, 8);            // Exif IFD: IFD0 itself
    putEntry(bytes, 0x8825, 4, 1, 0xfffffff0u);  // GPS IFD far away
    put32(bytes, 8);                             // next IFD: IFD0 again
    return bytes;
}

// An EXIF block whose Exif IFD points back to IFD0 and IFD1 to the Exif IFD.
QByteArray crossLinkedExif()
{
    // IFD0 takes 2 bytes of count, 2 × 12 bytes of entries and 4 bytes of next pointer from offset
    // 8. The second IFD therefore begins at 8 + 2 + 24 + 4 = 38.
    QByteArray bytes("II\x2a\x00\x08\x00\x00\x00", 8);
    put16(bytes, 2);
    putEntry(bytes, 0x0112, 3, 1, 3);  // Orientation 3
    putEntry(bytes, 0x8769, 4, 1, 38); // Exif IFD just after
    put32(bytes, 38);                  // IFD1 is the Exif IFD too
    put16(bytes, 2);
    // An ASCII count of 20 with offset 8 reads its text out of IFD0's own bytes.
    putEntry(bytes, 0x9003, 2, 20, 8);  // DateTimeOriginal pointing into the header
    putEntry(bytes, 0xa005, 4, 1, 8);   // Interoperability IFD: IFD0
    put32(bytes, 8);
    return bytes;
}

QByteArray exifSegment(const QByteArray &tiff)
{
    // The JPEG APP1 identifier placed before the TIFF data.
    return QByteArray("Exif\0\0", 6) + tiff;
}

QList<QPair<int, QByteArray>> iccSegments(const QByteArray &profile, qsizetype chunkSize)
{
    QList<QPair<int, QByteArray>> segments;
    // Rounding-up division. A profile just over 65519 bytes in chunks of 65000 gives two chunks.
    const int chunks = int((profile.size() + chunkSize - 1) / chunkSize);
    for (int i = 0; i < chunks; ++i) {
        QByteArray payload("ICC_PROFILE\0", 12);
        // Each chunk carries its 1-based sequence number and the total count before its slice of
        // the profile. All chunks go into 0xe2 segments.
        payload.append(char(i + 1)).append(char(chunks));
        payload.append(profile.mid(i * chunkSize, chunkSize));
        segments.append({0xe2, payload});
    }
    return segments;
}

} // namespace

class TestPhotoMetadata : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readsEveryPart_data();
    void readsEveryPart();
    void emptyStoredSizeRemovesDimensions();
    void fileWithoutMetadataGivesEmptyResult();
    void orientationWithoutTagOrInvalid();
    void makerNoteSurvives();
    void largeProfileInTwoJpegChunks();
    void damagedProfileIsDroppedAndTheRestKept();
    void notAFile();
    void hostileFiles_data();
    void hostileFiles();
    void readsOnlyTheHeaders();

private:
    // Names resolve inside the folder made fresh for the current test.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    static void checkIptc(const QByteArray &records);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPhotoMetadata::init()
{
    // init runs before every test function and every data row. Resetting the pointer deletes the
    // previous folder, so each run starts empty.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPhotoMetadata::readsEveryPart_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("jpeg") << "jpeg" << false;
    QTest::newRow("jpeg, big-endian EXIF") << "jpeg" << true;
    QTest::newRow("png") << "png" << false;
    QTest::newRow("tiff, little-endian") << "tiff" << false;
    QTest::newRow("tiff, big-endian") << "tiff" << true;
    QTest::newRow("tiff, tiled") << "tiled tiff" << false;
    QTest::newRow("psd") << "psd" << true;
    QTest::newRow("webp") << "webp" << false;
}

void TestPhotoMetadata::readsEveryPart()
{
    QFETCH(QString, format);
    QFETCH(bool, bigEndian);
    const QImage pixels = gradient(QSize(40, 24));
    const QByteArray profile = srgbProfile();
    QVERIFY(profile.size() > 128);
    // section(' ', -1) takes the last word, so "tiled tiff" also writes photo.tiff.
    const QString file = path("photo." + format.section(' ', -1));
    // exivProfile is the profile addSampleMetadata writes. It is cleared where the profile is
    // already inside the file, yet metadata.iccProfile is still compared against the full profile.
    QByteArray exivProfile = profile;
    if (format == "jpeg") {
        QVERIFY(writeBytes(file, encoded(pixels, "JPEG")));
    } else if (format == "png") {
        QVERIFY(writeBytes(file, encoded(pixels, "PNG")));
    } else if (format == "tiff") {
        QVERIFY(writeTiff(file, pixels, bigEndian));
    } else if (format == "tiled tiff") {
        QVERIFY(writeTiff(file, pixels, bigEndian, 0, true));
    } else if (format == "webp") {
        // Qt has no WebP writer here; ImageMagick makes one when it can.
        // exiv2 0.27 writes a WebP's ICC profile into a chunk of the wrong name, so
        // ImageMagick embeds it.
        QVERIFY(writeBytes(path("profile.icc"), profile));
        exivProfile.clear();
        QProcess convert;
        convert.start("convert", {"-size", "40x24", "gradient:red-blue", "-quality", "90", "-profile",
                                  path("profile.icc"), file});
        // The row is skipped, not failed, when the convert tool is missing, times out, fails or
        // leaves no file.
        if (!convert.waitForFinished(30000) || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0
            || !QFileInfo(file).isFile())
            QSKIP("ImageMagick cannot write WebP here");
    } else if (format == "psd") {
        QVERIFY(writeBytes(file, photoshopFile(pixels, profile)));
        exivProfile.clear(); // exiv2 0.27 does not write a Photoshop file's profile; it is in the file already
    }
    const QString failure = addSampleMetadata(file, pixels.size(), exivProfile, true, bigEndian);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QString warning;
    // The stored size 30×20 differs from the 40×24 pixels. PixelXDimension 30 and PixelYDimension
    // 20 therefore show that the dimensions come from the argument and not from the file.
    const EmbeddedMetadata metadata = readPhotoMetadata(file, QSize(30, 20), &warning);
    QVERIFY2(warning.isEmpty(), qPrintable(warning));

    QCOMPARE(metadata.orientation, sample::orientation);
    QCOMPARE(exifOrientation(metadata.exif), sample::orientation);
    // The first two bytes give the byte order, which must follow the source: "MM" for the
    // big-endian rows.
    QCOMPARE(metadata.exif.left(2), QByteArray(bigEndian ? "MM" : "II"));
    const Exiv2::ExifData exif = decodedExif(metadata.exif);
    QCOMPARE(exifText(exif, "Exif.Image.Make"), QString(sample::make));
    QCOMPARE(exifText(exif, "Exif.Image.Model"), QString(sample::model));
    QCOMPARE(exifText(exif, "Exif.Image.Artist"), QString(sample::artist));
    QCOMPARE(exifText(exif, "Exif.Photo.DateTimeOriginal"), QString(sample::dateTimeOriginal));
    QCOMPARE(exifText(exif, "Exif.GPSInfo.GPSLatitudeRef"), QString("N"));
    QCOMPARE(exifText(exif, "Exif.GPSInfo.GPSLatitude"), QString(sample::gpsLatitude));
    QCOMPARE(exifNumber(exif, "Exif.Photo.PixelXDimension"), 30L);
    QCOMPARE(exifNumber(exif, "Exif.Photo.PixelYDimension"), 20L);
    QCOMPARE(exifNumber(exif, "Exif.Image.Orientation"), long(sample::orientation));

    // No thumbnail, nothing of the source's own layout, no parts that travel on their own.
    QCOMPARE(Exiv2::ExifThumbC(exif).copy().size_, 0L);
    for (const Exiv2::Exifdatum &datum : exif) {
        const QString key = QString::fromStdString(datum.key());
        QVERIFY2(!key.startsWith("Exif.Thumbnail.") && !key.startsWith("Exif.SubImage")
                     && !key.startsWith("Exif.Image2."),
                 qPrintable(key));
    }
    // The strip and tile layout of the source, and the tags that hold the profile, XMP, IPTC and
    // resources, must all be gone. Those parts are handed on separately or not at all.
    for (const char *key :
         {"Exif.Image.ImageWidth", "Exif.Image.ImageLength", "Exif.Image.BitsPerSample", "Exif.Image.Compression",
          "Exif.Image.PhotometricInterpretation", "Exif.Image.StripOffsets", "Exif.Image.RowsPerStrip",
          "Exif.Image.StripByteCounts", "Exif.Image.SamplesPerPixel", "Exif.Image.PlanarConfiguration",
          "Exif.Image.TileWidth", "Exif.Image.TileLength", "Exif.Image.TileOffsets", "Exif.Image.TileByteCounts",
          "Exif.Image.SubIFDs", "Exif.Image.InterColorProfile", "Exif.Image.XMLPacket", "Exif.Image.IPTCNAA",
          "Exif.Image.ImageResources", "Exif.Image.JPEGInterchangeFormat"})
        QVERIFY2(exif.findKey(Exiv2::ExifKey(key)) == exif.end(), key);
    QVERIFY(!metadata.exif.contains("xiv2"));

    QCOMPARE(metadata.iccProfile, profile);

    if (format == "webp") {
        // WebP has no place for IPTC, so exiv2 writes none.
        QVERIFY(metadata.iptc.isEmpty());
    } else {
        checkIptc(metadata.iptc);
        // A failed QVERIFY inside checkIptc returns only from checkIptc, so the caller checks the
        // failure state to stop here too.
        if (QTest::currentTestFailed())
            return;
    }

    QVERIFY2(metadata.xmp.contains(sample::rights), metadata.xmp.constData());
    Exiv2::XmpData xmp;
    // 0 from XmpParser::decode means the packet parsed.
    QCOMPARE(Exiv2::XmpParser::decode(xmp, metadata.xmp.toStdString()), 0);
    QVERIFY(xmp.findKey(Exiv2::XmpKey("Xmp.dc.rights")) != xmp.end());
}

void TestPhotoMetadata::checkIptc(const QByteArray &records)
{
    const Exiv2::IptcData iptc = decodedIptc(records);
    const auto copyright = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Copyright"));
    QVERIFY(copyright != iptc.end());
    QCOMPARE(QString::fromStdString(copyright->toString()), QString(sample::copyright));
    QStringList keywords;
    // Every Keywords record is collected in order, so both their count and their order are
    // checked.
    for (const Exiv2::Iptcdatum &datum : iptc)
        if (datum.key() == "Iptc.Application2.Keywords")
            keywords.append(QString::fromStdString(datum.toString()));
    QCOMPARE(keywords, QStringList({sample::keywordA, sample::keywordB}));
}

void TestPhotoMetadata::emptyStoredSizeRemovesDimensions()
{
    const QString file = path("photo.jpg");
    QVERIFY(writeBytes(file, encoded(gradient(QSize(16, 8)), "JPEG")));
    QVERIFY(addSampleMetadata(file, QSize(16, 8), {}).isEmpty());
    // An empty size must remove both dimension tags while the rest, such as Make, is kept.
    const EmbeddedMetadata metadata = readPhotoMetadata(file, QSize());
    const Exiv2::ExifData exif = decodedExif(metadata.exif);
    QCOMPARE(exifText(exif, "Exif.Image.Make"), QString(sample::make));
    QVERIFY(exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) == exif.end());
    QVERIFY(exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")) == exif.end());
}

void TestPhotoMetadata::fileWithoutMetadataGivesEmptyResult()
{
    for (const char *format : {"PNG", "JPEG"}) {
        const QString file = path(QString("plain.") + format);
        QVERIFY(writeBytes(file, encoded(gradient(QSize(16, 8)), format)));
        // The warning is filled in beforehand, so the check below shows that a clean read clears
        // it.
        QString warning = "not touched";
        const EmbeddedMetadata metadata = readPhotoMetadata(file, QSize(16, 8), &warning);
        QVERIFY2(metadata.isEmpty(), format);
        // 0 is expected when there is no EXIF at all, unlike the 1 expected when EXIF has no
        // orientation tag.
        QCOMPARE(metadata.orientation, 0);
        QCOMPARE(warning, QString());
    }
}

void TestPhotoMetadata::orientationWithoutTagOrInvalid()
{
    const QByteArray jpeg = encoded(gradient(QSize(16, 8)), "JPEG");
    {
        QByteArray tiff("II\x2a\x00\x08\x00\x00\x00", 8);
        put16(tiff, 1);
        // An ASCII count of 4 fits in the 4-byte value field itself. Low byte first, it holds
        // "AAA" and a NUL.
        putEntry(tiff, 0x010f, 2, 4, 0x00414141); // Make "AAA"
        put32(tiff, 0);
        const QString file = path("no-orientation.jpg");
        QVERIFY(writeBytes(file, jpegWithSegments(jpeg, {{0xe1, exifSegment(tiff)}})));
        const EmbeddedMetadata metadata = readPhotoMetadata(file, QSize(16, 8));
        // The result reports 1, yet the block handed on has no orientation tag, so exifOrientation
        // reads 0 from it.
        QCOMPARE(metadata.orientation, 1);
        QCOMPARE(exifText(decodedExif(metadata.exif), "Exif.Image.Make"), QString("AAA"));
        QCOMPARE(exifOrientation(metadata.exif), 0);
    }
    // Each value lies outside 1 to 8. The tag is expected to be dropped and orientation 1
    // reported, while Make survives.
    for (quint32 invalid : {0u, 9u, 0xffffu}) {
        QByteArray tiff("II\x2a\x00\x08\x00\x00\x00", 8);
        put16(tiff, 2);
        putEntry(tiff, 0x010f, 2, 4, 0x00414141);
        putEntry(tiff, 0x0112, 3, 1, invalid);
        put32(tiff, 0);
        const QString file = path("invalid-orientation.jpg");
        QVERIFY(writeBytes(file, jpegWithSegments(jpeg, {{0xe1, exifSegment(tiff)}})));
        const EmbeddedMetadata metadata = readPhotoMetadata(file, QSize(16, 8));
        QCOMPARE(metadata.orientation, 1);
        const Exiv2::ExifData exif = decodedExif(metadata.exif);
        QVERIFY(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) == exif.end());
        QCOMPARE(exifText(exif, "Exif.Image.Make"), QString("AAA"));
    }
}

void TestPhotoMetadata::makerNoteSurvives()
{
    // A Canon maker note made by exiv2 from Make "Canon" and a Canon tag.
    const QString file = path("canon.jpg");
    QVERIFY(writeBytes(file, encoded(gradient(QSize(16, 8)), "JPEG")));
    {
        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(QFile::encodeName(file).toStdString(), false).release());
        image->readMetadata();
        image->exifData()["Exif.Image.Make"] = std::string("Canon");
        image->exifData()["Exif.Image.Model"] = std::string("Canon EOS 5D");
        image->exifData()["Exif.Canon.OwnerName"] = std::string("Jane Doe");
        image->exifData()["Exif.Canon.FirmwareVersion"] = std::string("Firmware 1.1.1");
        image->writeMetadata();
    }
    {
        // The fixture holds the maker note.
        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(QFile::encodeName(file).toStdString(), false).release());
        image->readMetadata();
        QCOMPARE(exifText(image->exifData(), "Exif.Canon.OwnerName"), QString("Jane Doe"));
    }
    const EmbeddedMetadata metadata = readPhotoMetadata(file, QSize(16, 8));
    const Exiv2::ExifData exif = decodedExif(metadata.exif);
    QVERIFY(exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")) != exif.end());
    QCOMPARE(exifText(exif, "Exif.Canon.OwnerName"), QString("Jane Doe"));
    QCOMPARE(exifText(exif, "Exif.Canon.FirmwareVersion"), QString("Firmware 1.1.1"));
}

void TestPhotoMetadata::largeProfileInTwoJpegChunks()
{
    const QByteArray profile = largeRgbProfile();
    // A segment length of at most 65535 counts its own 2 bytes plus the 14-byte ICC chunk header,
    // leaving 65519 bytes of profile. Anything larger needs two chunks.
    QVERIFY(profile.size() > 65519);
    const QByteArray jpeg = encoded(gradient(QSize(16, 8)), "JPEG");
    const QString file = path("large-profile.jpg");
    QVERIFY(writeBytes(file, jpegWithSegments(jpeg, iccSegments(profile, 65000))));
    QString warning;
    const EmbeddedMetadata metadata = readPhotoMetadata(file, QSize(16, 8), &warning);
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
    QCOMPARE(metadata.iccProfile.size(), profile.size());
    QVERIFY(metadata.iccProfile == profile);
}

void TestPhotoMetadata::damagedProfileIsDroppedAndTheRestKept()
{
    const QByteArray jpeg = encoded(gradient(QSize(16, 8)), "JPEG");
    const QByteArray good = srgbProfile();
    QByteArray tiff("II\x2a\x00\x08\x00\x00\x00", 8);
    put16(tiff, 1);
    putEntry(tiff, 0x0112, 3, 1, 8);
    put32(tiff, 0);

    QByteArray noSignature = good;
    // Bytes 36 to 39 are the ICC header's signature field.
    noSignature.replace(36, 4, "xxxx");
    QByteArray tooLong = good;
    tooLong[2] = char(tooLong[2] + 1); // claims 256 bytes more than there are
    const QByteArray tooShort = good.left(100);

    for (const QByteArray &broken : {noSignature, tooLong, tooShort}) {
        const QString file = path("broken-profile.jpg");
        // With 60000-byte chunks the broken profile fits in one chunk. The EXIF with orientation 8
        // sits beside it.
        QVERIFY(writeBytes(file, jpegWithSegments(jpeg, {{0xe1, exifSegment(tiff)}, iccSegments(broken, 60000)[0]})));
        QString warning;
        const EmbeddedMetadata metadata = readPhotoMetadata(file, QSize(16, 8), &warning);
        QVERIFY(metadata.iccProfile.isEmpty());
        // Only the profile is dropped: the orientation from the EXIF is still read, and a warning
        // is set.
        QCOMPARE(metadata.orientation, 8);
        QVERIFY(!warning.isEmpty());
    }

    // Padding after the profile is cut off.
    const QString file = path("padded-profile.jpg");
    // Eight zero bytes follow the profile. The expected result is the profile alone, cut to the
    // length its header gives.
    QVERIFY(writeBytes(file, jpegWithSegments(jpeg, iccSegments(good + QByteArray(8, '\0'), 60000))));
    QCOMPARE(readPhotoMetadata(file, QSize(16, 8)).iccProfile, good);
}

void TestPhotoMetadata::notAFile()
{
    QString warning;
    // A directory, a missing file and an empty path must each give an empty result and a warning.
    QVERIFY(readPhotoMetadata(m_dir->path(), QSize(1, 1), &warning).isEmpty());
    QVERIFY(!warning.isEmpty());
    warning.clear();
    QVERIFY(readPhotoMetadata(path("missing.jpg"), QSize(1, 1), &warning).isEmpty());
    QVERIFY(!warning.isEmpty());
    warning.clear();
    QVERIFY(readPhotoMetadata(QString(), QSize(1, 1), &warning).isEmpty());
    QVERIFY(!warning.isEmpty());
    // Names exiv2 would take for standard input or a download, were they given to it.
    QVERIFY(readPhotoMetadata("-", QSize(1, 1)).isEmpty());
    QVERIFY(readPhotoMetadata("http://127.0.0.1:9/photo.jpg", QSize(1, 1)).isEmpty());
}

void TestPhotoMetadata::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QRandomGenerator random(20240501);
    // An empty prefix and the starting bytes of JPEG, PNG, both TIFF byte orders, Photoshop and
    // WebP files. Each is followed by random bytes, four rows per prefix, 28 rows in all.
    for (const QByteArray &magic : {QByteArray(), QByteArray("\xff\xd8\xff\xe1", 4), QByteArray("\x89PNG\r\n\x1a\n"),
                                    QByteArray("II\x2a\x00", 4), QByteArray("MM\x00\x2a", 4), QByteArray("8BPS"),
                                    QByteArray("RIFF\x10\x00\x00\x00WEBPVP8X", 16)}) {
        for (int i = 0; i < 4; ++i) {
            QByteArray bytes = magic;
            // bounded's upper end is exclusive, so each row has 2 to 2999 random bytes.
            const int length = int(random.bounded(2, 3000));
            for (int b = 0; b < length; ++b)
                bytes.append(char(random.bounded(256)));
            QTest::addRow("random bytes after '%s' #%d", magic.toHex().constData(), i) << bytes;
        }
    }

    // Whole files with metadata, cut short at many places.
    QTemporaryDir dir;
    const QImage pixels = gradient(QSize(24, 16));
    const QByteArray profile = srgbProfile();
    struct Source
    {
        const char *name;
        QByteArray bytes;
    };
    QList<Source> sources;
    const QString jpegPath = dir.filePath("a.jpg");
    // Return values are not checked here. The size check on each source catches a fixture that
    // failed.
    writeBytes(jpegPath, encoded(pixels, "JPEG"));
    addSampleMetadata(jpegPath, pixels.size(), profile);
    sources.append({"jpeg", readBytes(jpegPath)});
    const QString pngPath = dir.filePath("a.png");
    writeBytes(pngPath, encoded(pixels, "PNG"));
    addSampleMetadata(pngPath, pixels.size(), profile);
    sources.append({"png", readBytes(pngPath)});
    const QString tiffPath = dir.filePath("a.tif");
    writeTiff(tiffPath, pixels, false);
    addSampleMetadata(tiffPath, pixels.size(), profile);
    sources.append({"tiff", readBytes(tiffPath)});
    const QString psdPath = dir.filePath("a.psd");
    writeBytes(psdPath, photoshopFile(pixels, profile));
    addSampleMetadata(psdPath, pixels.size(), {});
    sources.append({"psd", readBytes(psdPath)});
    for (const Source &source : sources) {
        QVERIFY(source.bytes.size() > 1000);
        // Steps of a fortieth of the size give about 40 cut lengths per source, with at least one
        // byte per step.
        const qsizetype step = std::max<qsizetype>(1, source.bytes.size() / 40);
        for (qsizetype length = 1; length < source.bytes.size(); length += step)
            QTest::addRow("%s cut at %lld", source.name, qlonglong(length)) << source.bytes.left(length);
        // And with bytes flipped here and there.
        for (int i = 0; i < 12; ++i) {
            QByteArray bytes = source.bytes;
            for (int flip = 0; flip < 8; ++flip)
                bytes[qsizetype(random.bounded(int(bytes.size())))] = char(random.bounded(256));
            QTest::addRow("%s with bytes changed #%d", source.name, i) << bytes;
        }
    }

    const QByteArray jpeg = encoded(pixels, "JPEG");
    QTest::newRow("jpeg, EXIF in circles") << jpegWithSegments(jpeg, {{0xe1, exifSegment(loopingExif())}});
    QTest::newRow("jpeg, EXIF cross-linked") << jpegWithSegments(jpeg, {{0xe1, exifSegment(crossLinkedExif())}});
    QTest::newRow("tiff, IFDs in circles") << loopingExif();
    QTest::newRow("tiff, IFDs cross-linked") << crossLinkedExif();
    QTest::newRow("jpeg, EXIF header only") << jpegWithSegments(jpeg, {{0xe1, exifSegment(QByteArray("II\x2a\x00", 4))}});
    // The second chunk of a two-chunk profile comes before the first.
    QTest::newRow("jpeg, ICC chunks out of order")
        << jpegWithSegments(jpeg, {iccSegments(largeRgbProfile(), 40000)[1], iccSegments(largeRgbProfile(), 40000)[0]});
    // Chunk 1 of 1 with no profile bytes after the header.
    QTest::newRow("jpeg, ICC chunk alone") << jpegWithSegments(jpeg, {{0xe2, QByteArray("ICC_PROFILE\0\x01\x01", 14)}});
    QTest::newRow("jpeg, ICC chunk numbered 0 of 0")
        << jpegWithSegments(jpeg, {{0xe2, QByteArray("ICC_PROFILE\0\x00\x00", 14) + profile}});
    QTest::newRow("jpeg, XMP not XML") << jpegWithSegments(
        jpeg, {{0xe1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta><rdf:RDF><<<", 52)}});
    // The resource claims a size far beyond what the segment holds.
    QTest::newRow("jpeg, IPTC resource lying about its size") << jpegWithSegments(
        jpeg, {{0xed, QByteArray("Photoshop 3.0\0" "8BIM\x04\x04\x00\x00\x7f\xff\xff\xff\x1c\x02\x74", 29)}});
}

void TestPhotoMetadata::hostileFiles()
{
    QFETCH(QByteArray, bytes);
    const QString file = path("hostile");
    QVERIFY(writeBytes(file, bytes));
    QElapsedTimer timer;
    timer.start();
    QString warning;
    const EmbeddedMetadata metadata = readPhotoMetadata(file, QSize(24, 16), &warning);
    QVERIFY2(timer.elapsed() < HostileFileMilliseconds, qPrintable(QString::number(timer.elapsed())));
    // 0 means no orientation and 1 to 8 are the valid values. Anything else would come from
    // damaged input passing through.
    QVERIFY(metadata.orientation >= 0 && metadata.orientation <= 8);
    // A profile, when present, must pass the same credibility check as any profile that is handed
    // on.
    QVERIFY(metadata.iccProfile.isEmpty() || isCredibleIccProfile(metadata.iccProfile));
    if (!metadata.exif.isEmpty()) {
        // What is handed on can be read again.
        QVERIFY(metadata.exif.startsWith("II") || metadata.exif.startsWith("MM"));
        // The result is not checked. What matters is that the block handed on can be parsed again
        // without crashing.
        exifOrientation(metadata.exif);
    }
    // The peak covers every row run so far, so one costly file fails the row in which it occurs or
    // any later row.
    QVERIFY2(peakKilobytes() < MemoryBoundKilobytes, qPrintable(QString::number(peakKilobytes())));
}

void TestPhotoMetadata::readsOnlyTheHeaders()
{
    // A large photo reads as fast as a small one: only the markers before the image data.
    QImage noise(3000, 2000, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        // Each RGB888 line is 3000 × 3 = 9000 bytes, which is 2250 words. Filling bytesPerLine / 4
        // words covers the whole line.
        for (qsizetype i = 0; i < noise.bytesPerLine() / 4; ++i)
            line[i] = random.generate();
    }
    const QString file = path("large.jpg");
    QVERIFY(writeBytes(file, encoded(noise, "JPEG")));
    QVERIFY(QFileInfo(file).size() > 4 * 1024 * 1024);
    QVERIFY(addSampleMetadata(file, noise.size(), srgbProfile()).isEmpty());
    const long peakBefore = peakKilobytes();
    QElapsedTimer timer;
    timer.start();
    constexpr int reads = 50;
    for (int i = 0; i < reads; ++i)
        QCOMPARE(readPhotoMetadata(file, noise.size()).orientation, sample::orientation);
    qDebug() << "one read takes" << double(timer.nsecsElapsed()) / reads / 1e6 << "ms";
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer holds freed memory back for a while, so this only counts without it.
    QVERIFY2(peakKilobytes() - peakBefore < 4 * 1024, qPrintable(QString::number(peakKilobytes() - peakBefore)));
#else
    Q_UNUSED(peakBefore);
#endif
}

QTEST_MAIN(TestPhotoMetadata)
#include "tst_PhotoMetadata.moc"
