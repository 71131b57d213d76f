// TIFF results: every sample at the source's depth, compact Deflate strips, the metadata in
// its tags, no Software tag, and a file exiv2 can add EXIF to afterwards.

#include "CodecFixtures.h"
#include "TiffWriter.h"

#include <QTemporaryDir>
#include <QTest>

#include <exiv2/exiv2.hpp>
#include <tiffio.h>

#include <algorithm>
#include <cstring>

using namespace markwell;
using namespace markwell::test;

namespace {

// Writes the picture with writeTiff. On failure it logs the reason and returns the empty bytes, so
// the caller's check fails with the reason already in the log.
QByteArray tiffOf(const TestPicture &picture, const EmbeddedMetadata &metadata)
{
    QString error;
    const QByteArray bytes = writtenBytes(
        [&](std::FILE *file, QString *reason) { return writeTiff(file, picture.view(), metadata, reason); }, &error);
    if (bytes.isEmpty())
        qWarning() << "writeTiff failed:" << error;
    return bytes;
}

// A tag's bytes, however many bytes this libtiff counts to one of its values.
QByteArray tagBytes(TIFF *tiff, ttag_t tag)
{
    // A value's width comes from the field's data type; a tag libtiff does not know counts 1 byte
    // per value. The byte length is count × width, so a LONG field with count 3 gives 12 bytes. A
    // missing tag, or one without data, gives an empty result.
    const TIFFField *field = TIFFFieldWithTag(tiff, tag);
    const int wordSize = field ? TIFFDataWidth(TIFFFieldDataType(field)) : 1;
    std::uint32_t count = 0;
    const void *data = nullptr;
    if (!TIFFGetField(tiff, tag, &count, &data) || !data)
        return {};
    return QByteArray(static_cast<const char *>(data), qsizetype(count) * wordSize);
}

// Compares every sample the file holds with the picture's, reading rows with libtiff.
bool samplesMatch(TIFF *tiff, const TestPicture &picture)
{
    // The scan line libtiff reports must be exactly the picture's packed row, or the layout is
    // wrong and no sample is compared.
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tiff)));
    if (row.size() != std::size_t(picture.width()) * picture.channels() * (picture.bitsPerSample() / 8))
        return false;
    for (int y = 0; y < picture.height(); ++y) {
        // Rows are read from the top down, one scan line at a time.
        if (TIFFReadScanline(tiff, row.data(), std::uint32_t(y)) < 0)
            return false;
        for (int x = 0; x < picture.width(); ++x) {
            for (int c = 0; c < picture.channels(); ++c) {
                const std::size_t index = std::size_t(x) * picture.channels() + c;
                int value = row[index];
                if (picture.bitsPerSample() == 16) {
                    std::uint16_t wide = 0;
                    // libtiff returns decoded 16-bit samples in host order, so they are copied out
                    // as they are, with no byte swapping.
                    std::memcpy(&wide, row.data() + index * 2, 2);
                    value = wide;
                }
                // The first mismatch is logged with its position and ends the comparison.
                if (value != picture.sample(x, y, c)) {
                    qWarning("pixel %d,%d channel %d: %d instead of %d", x, y, c, value, picture.sample(x, y, c));
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace

// Writes pictures to TIFF and checks them with libtiff and exiv2: samples, tags, strip sizes, a
// refused stream, and EXIF added afterwards.
class TestTiffWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void samplesAndTags_data();
    void samplesAndTags();
    void flatPictureIsSmall();
    void manyStrips_data();
    void manyStrips();
    void refusedBetweenStrips();
    void noMetadataNoTags();
    void exiv2AddsExifAfterwards();

private:
    // Holds the saved files; each test names its own file.
    QTemporaryDir m_folder;
};

void TestTiffWriter::initTestCase()
{
    QVERIFY(m_folder.isValid());
}

void TestTiffWriter::samplesAndTags_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    for (const int bits : {8, 16}) {
        QTest::addRow("grey, %d bits", bits) << 1 << bits;
        QTest::addRow("grey and alpha, %d bits", bits) << 2 << bits;
        QTest::addRow("rgb, %d bits", bits) << 3 << bits;
        QTest::addRow("rgba, %d bits", bits) << 4 << bits;
    }
}

// For each layout, checks that no foreign name is in the bytes, then checks the format tags, the
// extra sample, every sample, the metadata tags, and that there is no Software tag.
void TestTiffWriter::samplesAndTags()
{
    QFETCH(int, channels);
    QFETCH(int, bits);
    const TestPicture picture(37, 23, channels, bits);
    const EmbeddedMetadata metadata = fullMetadata(channels);
    const QByteArray bytes = tiffOf(picture, metadata);
    QVERIFY(!bytes.isEmpty());
    for (const QString &name : foreignNames())
        QVERIFY2(!bytes.contains(name.toLatin1()), qPrintable(name));

    const QString path = savedFile(m_folder.path(), QString::fromLatin1(QTest::currentDataTag()) + ".tif", bytes);
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    QVERIFY(tiff);
    auto closeTiff = qScopeGuard([tiff] { TIFFClose(tiff); });

    std::uint16_t value = 0;
    QVERIFY(TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &value) && value == bits);
    QVERIFY(TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &value) && value == channels);
    QVERIFY(TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &value));
    QCOMPARE(value, channels < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    QVERIFY(TIFFGetField(tiff, TIFFTAG_COMPRESSION, &value) && value == COMPRESSION_ADOBE_DEFLATE);
    QVERIFY(TIFFGetField(tiff, TIFFTAG_PREDICTOR, &value) && value == PREDICTOR_HORIZONTAL);
    QVERIFY(TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &value) && value == PLANARCONFIG_CONTIG);
    std::uint16_t extraCount = 0;
    const std::uint16_t *extra = nullptr;
    QVERIFY(TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra));
    // Even channel counts (grey and alpha, rgba) carry one extra sample, marked as unassociated
    // alpha; odd counts carry none.
    QCOMPARE(extraCount, channels % 2 == 0 ? 1 : 0);
    if (extraCount == 1)
        QCOMPARE(extra[0], std::uint16_t(EXTRASAMPLE_UNASSALPHA));
    QVERIFY(samplesMatch(tiff, picture));

    // The EXIF orientation of fullMetadata, 6, is written as the TIFF tag.
    QVERIFY(TIFFGetField(tiff, TIFFTAG_ORIENTATION, &value) && value == 6);
    QCOMPARE(tagBytes(tiff, TIFFTAG_ICCPROFILE), metadata.iccProfile);
    QCOMPARE(tagBytes(tiff, TIFFTAG_XMLPACKET), metadata.xmp);
    const QByteArray iptc = tagBytes(tiff, TIFFTAG_RICHTIFFIPTC);
    // The IPTC tag holds the metadata's bytes followed by zero bytes up to a multiple of 4. For
    // example, 37 bytes of IPTC become 40: the 37 bytes, then three zeros.
    QCOMPARE(iptc.size() % 4, 0);
    QCOMPARE(iptc.left(metadata.iptc.size()), metadata.iptc);
    QVERIFY(iptc.mid(metadata.iptc.size()).count('\0') == iptc.size() - metadata.iptc.size());
    const char *software = nullptr;
    // TIFFGetField fails when the tag is absent.
    QVERIFY(!TIFFGetField(tiff, TIFFTAG_SOFTWARE, &software));
}

