// PNG results: every sample at the source's depth, the metadata in its chunks ahead of the
// pixels, and nothing else added.

#include "CodecFixtures.h"
#include "PngWriter.h"

#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include <exiv2/exiv2.hpp>
#include <png.h>

#include <csetjmp>

using namespace markwell;
using namespace markwell::test;

namespace {

// One chunk's four-letter type and its data, without the length and CRC around them.
struct Chunk
{
    QByteArray type;
    QByteArray data;
};

// Walks the chunks after the 8-byte PNG signature. Each chunk is a 4-byte big-endian length, the
// type, the data and a 4-byte CRC, so the next one starts 12 + length bytes on; IHDR's 13 data
// bytes move the offset from 8 to 33. The CRC is not checked.
std::vector<Chunk> chunks(const QByteArray &png)
{
    std::vector<Chunk> found;
    qsizetype offset = 8;
    while (offset + 12 <= png.size()) {
        const quint32 length = (quint32(quint8(png[offset])) << 24) | (quint32(quint8(png[offset + 1])) << 16) |
                               (quint32(quint8(png[offset + 2])) << 8) | quint32(quint8(png[offset + 3]));
        // A length that runs past the end stops the walk, so a truncated file yields only the
        // chunks before the cut.
        if (length > quint32(png.size() - offset - 12))
            break;
        found.push_back({png.mid(offset + 4, 4), png.mid(offset + 8, length)});
        offset += 12 + length;
    }
    return found;
}

// What libpng reads back from the chunks the writer made.
struct PngMetadata
{
    QByteArray iccName;
    QByteArray iccProfile;
    QByteArray exif;
    QList<std::pair<QByteArray, int>> texts; // keyword and compression
    QByteArray xmp;
    QByteArray iptcText;
};

// The read position in a byte array, for libpng's custom read callback.
struct MemoryInput
{
    const QByteArray *bytes;
    qsizetype offset;
};

void readFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto *input = static_cast<MemoryInput *>(png_get_io_ptr(png));
    // png_error does not return; it jumps back to the setjmp in readInfo, so a short file makes
    // readInfo return false.
    if (qsizetype(length) > input->bytes->size() - input->offset)
        png_error(png, "read past the end");
    std::memcpy(data, input->bytes->constData() + input->offset, length);
    input->offset += qsizetype(length);
}

// setjmp sits in its own function, so a libpng error returns false here and readMetadata can still
// destroy the read structs. png_read_info stops at the first IDAT, so only metadata placed before
// the pixels is seen.
bool readInfo(png_structp png, png_infop info, MemoryInput *input)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, input, readFromMemory);
    png_read_info(png, info);
    return true;
}

PngMetadata readMetadata(const QByteArray &bytes)
{
    PngMetadata metadata;
    // Null error handlers keep libpng's defaults, which report errors by jumping to png_jmpbuf.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryInput input{&bytes, 0};
    if (readInfo(png, info, &input)) {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profileLength = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength)) {
            metadata.iccName = name;
            metadata.iccProfile = QByteArray(reinterpret_cast<const char *>(profile), qsizetype(profileLength));
        }
        png_bytep exif = nullptr;
        png_uint_32 exifLength = 0;
        if (png_get_eXIf_1(png, info, &exifLength, &exif))
            metadata.exif = QByteArray(reinterpret_cast<const char *>(exif), qsizetype(exifLength));
        png_textp texts = nullptr;
        const int count = png_get_text(png, info, &texts, nullptr);
        for (int i = 0; i < count; ++i) {
            metadata.texts.append({QByteArray(texts[i].key), texts[i].compression});
            // iTXt entries have a compression of PNG_ITXT_COMPRESSION_NONE or above and keep their
            // length in itxt_length; tEXt and zTXt entries use text_length.
            const bool international = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE;
            const QByteArray text(texts[i].text,
                                  qsizetype(international ? texts[i].itxt_length : texts[i].text_length));
            if (qstrcmp(texts[i].key, "XML:com.adobe.xmp") == 0)
                metadata.xmp = text;
            if (qstrcmp(texts[i].key, "Raw profile type iptc") == 0)
                metadata.iptcText = text;
        }
    }
    // The name, profile and text pointers belong to libpng, so everything needed was copied into
    // QByteArrays before this call frees them.
    png_destroy_read_struct(&png, &info, nullptr);
    return metadata;
}

// Writes the picture with writePng into memory; an empty result means failure, and the reason is
// logged so that a failing test shows it.
QByteArray pngOf(const TestPicture &picture, const EmbeddedMetadata &metadata, int level = defaultPngCompressionLevel)
{
    QString error;
    const QByteArray bytes = writtenBytes(
        [&](std::FILE *file, QString *reason) { return writePng(file, picture.view(), metadata, reason, level); },
        &error);
    if (bytes.isEmpty())
        qWarning() << "writePng failed:" << error;
    return bytes;
}

} // namespace

