// embedMetadataInTiff: the EXIF of a photo added to a TIFF written the way the result
// writer does (libtiff, Deflate with a predictor, ICC profile, Orientation, XMP and IPTC
// tags), the pixels reading back the same, the file's own tags kept, and a rewrite that
// fails leaving nothing that looks whole.

#include "ExifInTiff.h"
#include "MetadataFixtures.h"
#include "PhotoMetadata.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <exiv2/exiv2.hpp>
#include <tiffio.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>

using namespace markwell;
using namespace markwell::test;

namespace {

// Upper bound on peak memory: 1024 × 1024 kilobytes, which is 1 GiB.
constexpr long MemoryBoundKilobytes = 1024 * 1024;

// Returns the peak resident size of this process so far, read from getrusage; Linux reports
// ru_maxrss in kilobytes. Because it is a peak over the whole run, it also covers the tests that
// ran earlier.
long peakKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The file's own XMP packet, written into the TIFF's XMLPACKET tag. The tests require it to come
// back byte for byte after embedding, so the source's XMP never replaces it.
const char *fileXmp = "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                      "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                      "   <dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">File rights</rdf:li></rdf:Alt></dc:rights>\n"
                      "  </rdf:Description>\n"
                      " </rdf:RDF>\n"
                      "</x:xmpmeta>\n"
                      "<?xpacket end=\"w\"?>";

// IPTC-IIM: record 2 version, then Copyright notice "File copyright".
QByteArray fileIptc()
{
    // Each IPTC-IIM dataset is a 0x1c marker, a record number, a dataset number, a two-byte
    // big-endian length and then the data.
    QByteArray records("\x1c\x02\x00\x00\x02\x00\x04", 7);
    const QByteArray copyright("File copyright");
    // The length is written as a zero byte followed by the size, which holds only while the text
    // is under 256 bytes (here it is 14).
    records.append("\x1c\x02\x74", 3).append(char(0)).append(char(copyright.size())).append(copyright);
    return records;
}

// Describes how writeResultTiff lays out the file; each test changes only the fields it needs.
struct ResultTiff
{
    // 40 × 28 is not a multiple of the 16-pixel tile, so a tiled file ends in partly filled tiles.
    QSize size{40, 28};
    int bits = 8;
    int channels = 3; // 1 grey, 3 RGB, 4 RGBA
    bool bigEndian = false;
    bool tiled = false;
    bool compressed = true;
    // The file's Orientation tag; a value of 0 writes no tag at all.
    int orientation = 6;
    const char *artist = nullptr; // an IFD0 tag of the file's own
    // Opens the file as BigTIFF, the case notATiff expects to be refused.
    bool bigTiff = false;
};

// Sample values that differ from pixel to pixel, in the file's sample size.
QByteArray samples(const ResultTiff &spec)
{
    QByteArray bytes;
    const int count = spec.size.width() * spec.size.height() * spec.channels;
    for (int i = 0; i < count; ++i) {
        // Multiplies the index by a fixed odd constant, wrapping modulo 2^32, then drops 7 bits.
        // For i = 1 that is 2654435761 >> 7 = 20737779, stored as 243 in 8 bits or 28403 in 16
        // bits.
        const quint32 value = quint32(i) * 2654435761u >> 7;
        if (spec.bits == 16) {
            const quint16 sample = quint16(value);
            // 16-bit samples go in host byte order, the order in which libtiff takes and returns
            // samples, so the comparison with decodedSamples holds for either file byte order.
            bytes.append(reinterpret_cast<const char *>(&sample), 2);
        } else {
            bytes.append(char(value));
        }
    }
    return bytes;
}

// A TIFF as the result writer makes one.
bool writeResultTiff(const QString &path, const ResultTiff &spec, const QByteArray &iccProfile)
{
    // In libtiff's open mode, "l" or "b" sets the byte order and "8" makes a BigTIFF.
    const char *mode = spec.bigTiff ? (spec.bigEndian ? "wb8" : "wl8") : (spec.bigEndian ? "wb" : "wl");
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), mode);
    if (tiff == nullptr)
        return false;
    const auto width = quint32(spec.size.width());
    const auto height = quint32(spec.size.height());
    // Bytes in one row of pixels: 40 RGB pixels at 8 bits take 120, and 40 RGBA pixels at 16 bits
    // take 320.
    const quint32 rowBytes = width * quint32(spec.channels * spec.bits / 8);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, quint16(spec.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, quint16(spec.channels));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, spec.channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (spec.compressed) {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    } else {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    }
    if (spec.channels == 4) {
        // Marks the fourth channel as unassociated alpha.
        quint16 extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, quint16(1), &extra);
    }
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (spec.orientation != 0)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, quint16(spec.orientation));
    if (spec.artist != nullptr)
        TIFFSetField(tiff, TIFFTAG_ARTIST, spec.artist);
    if (!iccProfile.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, quint32(iccProfile.size()), iccProfile.constData());
    TIFFSetField(tiff, TIFFTAG_XMLPACKET, quint32(std::strlen(fileXmp)), fileXmp);
    const QByteArray iptc = fileIptc();
    // Pads the IPTC bytes with zeros to whole 32-bit words, so 26 bytes become 7 words, or 28
    // bytes.
    std::vector<quint32> words((size_t(iptc.size()) + 3) / 4, 0);
    std::memcpy(words.data(), iptc.constData(), size_t(iptc.size()));
    const TIFFField *field = TIFFFieldWithTag(tiff, TIFFTAG_RICHTIFFIPTC);
    // libtiff may declare this tag either as LONG, counted in 4-byte words, or as a byte type
    // counted in bytes. The count follows whichever one the linked libtiff uses, giving 7 or 28
    // here.
    const bool countsWords = field && TIFFFieldDataType(field) == TIFF_LONG;
    TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, quint32(countsWords ? words.size() : words.size() * 4), words.data());

    const QByteArray pixels = samples(spec);
    bool ok = true;
    if (spec.tiled) {
        constexpr quint32 tile = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
        const quint32 pixelBytes = quint32(spec.channels * spec.bits / 8);
        // Holds one tile's worth of bytes. Tiles at the right and bottom edges keep zeros beyond
        // the image.
        std::vector<char> buffer(size_t(tile * tile * pixelBytes));
        for (quint32 y = 0; y < height && ok; y += tile) {
            for (quint32 x = 0; x < width && ok; x += tile) {
                std::fill(buffer.begin(), buffer.end(), 0);
                // Copies only the rows and columns that lie inside the image. For the tile at x =
                // 32 of a 40-pixel row, min(16, 8) = 8 pixels per row are copied.
                for (quint32 row = 0; row < tile && y + row < height; ++row)
                    std::memcpy(buffer.data() + row * tile * pixelBytes,
                                pixels.constData() + (y + row) * rowBytes + x * pixelBytes,
                                std::min(tile, width - x) * pixelBytes);
                ok = TIFFWriteTile(tiff, buffer.data(), x, y, 0, 0) >= 0;
            }
        }
    } else {
        // Five rows per strip, so 28 rows make six strips and the embedder has several strip
        // offsets to handle.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, quint32(5));
        // `ok` stops the loop at the first failed write, and TIFFClose still runs after it.
        for (quint32 y = 0; y < height && ok; ++y)
            ok = TIFFWriteScanline(tiff, const_cast<char *>(pixels.constData() + y * rowBytes), y, 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

// Everything libtiff decodes from the file: its samples, row by row.
QByteArray decodedSamples(const QString &path)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (tiff == nullptr)
        return {};
    QByteArray bytes;
    if (TIFFIsTiled(tiff)) {
        quint32 width = 0, height = 0, tileWidth = 0, tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileSize = TIFFTileSize(tiff);
        // Derives bytes per pixel from the tile size: a 16 × 16 RGB 8-bit tile of 768 bytes gives
        // 3.
        const tmsize_t pixelBytes = tileSize / tmsize_t(tileWidth * tileHeight);
        bytes.resize(qsizetype(width * height * quint32(pixelBytes)));
        std::vector<char> tile(static_cast<size_t>(tileSize));
        for (quint32 y = 0; y < height; y += tileHeight) {
            for (quint32 x = 0; x < width; x += tileWidth) {
                if (TIFFReadTile(tiff, tile.data(), x, y, 0, 0) < 0) {
                    TIFFClose(tiff);
                    return {};
                }
                // Copies only the part of each tile inside the image, so tile padding never enters
                // the result and it lines up with samples() row by row.
                for (quint32 row = 0; row < tileHeight && y + row < height; ++row)
                    std::memcpy(bytes.data() + ((y + row) * width + x) * quint32(pixelBytes),
                                tile.data() + row * tileWidth * quint32(pixelBytes),
                                std::min(tileWidth, width - x) * quint32(pixelBytes));
            }
        }
    } else {
        quint32 height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        // Any read failure returns an empty array, which no comparison with real samples accepts.
        std::vector<char> line(size_t(TIFFScanlineSize(tiff)));
        for (quint32 y = 0; y < height; ++y) {
            if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) {
                TIFFClose(tiff);
                return {};
            }
            bytes.append(line.data(), qsizetype(line.size()));
        }
    }
    TIFFClose(tiff);
    return bytes;
}