// A flat picture compresses to almost nothing in 256 kB Deflate strips; one row to a
// strip, uncompressed or LZW over unpredicted samples would be many times larger.
void TestTiffWriter::flatPictureIsSmall()
{
    std::vector<std::uint8_t> pixels(200 * 1000 * 3, 0x80);
    const RasterView flat{200, 1000, 3, 8, pixels.data(), 600};
    QString error;
    const QByteArray bytes = writtenBytes(
        [&](std::FILE *file, QString *reason) { return writeTiff(file, flat, EmbeddedMetadata(), reason); }, &error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));
    QVERIFY2(bytes.size() < 4096, qPrintable(QString::number(bytes.size())));

    TIFF *tiff = TIFFOpen(savedFile(m_folder.path(), "flat.tif", bytes).toLocal8Bit().constData(), "r");
    QVERIFY(tiff);
    auto closeTiff = qScopeGuard([tiff] { TIFFClose(tiff); });
    std::uint32_t rowsPerStrip = 0;
    QVERIFY(TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip));
    // 262144 / 600 gives 436 rows per strip, so 1000 rows make strips of 436, 436 and 128 rows:
    // three strips.
    QCOMPARE(rowsPerStrip, 262144u / 600u);
    QCOMPARE(TIFFNumberOfStrips(tiff), 3u);
}

