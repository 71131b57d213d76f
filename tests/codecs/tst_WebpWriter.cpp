// WebP results: lossless keeps every sample (at 8 bits), lossy stays close and is smaller,
// alpha is kept, the metadata goes into its chunks, and the size limit is told.

#include "CodecFixtures.h"
#include "WebpWriter.h"

#include <QTest>

#include <webp/decode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdlib>

using namespace markwell;
using namespace markwell::test;

namespace {

// Runs writeWebp through the fixture's writtenBytes helper and returns what that gives back. The
// writer's reason is copied out only when the caller passes somewhere to put it, so tests that
// don't read it may leave error null.
QByteArray webpOf(const RasterView &picture, const EmbeddedMetadata &metadata, const WebpEncoding &encoding,
                  QString *error = nullptr)
{
    QString reason;
    const QByteArray bytes = writtenBytes(
        [&](std::FILE *file, QString *why) { return writeWebp(file, picture, metadata, encoding, why); }, &reason);
    if (error)
        *error = reason;
    return bytes;
}

const std::uint8_t *unsignedBytes(const QByteArray &bytes)
{
    return reinterpret_cast<const std::uint8_t *>(bytes.constData());
}

// The file decoded by libwebp, RGBA at 8 bits, with whether its bitstream holds alpha.
struct Decoded
{
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<std::uint8_t> rgba;

    // Decoded pixels are always four bytes, so the offset is (y * width + x) * 4: pixel 2,1 of a
    // 37-wide picture starts at byte (37 + 2) * 4 = 156. The size_t cast does the multiplication
    // outside int.
    const std::uint8_t *pixel(int x, int y) const { return rgba.data() + (std::size_t(y) * width + x) * 4; }
};

Decoded decode(const QByteArray &webp)
{
    Decoded decoded;
    WebPBitstreamFeatures features;
    // The features are read first because WebPDecodeRGBA fills alpha with 255 when the bitstream
    // has none, so the decoded pixels alone cannot tell whether alpha was stored. A file libwebp
    // cannot parse gives a zero-sized result, which then fails the width checks.
    if (WebPGetFeatures(unsignedBytes(webp), std::size_t(webp.size()), &features) != VP8_STATUS_OK)
        return decoded;
    decoded.hasAlpha = features.has_alpha != 0;
    std::uint8_t *pixels =
        WebPDecodeRGBA(unsignedBytes(webp), std::size_t(webp.size()), &decoded.width, &decoded.height);
    // A failed decode returns a fresh value, dropping the hasAlpha read above.
    if (!pixels)
        return Decoded();
    decoded.rgba.assign(pixels, pixels + std::size_t(decoded.width) * decoded.height * 4);
    // The buffer belongs to libwebp, so its bytes are copied into the vector before WebPFree
    // releases it.
    WebPFree(pixels);
    return decoded;
}

// The pixel as WebP holds it: 8 bits, 16-bit samples rounded.
void expected8(const TestPicture &picture, int x, int y, int rgba[4])
{
    quint16 wide[4];
    picture.rgba64(x, y, wide);
    // Rounds a 16-bit sample to 8 bits by dividing by 257 with half added: 65535 gives (65535 +
    // 128) / 257 = 255, and 1000 gives 1128 / 257 = 4.
    for (int c = 0; c < 4; ++c)
        rgba[c] = (wide[c] + 128) / 257;
}

// The chunk of a WebP file's container, or empty.
QByteArray chunk(const QByteArray &webp, const char fourcc[4])
{
    const WebPData data{unsignedBytes(webp), std::size_t(webp.size())};
    // With copy_data 0 the mux reads straight from webp's bytes, so the chunk is copied into a
    // QByteArray before WebPMuxDelete. A chunk that isn't there leaves bytes empty, which is what
    // the tests compare against when a chunk must be absent.
    WebPMux *mux = WebPMuxCreate(&data, 0);
    if (!mux)
        return {};
    WebPData found{nullptr, 0};
    QByteArray bytes;
    if (WebPMuxGetChunk(mux, fourcc, &found) == WEBP_MUX_OK)
        bytes = QByteArray(reinterpret_cast<const char *>(found.bytes), qsizetype(found.size));
    WebPMuxDelete(mux);
    return bytes;
}

} // namespace

class TestWebpWriter : public QObject
{
    Q_OBJECT

private slots:
    void losslessKeepsEverySample_data();
    void losslessKeepsEverySample();
    void lossyIsCloseAndSmaller_data();
    void lossyIsCloseAndSmaller();
    void metadataGoesIntoItsChunks_data();
    void metadataGoesIntoItsChunks();
    void tooLargeIsRefused();
};