class TestPngWriter : public QObject
{
    Q_OBJECT

private slots:
    void samplesAndMetadata_data();
    void samplesAndMetadata();
    void metadataReadByExiv2();
    void refusedProfileIsLeftOut_data();
    void refusedProfileIsLeftOut();
    void nothingWithoutMetadata();
    void compressionLevelIsUsed();
    void widerThanAMillion();
};

void TestPngWriter::samplesAndMetadata_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QSize>("size");
    // Every channel count from grey to RGBA, at 8 and 16 bits per sample, on a small odd-sized
    // picture.
    for (const int bits : {8, 16}) {
        QTest::addRow("grey, %d bits", bits) << 1 << bits << QSize(37, 23);
        QTest::addRow("grey and alpha, %d bits", bits) << 2 << bits << QSize(37, 23);
        QTest::addRow("rgb, %d bits", bits) << 3 << bits << QSize(37, 23);
        QTest::addRow("rgba, %d bits", bits) << 4 << bits << QSize(37, 23);
    }
    // Large enough for the rows to be compressed in several pieces, joined into one stream.
    QTest::addRow("rgb, 8 bits, in pieces") << 3 << 8 << QSize(1101, 997);
    QTest::addRow("rgba, 16 bits, in pieces") << 4 << 16 << QSize(613, 1201);
}