// Pictures of many strips, the last one short, rows of odd lengths and one row wider than
// a strip: libtiff reads back every sample, and the strips are the size they claim.
void TestTiffWriter::manyStrips_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addRow("grey, 8 bits") << 999 << 1000 << 1 << 8;
    QTest::addRow("rgb, 8 bits") << 1001 << 700 << 3 << 8;
    QTest::addRow("rgba, 8 bits") << 1001 << 300 << 4 << 8;
    QTest::addRow("grey and alpha, 16 bits") << 2049 << 100 << 2 << 16;
    QTest::addRow("rgb, 16 bits") << 1001 << 200 << 3 << 16;
    // 40001 × 4 × 2 = 320008 bytes per row, more than 262144, so each strip holds one row.
    QTest::addRow("rgba, 16 bits, rows wider than a strip") << 40001 << 3 << 4 << 16;
}

void TestTiffWriter::manyStrips()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, channels);
    QFETCH(int, bits);
    const TestPicture picture(width, height, channels, bits);
    const EmbeddedMetadata metadata = fullMetadata(channels);
    const QString path =
        savedFile(m_folder.path(), QString::fromLatin1(QTest::currentDataTag()) + ".tif", tiffOf(picture, metadata));
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    QVERIFY(tiff);
    auto closeTiff = qScopeGuard([tiff] { TIFFClose(tiff); });

    // Rows per strip are 256 kB divided by the row size, and at least 1. Example: grey at 999
    // bytes gives 262 rows per strip, so 1000 rows make four strips, the last with 214 rows.
    const std::uint32_t rowBytes = std::uint32_t(width * channels * bits / 8);
    const std::uint32_t expectedRows = std::max(1u, 262144u / rowBytes);
    std::uint32_t rowsPerStrip = 0;
    QVERIFY(TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip));
    QCOMPARE(rowsPerStrip, expectedRows);
    // Makes sure each row of data really has a short last strip, unless there is one row to a
    // strip.
    QVERIFY(height % rowsPerStrip != 0 || rowsPerStrip == 1);
    // The strip count is the height divided by rows per strip, rounded up.
    QCOMPARE(TIFFNumberOfStrips(tiff), (std::uint32_t(height) + rowsPerStrip - 1) / rowsPerStrip);
    std::uint16_t value = 0;
    QVERIFY(TIFFGetField(tiff, TIFFTAG_COMPRESSION, &value) && value == COMPRESSION_ADOBE_DEFLATE);
    QVERIFY(TIFFGetField(tiff, TIFFTAG_PREDICTOR, &value) && value == PREDICTOR_HORIZONTAL);
    QVERIFY(TIFFGetField(tiff, TIFFTAG_ORIENTATION, &value) && value == 6);
    QCOMPARE(tagBytes(tiff, TIFFTAG_ICCPROFILE), metadata.iccProfile);
    QVERIFY(samplesMatch(tiff, picture));

    // Each strip on its own, as a reader that seeks to one would take it.
    const std::uint32_t last = TIFFNumberOfStrips(tiff) - 1;
    std::vector<std::uint8_t> strip(std::size_t(rowsPerStrip) * rowBytes);
    // The last strip decodes to its own rows only. In the grey case that is 214 × 999 bytes, not a
    // full strip.
    QCOMPARE(TIFFReadEncodedStrip(tiff, last, strip.data(), tmsize_t(strip.size())),
             tmsize_t((std::uint32_t(height) - last * rowsPerStrip) * rowBytes));
}

