// What the header probe reads from each format, and the damage it sees without decoding.

#include "ImageBytes.h"
#include "ImageHeader.h"

#include <QBuffer>
#include <QTest>

#include <limits>

using namespace markwell;
using namespace markwell::test;

namespace {

// Copies the bytes because QBuffer needs a modifiable QByteArray. The suffix is passed on as a
// file-name hint, which decides the tga rows.
ImageHeader probe(const QByteArray &bytes, const QString &suffix = QString())
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return probeImageHeader(buffer, suffix);
}

QByteArray topDownBmp()
{
    // BMP rows are stored bottom row first by default. The height field is at byte 22, after the
    // 14-byte file header, the 4-byte header size and the 4-byte width.
    QByteArray bytes = encoded(gradient(QSize(40, 30)), "BMP");
    // The same rows, declared top row first by a negative height.
    const QByteArray height = le32(quint32(-30));
    bytes.replace(22, 4, height);
    return bytes;
}

} // namespace

class TestImageHeader : public QObject
{
    Q_OBJECT

private slots:
    void knownFormats_data();
    void knownFormats();
    void damage_data();
    void damage();
    void decodedBytesSaturate();
};

void TestImageHeader::knownFormats_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("format");
    // Width and height are qint64 columns, so every value is written as a long long literal or
    // cast to qint64 to match the type QFETCH reads.
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<int>("channels");

    const QImage picture = gradient(QSize(40, 30));
    QTest::addRow("jpeg") << encoded(picture, "JPEG") << "jpg" << "jpeg" << 40LL << 30LL << 3;
    // These headers claim sizes far larger than the few bytes after them. The probe must report
    // the claim as read, without decoding pixels.
    QTest::addRow("progressive jpeg claim") << progressiveJpegClaiming(60000, 50000) << "" << "jpeg" << 60000LL
                                            << 50000LL << 3;
    QTest::addRow("png with ancillary chunks") << pngWithText() << "" << "png" << 64LL << 48LL << 3;
    // Sizes beyond 16 bits test wide fields: TIFF 70000, GIF 65535 (the largest its 16-bit fields
    // hold), and WebP 1 << 24, which is 2^24 − 1 in the 24-bit width-minus-one field plus one.
    QTest::addRow("png claim") << pngClaiming(100000, 7) << "" << "png" << 100000LL << 7LL << 3;
    QTest::addRow("bmp") << encoded(picture, "BMP") << "" << "bmp" << 40LL << 30LL << 3;
    QTest::addRow("bmp top row first") << topDownBmp() << "" << "bmp" << 40LL << 30LL << 3;
    // The same TGA bytes are recognised by a "tga" suffix or by the TRUEVISION-XFILE footer, and
    // by neither in the last damage row.
    QTest::addRow("tga by its name") << tga(40, 30, false) << "tga" << "tga" << 40LL << 30LL << 3;
    QTest::addRow("run-length tga") << tga(40, 30, true) << "tga" << "tga" << 40LL << 30LL << 3;
    QTest::addRow("tga by its footer") << tga(40, 30, false) + QByteArray(8, '\0') +
                                              QByteArray("TRUEVISION-XFILE.\0", 18)
                                       << "" << "tga" << 40LL << 30LL << 3;
    QTest::addRow("tiff, little-endian") << tiffClaiming(70000, 3) << "" << "tiff" << 70000LL << 3LL << 3;
    QTest::addRow("tiff, big-endian") << tiffClaiming(5, 70000, true) << "" << "tiff" << 5LL << 70000LL << 3;
    QTest::addRow("psd") << psd(32, 24) << "" << "psd" << 32LL << 24LL << 4;
    QTest::addRow("gif") << gifClaiming(65535, 2) << "" << "gif" << 65535LL << 2LL << 4;
    QTest::addRow("webp, extended header") << webpClaiming(1 << 24, 3) << "" << "webp" << qint64(1 << 24) << 3LL << 3;
    // After 0x2F, the lossless header holds 14 bits of width − 1 (39 gives 40), 14 bits of height
    // − 1 (29 gives 30) and, at bit 28, an alpha bit that is set here; the row expects 4 channels.
    QTest::addRow("webp, lossless") << QByteArray("RIFF") + le32(18) + "WEBPVP8L" + le32(6) + char(0x2F) +
                                           le32((1u << 28) | (29u << 14) | 39u) + char(0)
                                    << "" << "webp" << 40LL << 30LL << 4;
    // The lossy frame has three zero frame-tag bytes, then the start code, then 16-bit width 40
    // and height 30.
    QTest::addRow("webp, lossy") << QByteArray("RIFF") + le32(22) + "WEBPVP8 " + le32(10) + QByteArray(3, '\0') +
                                        QByteArray("\x9D\x01\x2A", 3) + le16(40) + le16(30)
                                 << "" << "webp" << 40LL << 30LL << 3;
    QTest::addRow("heic") << heifClaiming(100000, 7) << "" << "heif" << 100000LL << 7LL << 4;
    QTest::addRow("avif") << heifClaiming(5, 70000, true) << "" << "avif" << 5LL << 70000LL << 4;
    // 1 << 30 is the largest width jxlClaiming can encode.
    QTest::addRow("jpeg xl") << jxlClaiming(1 << 30, 70000) << "" << "jxl" << qint64(1 << 30) << 70000LL << 0;
    // Height 8 × 8, width three halves of it.
    QTest::addRow("jpeg xl, a multiple of 8 at 3:2") << QByteArray("\xFF\x0A\x0F\x03", 4) + QByteArray(8, '\0') << ""
                                                      << "jxl" << 96LL << 64LL << 0;
}