struct TiffTags
{
    QByteArray iccProfile;
    QByteArray xmp;
    int orientation = 0;
    float xResolution = 0;
    QByteArray artist;
    QByteArray dateTimeOriginal; // read by libtiff from the Exif IFD
    bool hasGps = false;
};

TiffTags tagsOf(const QString &path)
{
    TiffTags tags;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (tiff == nullptr)
        return tags;
    quint32 count = 0;
    void *data = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &count, &data))
        tags.iccProfile = QByteArray(static_cast<const char *>(data), qsizetype(count));
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &count, &data))
        tags.xmp = QByteArray(static_cast<const char *>(data), qsizetype(count));
    quint16 orientation = 0;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation))
        tags.orientation = orientation;
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &tags.xResolution);
    char *artist = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ARTIST, &artist) && artist != nullptr)
        tags.artist = artist;
    toff_t gpsOffset = 0;
    // GPS counts as present only when the GPS IFD pointer exists and is not zero.
    tags.hasGps = TIFFGetField(tiff, TIFFTAG_GPSIFD, &gpsOffset) && gpsOffset != 0;
    toff_t exifOffset = 0;
    // Reading the Exif IFD makes it libtiff's current directory, so this step comes after every
    // IFD0 field has been read.
    if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exifOffset) && TIFFReadEXIFDirectory(tiff, exifOffset)) {
        char *date = nullptr;
        if (TIFFGetField(tiff, EXIFTAG_DATETIMEORIGINAL, &date) && date != nullptr)
            tags.dateTimeOriginal = date;
    }
    TIFFClose(tiff);
    return tags;
}