// A stream that refuses bytes after some strips went in: the writer stops with the reason
// instead of waiting on strips that will never be written.
void TestTiffWriter::refusedBetweenStrips()
{
    const TestPicture picture(1001, 700, 3, 8);
    const QByteArray whole = tiffOf(picture, EmbeddedMetadata());
    QVERIFY(!whole.isEmpty());
    for (const int percent : {10, 50, 90}) {
        // The stream has room for only 10, 50 or 90 percent of the full file, so the writes fail
        // somewhere between strips.
        std::vector<char> buffer(std::size_t(whole.size() * percent / 100));
        std::FILE *file = fmemopen(buffer.data(), buffer.size(), "w+b");
        QVERIFY(file);
        auto closeFile = qScopeGuard([file] { std::fclose(file); });
        QString error;
        // The writer has to return false and give a reason, whichever strip the stream refused.
        QVERIFY(!writeTiff(file, picture.view(), EmbeddedMetadata(), &error));
        QVERIFY2(!error.isEmpty(), qPrintable(QString::number(percent)));
    }
}

// With empty metadata there is no ICC, XMP or IPTC tag, and the orientation is missing or left at
// top-left.
void TestTiffWriter::noMetadataNoTags()
{
    const TestPicture picture(37, 23, 3, 8);
    const QByteArray bytes = tiffOf(picture, EmbeddedMetadata());
    TIFF *tiff = TIFFOpen(savedFile(m_folder.path(), "plain.tif", bytes).toLocal8Bit().constData(), "r");
    QVERIFY(tiff);
    auto closeTiff = qScopeGuard([tiff] { TIFFClose(tiff); });
    QVERIFY(samplesMatch(tiff, picture));
    for (const ttag_t tag : {TIFFTAG_ICCPROFILE, TIFFTAG_XMLPACKET, TIFFTAG_RICHTIFFIPTC})
        QVERIFY2(tagBytes(tiff, tag).isEmpty(), qPrintable(QString::number(tag)));
    std::uint16_t orientation = 0;
    // TIFFGetFieldDefaulted can succeed with the default value, so top-left is accepted as well as
    // no value.
    QVERIFY(!TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation) || orientation == ORIENTATION_TOPLEFT);
}

// EXIF is added to the finished file by exiv2, which rewrites it: the pixels and the other
// metadata have to come through, and exiv2 has to read the IPTC where we put it.
void TestTiffWriter::exiv2AddsExifAfterwards()
{
    const TestPicture picture(37, 23, 4, 16);
    const EmbeddedMetadata metadata = fullMetadata(4);
    const QString path = savedFile(m_folder.path(), "exif.tif", tiffOf(picture, metadata));
    QVERIFY(!path.isEmpty());

    {
        // This block ends the exiv2 image before libtiff opens the same file again.
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        const auto caption = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
        QVERIFY(caption != image->iptcData().end());
        QCOMPARE(QByteArray::fromStdString(caption->toString()), iptcCaption());
        // Any EXIF value makes exiv2 rewrite the file with an EXIF directory.
        image->exifData()["Exif.Photo.DateTimeOriginal"] = "2023:05:06 07:08:09";
        image->writeMetadata();
    }

    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    QVERIFY(tiff);
    auto closeTiff = qScopeGuard([tiff] { TIFFClose(tiff); });
    // After the rewrite, the pixels and the ICC profile must still match.
    QVERIFY(samplesMatch(tiff, picture));
    QCOMPARE(tagBytes(tiff, TIFFTAG_ICCPROFILE), metadata.iccProfile);
    toff_t exifOffset = 0;
    // The EXIF directory pointer is the evidence that exiv2's EXIF ended up in the file.
    QVERIFY(TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exifOffset));
}

QTEST_GUILESS_MAIN(TestTiffWriter)
#include "tst_TiffWriter.moc"