void TestImageHeader::knownFormats()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(QString, format);
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(int, channels);

    const ImageHeader header = probe(bytes, suffix);
    // Every row must come back Known, with the exact format name, size and channel count.
    QCOMPARE(header.status, ImageHeader::Status::Known);
    QCOMPARE(header.format, format);
    QCOMPARE(header.width, width);
    QCOMPARE(header.height, height);
    QCOMPARE(header.channels, channels);
}

void TestImageHeader::damage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("status");

    // Statuses are stored and compared as plain ints.
    const auto damaged = int(ImageHeader::Status::Damaged);
    const auto unknown = int(ImageHeader::Status::Unknown);
    const QByteArray png = pngWithText();
    // The 8-byte signature plus the 25-byte IHDR chunk end at offset 33. So left(60) stops inside
    // the next chunk, and offset 33 is that chunk's length field, set below to 0x7FFFFFF0, far
    // past the end of the file.
    QTest::addRow("png cut in an ancillary chunk") << png.left(60) << "" << damaged;
    // chopped(1) drops the last byte of the final chunk's CRC.
    QTest::addRow("png cut in its end chunk") << png.chopped(1) << "" << damaged;
    QTest::addRow("png with a chunk past the end") << [&] {
        QByteArray bytes = png;
        bytes.replace(33, 4, be32(0x7FFFFFF0));
        return bytes;
    }() << "" << damaged;
    const QByteArray bmp = encoded(gradient(QSize(40, 30)), "BMP");
    QTest::addRow("bmp cut in its pixels") << bmp.chopped(1) << "" << damaged;
    // A header claiming width 0 counts as damaged, not unknown.
    QTest::addRow("bmp with no width") << bmpClaiming(0, 10, 24) << "" << damaged;
    QTest::addRow("tga cut in its pixels") << tga(40, 30, false).chopped(1) << "tga" << damaged;
    QTest::addRow("run-length tga cut") << tga(40, 30, true).chopped(1) << "tga" << damaged;
    QTest::addRow("psd cut in its pixels") << psd(32, 24).chopped(1) << "" << damaged;
    // Compression 1 gives every row a length of 0xFFF0 against a 64-byte body.
    QTest::addRow("psd with lying row lengths") << psd(32, 24, 0, 1) << "" << damaged;
    // A start marker followed at once by the end marker, with no frame between them.
    QTest::addRow("jpeg without a frame") << QByteArray("\xFF\xD8\xFF\xD9", 4) << "" << damaged;
    // A little-endian TIFF pointing at offset 8, where an IFD with zero entries gives no width or
    // height.
    QTest::addRow("tiff without a size") << QByteArray("II*\0\x08\0\0\0\0\0", 10) << "" << damaged;
    // Dropping the last 4 bytes cuts the lossless frame header, and the RIFF size now exceeds the
    // data.
    QTest::addRow("webp cut short") << webpClaiming(40, 30).chopped(4) << "" << damaged;
    // A RIFF WEBP holding only an unrecognised chunk, with no frame header.
    QTest::addRow("webp without a frame") << QByteArray("RIFF") + le32(12) + "WEBPJUNK" + le32(0) << "" << damaged;
    QTest::addRow("heic without a size") << [] {
        QByteArray bytes = heifClaiming(40, 30);
        // Renaming the ispe box leaves the primary item with no size property.
        bytes.replace(bytes.indexOf("ispe"), 4, "xxxx");
        return bytes;
    }() << "" << damaged;
    // left(60) stops inside the meta box, before its item properties end.
    QTest::addRow("heic cut in its item boxes") << heifClaiming(40, 30).left(60) << "" << damaged;
    // The size header needs more bits than the single byte after the signature holds.
    QTest::addRow("jpeg xl cut in its size header") << QByteArray("\xFF\x0A\x00", 3) << "" << damaged;
    QTest::addRow("jpeg xl container without a codestream")
        << QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12) + be32(12) + "ftypjxl " << "" << damaged;
    // An ISO box file with an isom brand is not an image the probe knows, so the result is unknown
    // rather than damaged.
    QTest::addRow("an mp4 video") << be32(16) + "ftypisom" + be32(0) + QByteArray(32, '\0') << "" << unknown;
    QTest::addRow("text") << QByteArray("just some words") << "" << unknown;
    QTest::addRow("nothing") << QByteArray() << "" << unknown;
    // A TGA has no signature, so without a suffix or footer it is unknown.
    QTest::addRow("a tga without its name") << tga(40, 30, false) << "" << unknown;
}

void TestImageHeader::damage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(int, status);
    QCOMPARE(int(probe(bytes, suffix).status), status);
}

void TestImageHeader::decodedBytesSaturate()
{
    ImageHeader header;
    // max / 2 × 3 × 4 channels × 2 bytes per 16-bit sample overflows int64, and decodedBytes
    // returns the maximum instead of wrapping.
    header.width = std::numeric_limits<std::int64_t>::max() / 2;
    header.height = 3;
    header.channels = 4;
    header.bitsPerSample = 16;
    QCOMPARE(header.decodedBytes(), std::numeric_limits<std::int64_t>::max());
    // Channels and bits carry over from above, so 16000 × 16000 × 4 × 2 = 2,048,000,000 must come
    // back exactly.
    header.width = 16000;
    header.height = 16000;
    QCOMPARE(header.decodedBytes(), std::int64_t(16000) * 16000 * 4 * 2);
}

QTEST_GUILESS_MAIN(TestImageHeader)
#include "tst_ImageHeader.moc"