Exiv2::ExifData exifOf(const QString &path)
{
    // Opens the file with exiv2, so the EXIF is checked by a second reader besides libtiff.
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString(), false).release());
    image->readMetadata();
    return image->exifData();
}

QString exifText(const Exiv2::ExifData &exif, const char *key)
{
    const auto datum = exif.findKey(Exiv2::ExifKey(key));
    // Returns an empty string when the key is absent, and trims the value before it is compared.
    return datum == exif.end() ? QString() : QString::fromStdString(datum->toString()).trimmed();
}

QString iptcCopyright(const QString &path)
{
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString(), false).release());
    image->readMetadata();
    const auto datum = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Copyright"));
    return datum == image->iptcData().end() ? QString() : QString::fromStdString(datum->toString());
}

} // namespace

class TestExifInTiff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void addsExifKeepingPixelsAndOwnTags_data();
    void addsExifKeepingPixelsAndOwnTags();
    void sourceStructureTagsNeverWin();
    void makerNoteComesAlong();
    void nothingToAddLeavesFileAlone();
    void notATiff();
    void failedRewriteLeavesNothingWhole();

private:
    // Builds a path inside the temporary directory that init() makes fresh for each test function.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    EmbeddedMetadata sourceMetadata(QSize storedSize);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExifInTiff::initTestCase()
{
    // libtiff would warn about the EXIF tags it does not know on stderr.
    TIFFSetWarningHandler(nullptr);
}

