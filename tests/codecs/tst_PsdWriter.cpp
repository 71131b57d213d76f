// PSD results: the file's layout, every sample of every channel through PackBits, the
// colours as ImageMagick reads them, the metadata as image resources, and the size limit.

#include "CodecFixtures.h"
#include "PsdWriter.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <exiv2/exiv2.hpp>

#include <map>

using namespace markwell;
using namespace markwell::test;

namespace {

// Runs writePsd through writtenBytes and hands back the bytes it produced. The reason is copied
// out only when the caller asks for it. The tests treat an empty result as a refused write and
// print the reason with it.
QByteArray psdOf(const RasterView &picture, const EmbeddedMetadata &metadata, QString *error = nullptr)
{
    // The reason is collected in a local string, so writtenBytes always has somewhere to write it,
    // even when the caller passes no error pointer.
    QString reason;
    const QByteArray bytes =
        writtenBytes([&](std::FILE *file, QString *why) { return writePsd(file, picture, metadata, why); }, &reason);
    if (error)
        *error = reason;
    return bytes;
}

// A reader of the file as the format lays it out, independent of the writer's code.
class PsdReader
{
public:
    // Keeps its own copy of the bytes and a cursor into them. Failure is sticky: once any read
    // runs short, failed() stays true, so a caller can make a chain of reads and check once at the
    // end.
    explicit PsdReader(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    bool failed() const { return m_failed; }
    qsizetype position() const { return m_at; }
    bool atEnd() const { return m_at >= m_bytes.size(); }

    // Returns the next size bytes and moves the cursor past them. A negative size, or one past the
    // end, sets the failure, returns nothing and leaves the cursor where it was. The bound is
    // checked as size > remaining rather than m_at + size > total, so a huge size cannot overflow.
    QByteArray take(qsizetype size)
    {
        if (size < 0 || size > m_bytes.size() - m_at) {
            m_failed = true;
            return {};
        }
        m_at += size;
        return m_bytes.mid(m_at - size, size);
    }

    // Reads size bytes as an unsigned big-endian number: the bytes 01 02 give 0x0102, which is
    // 258. A short read gives 0 and sets the failure. Sizes up to 4 fit in a quint32.
    quint32 big(int size)
    {
        const QByteArray bytes = take(size);
        quint32 value = 0;
        for (const char byte : bytes)
            value = (value << 8) | quint8(byte);
        return value;
    }

    // One PackBits-coded row of `size` bytes.
    QByteArray unpackRow(qsizetype packedSize, qsizetype size)
    {
        // The packed bytes are cut out into a nested reader first. A packet that claims more bytes
        // than packedSize then fails this row, instead of reading into the next one.
        PsdReader row(take(packedSize));
        QByteArray out;
        while (!row.failed() && row.position() < packedSize) {
            // The header is read as a signed byte. A header from 0 to 127 means header + 1 literal
            // bytes follow, so 2 gives three bytes. A header from -1 to -127 repeats the next byte
            // 1 - header times, so -3 gives four copies. A header of -128 is skipped.
            const auto header = qint8(row.big(1));
            if (header >= 0)
                out += row.take(header + 1);
            else if (header != -128)
                out += QByteArray(1 - header, char(row.big(1)));
        }
        // The row fails if its packets run short or unpack to any length other than size. The
        // failure is copied to the outer reader, so readPsd returns false.
        if (row.failed() || out.size() != size)
            m_failed = true;
        return out;
    }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
    bool m_failed = false;
};

// Holds the header fields and sections that readPsd found, kept as numbers and bytes rather than
// checked values, so each test can compare them itself.
struct PsdContents
{
    quint32 channels = 0;
    quint32 width = 0;
    quint32 height = 0;
    quint32 depth = 0;
    quint32 mode = 0;
    quint32 compression = 0;
    // Resource blocks keyed by id. A repeated id would keep only the last block's data.
    std::map<quint32, QByteArray> resources;
    std::vector<QByteArray> rows; // channel by channel, top row first
};

// Walks the sections in file order: the header, an empty colour mode section, the image resources,
// an empty layer and mask section, then the image data. It returns false on any mismatch. The data
// must end exactly at the end of the file, so trailing bytes also count as a failure.
bool readPsd(const QByteArray &bytes, PsdContents *psd)
{
    PsdReader reader(bytes);
    // Signature, version 1, and six reserved bytes that must be zero.
    if (reader.take(4) != "8BPS" || reader.big(2) != 1 || reader.take(6) != QByteArray(6, '\0'))
        return false;
    psd->channels = reader.big(2);
    // The header stores the height before the width.
    psd->height = reader.big(4);
    psd->width = reader.big(4);
    psd->depth = reader.big(2);
    psd->mode = reader.big(2);
    // The colour mode data section must have length zero.
    if (reader.big(4) != 0)
        return false;
    // The resource section gets its own reader, so a block that claims more bytes than the section
    // holds fails here and is not read from the image data.
    PsdReader resources(reader.take(reader.big(4)));
    while (!resources.failed() && !resources.atEnd()) {
        // Each block is '8BIM', a 2-byte id, and a name that must be empty. An empty name is
        // stored as a zero length byte padded to two bytes, so it is read here as one 2-byte zero.
        if (resources.take(4) != "8BIM")
            return false;
        const quint32 id = resources.big(2);
        if (resources.big(2) != 0)
            return false;
        const quint32 size = resources.big(4);
        psd->resources[id] = resources.take(size);
        // Data is padded to an even length: a 7-byte resource is followed by one pad byte, which
        // is skipped here.
        resources.take(size % 2);
    }
    // The layer and mask section must have length zero.
    if (resources.failed() || reader.big(4) != 0)
        return false;
    psd->compression = reader.big(2);
    // Rows are stored channel after channel. Example: 4 channels at 37×23 give 92 rows, and at 16
    // bits each row is 37 × 2 = 74 bytes.
    const std::size_t rowCount = std::size_t(psd->channels) * psd->height;
    const qsizetype rowBytes = qsizetype(psd->width) * (psd->depth / 8);
    // Compression 0: the raw rows follow one after another.
    if (psd->compression == 0) {
        for (std::size_t row = 0; row < rowCount; ++row)
            psd->rows.push_back(reader.take(rowBytes));
        return !reader.failed() && reader.position() == bytes.size();
    }
    // PackBits: first the packed length of every row, 2 bytes each and in the same channel-major
    // order, then the packed rows themselves.
    std::vector<quint32> lengths(rowCount);
    for (quint32 &length : lengths)
        length = reader.big(2);
    for (const quint32 length : lengths)
        psd->rows.push_back(reader.unpackRow(length, rowBytes));
    return !reader.failed() && reader.position() == bytes.size();
}

// Channels are stored one after another, so the row index is channel × height + y. Example:
// channel 2, y 5, in a picture 23 rows high is row 51. 16-bit samples are read high byte first.
int storedSample(const PsdContents &psd, int x, int y, int channel)
{
    const QByteArray &row = psd.rows[std::size_t(channel) * psd.height + std::size_t(y)];
    if (psd.depth == 8)
        return quint8(row[x]);
    return (quint8(row[x * 2]) << 8) | quint8(row[x * 2 + 1]);
}

} // namespace

// Writes pictures to PSD and checks the results against an independent reader, ImageMagick and
// exiv2, plus the size limit.
class TestPsdWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everySample_data();
    void everySample();
    void colourAsImageMagickReadsIt_data();
    void colourAsImageMagickReadsIt();
    void metadataAsResources();
    void flatPictureIsSmall();
    void sizeLimit_data();
    void sizeLimit();

private:
    // Holds the PSD and PNG files of the colour test. QTemporaryDir removes the folder with the
    // test object.
    QTemporaryDir m_folder;
};