void TestWebpWriter::losslessKeepsEverySample_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    // Eight rows: one to four channels, each at 8 and at 16 bits.
    for (int channels = 1; channels <= 4; ++channels) {
        for (int bits : {8, 16})
            QTest::addRow("%d channels, %d bits", channels, bits) << channels << bits;
    }
}

void TestWebpWriter::losslessKeepsEverySample()
{
    QFETCH(int, channels);
    QFETCH(int, bits);
    const TestPicture picture(37, 23, channels, bits);
    QString error;
    // Even with a low second value, the lossless result must match every sample exactly.
    const QByteArray webp = webpOf(picture.view(), EmbeddedMetadata(), WebpEncoding{true, 10}, &error);
    QVERIFY2(!webp.isEmpty(), qPrintable(error));
    // A WebP file opens with a 12-byte RIFF header, so bytes 12 to 15 name the first chunk; VP8L
    // there is the simple lossless layout.
    QVERIFY2(webp.mid(12, 4) == "VP8L", "a lossless bitstream, with no container around it");

    const Decoded decoded = decode(webp);
    QCOMPARE(decoded.width, 37);
    QCOMPARE(decoded.height, 23);
    // Only grey with alpha (2 channels) and RGBA (4) carry alpha.
    QCOMPARE(decoded.hasAlpha, channels == 2 || channels == 4);
    // Every sample, the colours under clear pixels too.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            int want[4];
            expected8(picture, x, y, want);
            const std::uint8_t *got = decoded.pixel(x, y);
            for (int c = 0; c < 4; ++c) {
                // Each decoded byte is checked against the 16-bit source rounded to 8 bits, and
                // the first mismatch stops the test with its place and both values.
                if (got[c] != want[c])
                    QFAIL(qPrintable(
                        QStringLiteral("%1,%2 channel %3: %4, not %5").arg(x).arg(y).arg(c).arg(got[c]).arg(want[c])));
            }
        }
    }
}

void TestWebpWriter::lossyIsCloseAndSmaller_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("quality");
    QTest::addColumn<double>("meanError");
    // The grain alone averages 4 off the smooth picture it is laid on.
    QTest::addRow("RGB at 90") << 3 << 90 << 6.0;
    QTest::addRow("RGB at 30") << 3 << 30 << 10.0;
    QTest::addRow("RGBA at 80") << 4 << 80 << 7.0;
}

void TestWebpWriter::lossyIsCloseAndSmaller()
{
    QFETCH(int, channels);
    QFETCH(int, quality);
    QFETCH(double, meanError);
    // A smooth picture with grain, as photos are, and alpha rising across it.
    const int width = 96;
    const int height = 64;
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * channels);
    // A fixed seed, so every run and every data row starts from the same picture.
    quint32 grain = 12345;
    const auto grainy = [&grain](int value) {
        // A linear congruential step; quint32 arithmetic wraps modulo 2^32.
        grain = grain * 1103515245u + 12345u;
        // Bits 16 and up taken modulo 17 give 0 to 16, so each sample moves by -8 to +8 and is
        // clamped to 0..255. If those values spread evenly, the mean distance is 72 / 17, about
        // 4.2, the grain the thresholds allow for.
        return std::uint8_t(std::clamp(value + int((grain >> 16) % 17) - 8, 0, 255));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t *pixel = pixels.data() + (std::size_t(y) * width + x) * channels;
            // Red ramps from 0 at x = 0 to 255 at x = 95; green ramps down the rows; blue is a
            // checkerboard of 16-pixel squares at 128 and 192.
            pixel[0] = grainy(x * 255 / (width - 1));
            pixel[1] = grainy(y * 255 / (height - 1));
            pixel[2] = grainy(128 + ((x / 16 + y / 16) % 2) * 64);
            // Alpha takes no grain, so it can be compared exactly below.
            if (channels == 4)
                pixel[3] = std::uint8_t(x * 255 / (width - 1));
        }
    }
    // Rows are packed with no padding: 96 * channels bytes each.
    const RasterView view{width, height, channels, 8, pixels.data(), std::size_t(width) * channels};
    QString error;
    const QByteArray lossy = webpOf(view, EmbeddedMetadata(), WebpEncoding{false, quality}, &error);
    QVERIFY2(!lossy.isEmpty(), qPrintable(error));
    // The lossless and quality-99 files serve only as size references for the lossy one.
    const QByteArray lossless = webpOf(view, EmbeddedMetadata(), WebpEncoding{true, quality}, &error);
    const QByteArray best = webpOf(view, EmbeddedMetadata(), WebpEncoding{false, 99}, &error);
    QVERIFY2(lossy.size() < best.size(), "the quality is followed");
    QVERIFY2(lossy.size() < lossless.size(),
             qPrintable(QStringLiteral("%1 against %2 bytes lossless").arg(lossy.size()).arg(lossless.size())));

    const Decoded decoded = decode(lossy);
    QCOMPARE(decoded.width, width);
    QCOMPARE(decoded.hasAlpha, channels == 4);
    double colourError = 0;
    int opaque = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t *want = pixels.data() + (std::size_t(y) * width + x) * channels;
            // The decoder always gives RGBA, so a picture without alpha must come back at 255.
            const std::uint8_t *got = decoded.pixel(x, y);
            // Alpha is kept exactly; colours are compared where they show.
            QCOMPARE(got[3], channels == 4 ? want[3] : 255);
            // Pixels under half opacity are left out of the colour error. With the alpha ramp, x =
            // 47 gives 126 and x = 48 gives 128, so 48 * 64 = 3072 pixels count; without alpha all
            // 6144 do.
            if (got[3] < 128)
                continue;
            ++opaque;
            for (int c = 0; c < 3; ++c)
                colourError += std::abs(int(got[c]) - int(want[c]));
        }
    }
    // The mean absolute difference per colour sample over the counted pixels.
    colourError /= 3.0 * opaque;
    QVERIFY2(colourError <= meanError, qPrintable(QString::number(colourError)));
}