void TestExifInTiff::init()
{
    // Qt Test calls init() before every test function. Replacing the pointer deletes the previous
    // directory along with its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The metadata of a JPEG photo with the sample EXIF (Orientation 6, GPS, a thumbnail).
EmbeddedMetadata TestExifInTiff::sourceMetadata(QSize storedSize)
{
    const QString source = path("source.jpg");
    if (!writeBytes(source, encoded(gradient(QSize(24, 16)), "JPEG")))
        return {};
    // The sample EXIF is written for 24 × 16 pixels, but readPhotoMetadata gets `storedSize`, and
    // the checks expect the result's PixelX/YDimension to equal that stored size instead.
    if (!addSampleMetadata(source, QSize(24, 16), srgbProfile()).isEmpty())
        return {};
    return readPhotoMetadata(source, storedSize);
}

void TestExifInTiff::addsExifKeepingPixelsAndOwnTags_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<bool>("tiled");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<bool>("ownArtist");
    // Each row changes sample size, channel count, byte order, layout or compression. Only the
    // grey row gives the file an Artist of its own.
    QTest::newRow("RGB 8, Deflate") << 8 << 3 << false << false << true << false;
    QTest::newRow("RGBA 16, Deflate, big-endian") << 16 << 4 << true << false << true << false;
    QTest::newRow("grey 8, uncompressed, own Artist") << 8 << 1 << false << false << false << true;
    QTest::newRow("RGB 8, tiled") << 8 << 3 << false << true << true << false;
}