// If the folder cannot be made, the whole run fails here rather than in each colour case.
void TestPsdWriter::initTestCase()
{
    QVERIFY(m_folder.isValid());
}

// Odd sizes such as 37×23, so no row length lines up with a packet boundary.
void TestPsdWriter::everySample_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    for (const int bits : {8, 16}) {
        QTest::addRow("grey, %d bits", bits) << 37 << 23 << 1 << bits;
        QTest::addRow("grey and alpha, %d bits", bits) << 37 << 23 << 2 << bits;
        QTest::addRow("rgb, %d bits", bits) << 37 << 23 << 3 << bits;
        QTest::addRow("rgba, %d bits", bits) << 37 << 23 << 4 << bits;
        // Runs and literals longer than one packet holds.
        QTest::addRow("wide rgba, %d bits", bits) << 301 << 7 << 4 << bits;
    }
    // The widest row there can be, all literals, still fits its 16-bit length.
    QTest::addRow("widest row, 16 bits") << maxPsdSide << 2 << 4 << 16;
}

// Writes each layout with full metadata, reads it back with readPsd, then checks the header, every
// stored sample against the source, and that none of foreignNames appears anywhere in the bytes.
void TestPsdWriter::everySample()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, channels);
    QFETCH(int, bits);
    const TestPicture picture(width, height, channels, bits);
    QString error;
    const QByteArray bytes = psdOf(picture.view(), fullMetadata(channels), &error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));

    PsdContents psd;
    QVERIFY(readPsd(bytes, &psd));
    QCOMPARE(psd.channels, quint32(channels));
    QCOMPARE(psd.width, quint32(width));
    QCOMPARE(psd.height, quint32(height));
    QCOMPARE(psd.depth, quint32(bits));
    // PSD mode 1 is greyscale and 3 is RGB. Alpha is counted in channels, so 2 channels is still
    // grey and 4 is still RGB.
    QCOMPARE(psd.mode, channels < 3 ? 1u : 3u);
    // Packed at 8 bits; raw at 16, where the common readers take no other.
    QCOMPARE(psd.compression, bits == 8 ? 1u : 0u);
    // The first sample that differs stops the test and reports its position and both values.
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (storedSample(psd, x, y, c) != picture.sample(x, y, c))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4 instead of %5")
                                         .arg(x)
                                         .arg(y)
                                         .arg(c)
                                         .arg(storedSample(psd, x, y, c))
                                         .arg(picture.sample(x, y, c))));
            }
        }
    }
    for (const QString &name : foreignNames())
        QVERIFY2(!bytes.contains(name.toLatin1()), qPrintable(name));
}