void TestWebpWriter::metadataGoesIntoItsChunks_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("lossless");
    QTest::addRow("RGB, lossy") << 3 << false;
    QTest::addRow("RGBA, lossless") << 4 << true;
    // A grey profile does not describe the RGB the file holds.
    QTest::addRow("grey, lossy") << 1 << false;
}

void TestWebpWriter::metadataGoesIntoItsChunks()
{
    QFETCH(int, channels);
    QFETCH(bool, lossless);
    const TestPicture picture(21, 13, channels, 8);
    // The metadata is asked for with the picture's channel count, and its profile is expected in
    // the file only for three or four channels.
    const EmbeddedMetadata metadata = fullMetadata(channels);
    QString error;
    const QByteArray webp = webpOf(picture.view(), metadata, WebpEncoding{lossless, 75}, &error);
    QVERIFY2(!webp.isEmpty(), qPrintable(error));

    // Metadata chunks need the extended layout, so the first chunk must be VP8X whichever encoding
    // is used.
    QCOMPARE(webp.mid(12, 4), QByteArray("VP8X"));
    QCOMPARE(chunk(webp, "ICCP"), channels >= 3 ? metadata.iccProfile : QByteArray());
    QCOMPARE(chunk(webp, "EXIF"), metadata.exif);
    QCOMPARE(chunk(webp, "XMP "), metadata.xmp);
    // The IPTC caption bytes must appear nowhere in the file, not just outside the known chunks.
    QVERIFY2(!webp.contains(iptcCaption()), "IPTC has no place in WebP");
    const Decoded decoded = decode(webp);
    QCOMPARE(decoded.width, 21);
    QCOMPARE(decoded.hasAlpha, channels == 4);

    // Without metadata, the plain layout.
    const QByteArray plain = webpOf(picture.view(), EmbeddedMetadata(), WebpEncoding{lossless, 75}, &error);
    // Without metadata, lossless is a bare VP8L; lossy with alpha still needs VP8X for its
    // separate alpha chunk; opaque lossy is the simple "VP8 " layout.
    QCOMPARE(plain.mid(12, 4), QByteArray(lossless ? "VP8L" : channels == 4 ? "VP8X" : "VP8 "));
}

void TestWebpWriter::tooLargeIsRefused()
{
    // One past the limit on either side is refused, and the reason must name the limit.
    for (const QSize size : {QSize(maxWebpSide + 1, 1), QSize(1, maxWebpSide + 1)}) {
        const TestPicture picture(size.width(), size.height(), 1, 8);
        QString error;
        QVERIFY(webpOf(picture.view(), EmbeddedMetadata(), WebpEncoding(), &error).isEmpty());
        QVERIFY2(error.contains(QString::number(maxWebpSide)), qPrintable(error));
    }
    // A picture exactly at the limit must still be written, so only sizes above it are refused.
    const TestPicture widest(maxWebpSide, 1, 3, 8);
    QString error;
    QVERIFY2(!webpOf(widest.view(), EmbeddedMetadata(), WebpEncoding(), &error).isEmpty(), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestWebpWriter)
#include "tst_WebpWriter.moc"