void TestPngWriter::samplesAndMetadata()
{
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(QSize, size);
    const TestPicture picture(size.width(), size.height(), channels, bits);
    const EmbeddedMetadata metadata = fullMetadata(channels);
    const QByteArray bytes = pngOf(picture, metadata);
    QVERIFY(!bytes.isEmpty());

    // Qt takes no grey profiles; libpng reads them back below.
    if (channels < 3)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid ICC profile")));
    QImage image = QImage::fromData(bytes, "PNG");
    QVERIFY(!image.isNull());
    // A 16-bit source must decode to a 64-bit format or to 16-bit grey, and an 8-bit source to
    // neither, which shows the depth was kept.
    QCOMPARE(image.depth() >= 64 || image.format() == QImage::Format_Grayscale16, bits == 16);
    // Converting to RGBA64 lets every layout be compared with the same four 16-bit values from
    // rgba64.
    image.convertTo(QImage::Format_RGBA64);
    for (int y = 0; y < picture.height(); ++y) {
        const auto *row = reinterpret_cast<const quint16 *>(image.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            quint16 expected[4];
            picture.rgba64(x, y, expected);
            for (int c = 0; c < 4; ++c) {
                // Stops at the first mismatch and names the pixel and channel, rather than
                // flooding the log.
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

    const PngMetadata read = readMetadata(bytes);
    QCOMPARE(read.iccName, QByteArray("ICC Profile"));
    QCOMPARE(read.iccProfile, metadata.iccProfile);
    QCOMPARE(read.exif, metadata.exif);
    // There must be exactly two text chunks: XMP as an uncompressed iTXt and the raw IPTC profile
    // as a zTXt.
    QCOMPARE(read.texts.size(), 2);
    QVERIFY(read.texts.contains({QByteArray("XML:com.adobe.xmp"), PNG_ITXT_COMPRESSION_NONE}));
    QVERIFY(read.texts.contains({QByteArray("Raw profile type iptc"), PNG_TEXT_COMPRESSION_zTXt}));
    QCOMPARE(read.xmp, metadata.xmp);
    // The raw profile text starts with a newline, the word iptc, a newline, the IPTC length
    // right-justified in 8 characters, and another newline: 6 + 8 + 1 = 15 characters. So the hex
    // lines start at 15; for 101 bytes, the length reads as five spaces and then 101.
    const QByteArray hexLines = read.iptcText.mid(15);
    QVERIFY(read.iptcText.startsWith("\niptc\n" + QByteArray::number(metadata.iptc.size()).rightJustified(8) + "\n"));
    // fromHex skips the newlines between lines, so the joined digits must decode to exactly the
    // IPTC bytes.
    QCOMPARE(QByteArray::fromHex(hexLines), metadata.iptc);
    for (const QByteArray &line : hexLines.split('\n'))
        QVERIFY(line.size() <= 72);

    // The metadata comes before the pixels, so a reader that stops early still sees it.
    QStringList order;
    for (const Chunk &chunk : chunks(bytes))
        order.append(QString::fromLatin1(chunk.type));
    QCOMPARE(order.first(), QStringLiteral("IHDR"));
    QCOMPARE(order.last(), QStringLiteral("IEND"));
    const qsizetype firstPixels = order.indexOf(QStringLiteral("IDAT"));
    // Each metadata chunk appears exactly once, and before the first IDAT.
    for (const QString type : {"iCCP", "eXIf", "iTXt", "zTXt"}) {
        QCOMPARE(order.count(type), 1);
        QVERIFY2(order.indexOf(type) < firstPixels, qPrintable(type));
    }
    // No plain tEXt chunk and no time stamp may be added, and no name from foreignNames may appear
    // anywhere in the bytes.
    QVERIFY(!order.contains(QStringLiteral("tEXt")));
    QVERIFY(!order.contains(QStringLiteral("tIME")));
    for (const QString &name : foreignNames())
        QVERIFY2(!bytes.contains(name.toLatin1()), qPrintable(name));
}

// The raw IPTC profile is only useful in the layout the metadata library reads back.
void TestPngWriter::metadataReadByExiv2()
{
    const TestPicture picture(37, 23, 3, 8);
    const QByteArray bytes = pngOf(picture, fullMetadata(3));
    QVERIFY(!bytes.isEmpty());

    // Exiv2 opens the PNG straight from memory and must find an IPTC, an Exif and an XMP value,
    // each matching the fixture.
    auto image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
    image->readMetadata();
    const auto caption = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
    QVERIFY(caption != image->iptcData().end());
    QCOMPARE(QByteArray::fromStdString(caption->toString()), iptcCaption());
    const auto orientation = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    QVERIFY(orientation != image->exifData().end());
    QCOMPARE(orientation->toLong(), 6L);
    const auto title = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.title"));
    QVERIFY(title != image->xmpData().end());
    QVERIFY(QByteArray::fromStdString(title->toString()).contains("Harbour"));
}

void TestPngWriter::refusedProfileIsLeftOut_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QByteArray>("profile");
    // A profile whose colour space does not match the picture, bytes that are not a profile, and a
    // profile cut to 400 bytes; each of these must be left out.
    QTest::addRow("colour profile on grey") << 1 << iccProfile("RGB ");
    QTest::addRow("grey profile on colour") << 4 << iccProfile("GRAY");
    QTest::addRow("not a profile") << 3 << QByteArray(300, 'x');
    QTest::addRow("shorter than it claims") << 3 << iccProfile("RGB ").left(400);
}

void TestPngWriter::refusedProfileIsLeftOut()
{
    QFETCH(int, channels);
    QFETCH(QByteArray, profile);
    EmbeddedMetadata metadata = fullMetadata(channels);
    metadata.iccProfile = profile;
    const QByteArray bytes = pngOf(TestPicture(37, 23, channels, 8), metadata);
    QVERIFY(!bytes.isEmpty());
    // The file still decodes and keeps its Exif and XMP, so only the profile is dropped.
    QVERIFY(!QImage::fromData(bytes, "PNG").isNull());
    const PngMetadata read = readMetadata(bytes);
    QVERIFY(read.iccProfile.isEmpty());
    QCOMPARE(read.exif, metadata.exif);
    QCOMPARE(read.xmp, metadata.xmp);
}

void TestPngWriter::nothingWithoutMetadata()
{
    const QByteArray bytes = pngOf(TestPicture(37, 23, 4, 16), EmbeddedMetadata());
    QStringList types;
    for (const Chunk &chunk : chunks(bytes)) {
        // IDAT chunks are skipped because their number depends on how the pixels were compressed;
        // what remains must be the header and end chunks alone.
        if (chunk.type != "IDAT")
            types.append(QString::fromLatin1(chunk.type));
    }
    QCOMPARE(types, QStringList({QStringLiteral("IHDR"), QStringLiteral("IEND")}));
}

void TestPngWriter::compressionLevelIsUsed()
{
    const TestPicture picture(200, 150, 3, 8);
    // Level 0 stores the rows uncompressed, so the file must exceed the 200 * 150 * 3 = 90000 raw
    // sample bytes. The highest level must come in under half the stored size, and both files must
    // decode to the same image.
    const QByteArray stored = pngOf(picture, EmbeddedMetadata(), 0);
    const QByteArray packed = pngOf(picture, EmbeddedMetadata(), maxPngCompressionLevel);
    QVERIFY(stored.size() > 200 * 150 * 3);
    QVERIFY(packed.size() < stored.size() / 2);
    QCOMPARE(QImage::fromData(stored, "PNG"), QImage::fromData(packed, "PNG"));
}

// The format allows sides up to 2^31 - 1; libpng's own default stops at a million.
void TestPngWriter::widerThanAMillion()
{
    const int width = 1000001;
    std::vector<std::uint8_t> pixels(width, 0x40);
    QString error;
    const QByteArray bytes = writtenBytes(
        [&](std::FILE *file, QString *reason) {
            // A picture view over the byte vector, with a row stride of width bytes.
            return writePng(file, {width, 1, 1, 8, pixels.data(), std::size_t(width)}, EmbeddedMetadata(), reason);
        },
        &error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));
    // IHDR's data begins with the width as a four-byte big-endian number, so this compares the
    // width written to the header.
    const QByteArray header = chunks(bytes).front().data;
    QCOMPARE(header.left(4), QByteArray("\x00\x0f\x42\x41", 4));
}

QTEST_GUILESS_MAIN(TestPngWriter)
#include "tst_PngWriter.moc"