void TestPsdWriter::colourAsImageMagickReadsIt_data()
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

// A file without layers keeps its alpha as an extra channel, which ImageMagick does not
// show; the colours it shows have to be the picture's.
void TestPsdWriter::colourAsImageMagickReadsIt()
{
    QFETCH(int, channels);
    QFETCH(int, bits);
    // The test is skipped, not failed, when convert is not on the path.
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        QSKIP("ImageMagick's convert is not installed");
    const TestPicture picture(37, 23, channels, bits);
    // The data tag names the files, so each row of data writes its own pair in the shared folder.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString psd =
        savedFile(m_folder.path(), tag + QStringLiteral(".psd"), psdOf(picture.view(), fullMetadata(channels)));
    QVERIFY(!psd.isEmpty());
    const QString png = m_folder.filePath(tag + QStringLiteral(".png"));

    QProcess process;
    // -depth 16 and PNG64 ask for 16 bits per channel with alpha, so 8-bit and 16-bit sources are
    // both compared on the rgba64 scale.
    process.start(convert, {psd, QStringLiteral("-depth"), QStringLiteral("16"), QStringLiteral("PNG64:") + png});
    // Waits at most 30 seconds for convert.
    QVERIFY(process.waitForFinished(30000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QImage image(png);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(37, 23));
    // After this conversion each pixel is four quint16 values in its scan line, which is what the
    // indexing x * 4 + c assumes.
    image.convertTo(QImage::Format_RGBA64);
    for (int y = 0; y < picture.height(); ++y) {
        const auto *row = reinterpret_cast<const quint16 *>(image.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            quint16 expected[4];
            picture.rgba64(x, y, expected);
            // Only the three colour channels are compared; alpha is left out, as the comment above
            // the test explains.
            for (int c = 0; c < 3; ++c) {
                if (row[x * 4 + c] != expected[c])
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4 instead of %5")
                                         .arg(x)
                                         .arg(y)
                                         .arg(c)
                                         .arg(row[x * 4 + c])
                                         .arg(expected[c])));
            }
        }
    }
}