void TestExifInTiff::addsExifKeepingPixelsAndOwnTags()
{
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(bool, bigEndian);
    QFETCH(bool, tiled);
    QFETCH(bool, compressed);
    QFETCH(bool, ownArtist);
    ResultTiff spec;
    spec.bits = bits;
    spec.channels = channels;
    spec.bigEndian = bigEndian;
    spec.tiled = tiled;
    spec.compressed = compressed;
    spec.orientation = 3; // the file's own, not the source's 6
    spec.artist = ownArtist ? "File Artist" : nullptr;

    const EmbeddedMetadata metadata = sourceMetadata(spec.size);
    QVERIFY(!metadata.exif.isEmpty());
    // A grey file gets a grey profile, so the profile's colour space always matches the channels.
    const QByteArray profile = channels == 1 ? greyProfile() : adobeRgbProfile();
    const QString file = path("result.tif");
    QVERIFY(writeResultTiff(file, spec, profile));
    const QByteArray pixelsBefore = decodedSamples(file);
    // The file must decode to exactly samples() before embedding. Otherwise a later mismatch could
    // come from the writer rather than the embedder.
    QCOMPARE(pixelsBefore, samples(spec));
    const TiffTags before = tagsOf(file);
    QCOMPARE(before.xmp, QByteArray(fileXmp));

    std::FILE *stream = std::fopen(QFile::encodeName(file).constData(), "r+b");
    QVERIFY(stream != nullptr);
    // The embedder must not depend on where the stream stands, and afterwards the position must
    // sit at the end of the file.
    std::fseek(stream, 17, SEEK_SET); // anywhere
    QElapsedTimer timer;
    timer.start();
    QString error;
    const bool embedded = embedMetadataInTiff(stream, metadata, &error);
    const qint64 milliseconds = timer.elapsed();
    const long position = std::ftell(stream);
    std::fclose(stream);
    QVERIFY2(embedded, qPrintable(error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(position, long(QFileInfo(file).size()));
    // Allows five seconds for a 40 × 28 file.
    QVERIFY(milliseconds < 5000);

    // The pixels and the file's own parts are as they were.
    QCOMPARE(decodedSamples(file), pixelsBefore);
    const TiffTags after = tagsOf(file);
    QCOMPARE(after.iccProfile, profile);
    QCOMPARE(after.xmp, QByteArray(fileXmp));
    QCOMPARE(after.orientation, 3);
    QCOMPARE(after.xResolution, 300.0f);
    QCOMPARE(iptcCopyright(file), QString("File copyright"));
    // The file's own Artist wins when it has one. Otherwise the source's Artist is taken from the
    // EXIF.
    QCOMPARE(after.artist, QByteArray(ownArtist ? "File Artist" : sample::artist));

    // The EXIF of the source, as libtiff and exiv2 see it.
    QCOMPARE(after.dateTimeOriginal, QByteArray(sample::dateTimeOriginal));
    QVERIFY(after.hasGps);
    const Exiv2::ExifData exif = exifOf(file);
    QCOMPARE(exifText(exif, "Exif.Image.Make"), QString(sample::make));
    QCOMPARE(exifText(exif, "Exif.Image.Model"), QString(sample::model));
    QCOMPARE(exifText(exif, "Exif.GPSInfo.GPSLatitude"), QString(sample::gpsLatitude));
    QCOMPARE(exifText(exif, "Exif.Photo.PixelXDimension"), QString::number(spec.size.width()));
    QCOMPARE(exifText(exif, "Exif.Photo.PixelYDimension"), QString::number(spec.size.height()));
    // Orientation stays the file's 3, not the source's 6, in exiv2's view as well as libtiff's.
    QCOMPARE(exifText(exif, "Exif.Image.Orientation"), QString("3"));
    // The source carried a thumbnail, yet no EXIF datum of the result may belong to exiv2's
    // Thumbnail group.
    for (const Exiv2::Exifdatum &datum : exif)
        QVERIFY2(datum.groupName() != "Thumbnail", datum.key().c_str());
    // Nothing names the libraries that wrote it.
    const QByteArray written = readBytes(file).toLower();
    QVERIFY(!written.contains("exiv2") && !written.contains("libtiff"));
    // Memory must stay under the 1 GiB bound.
    QVERIFY(peakKilobytes() < MemoryBoundKilobytes);
}

void TestExifInTiff::sourceStructureTagsNeverWin()
{
    // An EXIF that claims another size, depth, compression and orientation, and carries a
    // profile, an XMP packet and IPTC of its own.
    Exiv2::ExifData source;
    // Structure tags that contradict the file: a different size, 16 bits, another compression, one
    // sample per pixel, planar layout 2 and Orientation 8.
    source["Exif.Image.ImageWidth"] = std::uint32_t(999);
    source["Exif.Image.ImageLength"] = std::uint32_t(5);
    source["Exif.Image.BitsPerSample"] = std::uint16_t(16);
    source["Exif.Image.Compression"] = std::uint16_t(7);
    source["Exif.Image.SamplesPerPixel"] = std::uint16_t(1);
    source["Exif.Image.PlanarConfiguration"] = std::uint16_t(2);
    source["Exif.Image.Orientation"] = std::uint16_t(8);
    source["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
    // Make is an ordinary tag that must come through, and it also serves as the marker checked in
    // the encoded block.
    source["Exif.Image.Make"] = std::string("Guard");
    source["Exif.Image.InterColorProfile"] = std::string("1 2 3 4");
    source["Exif.Image.XMLPacket"] = std::string("60 120 47 62");
    source["Exif.Photo.DateTimeOriginal"] = std::string(sample::dateTimeOriginal);
    Exiv2::Blob blob;
    // Encodes the tags as a little-endian block, which is handed to the embedder as metadata.exif.
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, source);
    EmbeddedMetadata metadata;
    metadata.exif = QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
    QVERIFY(metadata.exif.contains("Guard"));

    const ResultTiff spec;
    const QByteArray profile = srgbProfile();
    const QString file = path("result.tif");
    QVERIFY(writeResultTiff(file, spec, profile));
    std::FILE *stream = std::fopen(QFile::encodeName(file).constData(), "r+b");
    QVERIFY(stream != nullptr);
    QString error;
    const bool embedded = embedMetadataInTiff(stream, metadata, &error);
    std::fclose(stream);
    QVERIFY2(embedded, qPrintable(error));

    QCOMPARE(decodedSamples(file), samples(spec));
    const TiffTags tags = tagsOf(file);
    // Orientation, resolution, profile and XMP all remain the file's own.
    QCOMPARE(tags.orientation, spec.orientation);
    QCOMPARE(tags.xResolution, 300.0f);
    QCOMPARE(tags.iccProfile, profile);
    QCOMPARE(tags.xmp, QByteArray(fileXmp));
    QCOMPARE(tags.dateTimeOriginal, QByteArray(sample::dateTimeOriginal));
    const Exiv2::ExifData exif = exifOf(file);
    QCOMPARE(exifText(exif, "Exif.Image.Make"), QString("Guard"));
    QCOMPARE(exifText(exif, "Exif.Image.ImageWidth"), QString::number(spec.size.width()));
    // exiv2 reads the rewritten file's structure tags, and they describe the real pixels: three
    // 8-bit samples and Adobe Deflate, which libtiff numbers 8.
    QCOMPARE(exifText(exif, "Exif.Image.BitsPerSample"), QString("8 8 8"));
    QCOMPARE(exifText(exif, "Exif.Image.Compression"), QString("8"));
}

void TestExifInTiff::makerNoteComesAlong()
{
    const QString source = path("canon.jpg");
    QVERIFY(writeBytes(source, encoded(gradient(QSize(16, 8)), "JPEG")));
    {
        // The image lives in its own scope, so it is released after writeMetadata and before
        // readPhotoMetadata opens the file.
        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(QFile::encodeName(source).toStdString(), false).release());
        image->readMetadata();
        // Make and Model are set alongside the maker-note tag, so exiv2 stores that tag in a maker
        // note.
        image->exifData()["Exif.Image.Make"] = std::string("Canon");
        image->exifData()["Exif.Image.Model"] = std::string("Canon EOS 5D");
        image->exifData()["Exif.Canon.OwnerName"] = std::string("Jane Doe");
        image->writeMetadata();
    }
    const ResultTiff spec;
    const EmbeddedMetadata metadata = readPhotoMetadata(source, spec.size);
    const QString file = path("result.tif");
    QVERIFY(writeResultTiff(file, spec, {}));
    std::FILE *stream = std::fopen(QFile::encodeName(file).constData(), "r+b");
    QVERIFY(stream != nullptr);
    QString error;
    const bool embedded = embedMetadataInTiff(stream, metadata, &error);
    std::fclose(stream);
    QVERIFY2(embedded, qPrintable(error));
    // The maker-note tag must survive the embedding, with the pixels unchanged.
    QCOMPARE(exifText(exifOf(file), "Exif.Canon.OwnerName"), QString("Jane Doe"));
    QCOMPARE(decodedSamples(file), samples(spec));
}

void TestExifInTiff::nothingToAddLeavesFileAlone()
{
    const ResultTiff spec;
    const QString file = path("result.tif");
    QVERIFY(writeResultTiff(file, spec, srgbProfile()));
    // A byte snapshot of the file, compared after each attempt below.
    const QByteArray original = readBytes(file);

    EmbeddedMetadata metadata;
    // Orientation, profile and XMP are set, yet with no usable EXIF none of them is written
    // either.
    metadata.orientation = 6;
    metadata.iccProfile = srgbProfile();
    metadata.xmp = "<x/>";
    // The three EXIF blocks are an empty one, text that is no TIFF structure, and a 14-byte block
    // with no tags to add.
    for (const QByteArray &exif : {QByteArray(), QByteArray("garbage, not a TIFF structure"),
                                   QByteArray("II\x2a\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00", 14)}) {
        metadata.exif = exif;
        std::FILE *stream = std::fopen(QFile::encodeName(file).constData(), "r+b");
        QVERIFY(stream != nullptr);
        QString error;
        QVERIFY(embedMetadataInTiff(stream, metadata, &error));
        // All three calls succeed, but they return an error text exactly when EXIF was given and
        // could not be used.
        QCOMPARE(error.isEmpty(), exif.isEmpty());
        std::fclose(stream);
        // The file must stay byte for byte as it was.
        QCOMPARE(readBytes(file), original);
    }
}

void TestExifInTiff::notATiff()
{
    const EmbeddedMetadata metadata = sourceMetadata(QSize(24, 16));
    QVERIFY(!metadata.exif.isEmpty());
    const QByteArray png = encoded(gradient(QSize(24, 16)), "PNG");
    // A PNG, a TIFF header alone, an empty file and 5000 bytes of text: each must be refused with
    // an error text and left byte for byte as it was.
    for (const QByteArray &bytes : {png, QByteArray("II\x2a\x00", 4), QByteArray(), QByteArray(5000, 'x')}) {
        const QString file = path("not-a-tiff.tif");
        QVERIFY(writeBytes(file, bytes));
        std::FILE *stream = std::fopen(QFile::encodeName(file).constData(), "r+b");
        QVERIFY(stream != nullptr);
        QString error;
        QVERIFY(!embedMetadataInTiff(stream, metadata, &error));
        QVERIFY(!error.isEmpty());
        std::fclose(stream);
        QCOMPARE(readBytes(file), bytes);
    }
    QString error;
    // A null stream is refused too, with an error text.
    QVERIFY(!embedMetadataInTiff(nullptr, metadata, &error));
    QVERIFY(!error.isEmpty());

    // exiv2 0.27 does not know BigTIFF: the EXIF is not added, the file left as it is.
    ResultTiff spec;
    spec.bigTiff = true;
    const QString file = path("big.tif");
    QVERIFY(writeResultTiff(file, spec, {}));
    const QByteArray bytes = readBytes(file);
    // Bytes 2 and 3 hold the version number 43 that marks BigTIFF (little-endian here), which
    // confirms the writer really made one.
    QCOMPARE(bytes.mid(2, 2), QByteArray("\x2b\x00", 2));
    std::FILE *stream = std::fopen(QFile::encodeName(file).constData(), "r+b");
    QVERIFY(stream != nullptr);
    error.clear();
    QVERIFY(!embedMetadataInTiff(stream, metadata, &error));
    QVERIFY(!error.isEmpty());
    std::fclose(stream);
    QCOMPARE(readBytes(file), bytes);
    // The refused BigTIFF still decodes to its original samples.
    QCOMPARE(decodedSamples(file), samples(spec));
}

void TestExifInTiff::failedRewriteLeavesNothingWhole()
{
    const EmbeddedMetadata metadata = sourceMetadata(QSize(40, 28));
    const ResultTiff spec;
    const QString file = path("result.tif");
    QVERIFY(writeResultTiff(file, spec, {}));
    // Records the file size, which sets the growth limit below.
    const qint64 size = QFileInfo(file).size();

    // A stream that cannot be written.
    {
        // The file is opened read-only, so any write by the embedder fails.
        std::FILE *stream = std::fopen(QFile::encodeName(file).constData(), "rb");
        QVERIFY(stream != nullptr);
        QString error;
        QVERIFY(!embedMetadataInTiff(stream, metadata, &error));
        QVERIFY(!error.isEmpty());
        std::fclose(stream);
    }

    // A file that may not grow: the rewrite stops half way, and the file is cut to nothing.
    std::FILE *stream = std::fopen(QFile::encodeName(file).constData(), "r+b");
    QVERIFY(stream != nullptr);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
    rlimit limited = previous;
    // The file may grow only 16 bytes past its current size, less than the EXIF needs, so the
    // rewrite fails part way.
    limited.rlim_cur = rlim_t(size + 16);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QString error;
    const bool embedded = embedMetadataInTiff(stream, metadata, &error);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    std::fclose(stream);
    // After a failed rewrite the file must be cut to zero bytes, so no half-written file looks
    // like a whole TIFF.
    QVERIFY(!embedded);
    QVERIFY(!error.isEmpty());
    QCOMPARE(QFileInfo(file).size(), qint64(0));
}

QTEST_MAIN(TestExifInTiff)
#include "tst_ExifInTiff.moc"