// Checks that the four metadata blocks become resources 1039 (ICC profile), 1028 (IPTC), 1060
// (XMP) and 1058 (EXIF) with their bytes unchanged. It then checks that exiv2 finds the caption,
// the orientation and the title in them, and that empty metadata writes no resources at all.
void TestPsdWriter::metadataAsResources()
{
    const TestPicture picture(37, 23, 3, 8);
    EmbeddedMetadata metadata = fullMetadata(3);
    // An odd length shows the padding to even.
    QVERIFY(metadata.iptc.size() % 2 != 0);
    const QByteArray bytes = psdOf(picture.view(), metadata);
    PsdContents psd;
    QVERIFY(readPsd(bytes, &psd));
    // Exactly four blocks, so nothing else is written as a resource.
    QCOMPARE(psd.resources.size(), std::size_t(4));
    QCOMPARE(psd.resources[1039], metadata.iccProfile);
    QCOMPARE(psd.resources[1028], metadata.iptc);
    QCOMPARE(psd.resources[1060], metadata.xmp);
    QCOMPARE(psd.resources[1058], metadata.exif);

    // exiv2 opens the file from memory, as a second reader independent of readPsd.
    auto image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
    image->readMetadata();
    const auto caption = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
    QVERIFY(caption != image->iptcData().end());
    QCOMPARE(QByteArray::fromStdString(caption->toString()), iptcCaption());
    const auto orientation = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    QVERIFY(orientation != image->exifData().end());
    // 6 is the orientation that fullMetadata puts in its EXIF.
    QCOMPARE(orientation->toLong(), 6L);
    const auto title = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.title"));
    // For the title, only its presence is checked.
    QVERIFY(title != image->xmpData().end());

    PsdContents plain;
    // With empty metadata the resource section is empty, but readPsd still has to accept its zero
    // length.
    QVERIFY(readPsd(psdOf(picture.view(), EmbeddedMetadata()), &plain));
    QVERIFY(plain.resources.empty());
}

// Uncompressed, the same picture takes 90 kB.
void TestPsdWriter::flatPictureIsSmall()
{
    std::vector<std::uint8_t> pixels(200 * 150 * 3, 0x80);
    // The source rows are 600 bytes apart, which is 200 × 3 bytes. Each row is one repeated byte,
    // so it packs to a few bytes. 450 rows, each with its 2-byte length, stay far below the 90000
    // raw bytes.
    const QByteArray bytes = psdOf({200, 150, 3, 8, pixels.data(), 600}, EmbeddedMetadata());
    QVERIFY(!bytes.isEmpty());
    QVERIFY2(bytes.size() < 4096, qPrintable(QString::number(bytes.size())));
}

// A side of exactly maxPsdSide is written; one more in either direction is refused.
void TestPsdWriter::sizeLimit_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("written");
    QTest::addRow("widest") << maxPsdSide << 1 << true;
    QTest::addRow("tallest") << 1 << maxPsdSide << true;
    QTest::addRow("too wide") << maxPsdSide + 1 << 1 << false;
    QTest::addRow("too tall") << 1 << maxPsdSide + 1 << false;
}

void TestPsdWriter::sizeLimit()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, written);
    // Grey at 8 bits, one byte per pixel, so a row's stride is simply its width.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height, 7);
    QString error;
    const QByteArray bytes =
        psdOf({width, height, 1, 8, pixels.data(), std::size_t(width)}, EmbeddedMetadata(), &error);
    QCOMPARE(!bytes.isEmpty(), written);
    // The refusal has to give the limit's number in its reason.
    if (!written)
        QVERIFY2(error.contains(QString::number(maxPsdSide)), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestPsdWriter)
#include "tst_PsdWriter.moc"
