// Strips compressed on several threads: each inflates to its rows as TIFF's horizontal
// predictor stores them in the byte order asked for, they arrive in order on the calling
// thread however many threads work, and a refused strip ends the work at once.

#include "CodecFixtures.h"
#include "TiffDeflateStrips.h"

#include <QTest>

#include <libdeflate.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace markwell;
using namespace markwell::test;

namespace {

// The samples of a strip's rows with the predictor undone, from the file's byte order.
std::vector<int> unpredicted(const std::vector<std::uint8_t> &bytes, const TestPicture &picture, bool bigEndian)
{
    const std::size_t rowSamples = std::size_t(picture.width()) * picture.channels();
    const std::size_t wide = picture.bitsPerSample() / 8;
    std::vector<int> samples(bytes.size() / wide);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint8_t *at = bytes.data() + i * wide;
        const int stored = wide == 1 ? at[0] : bigEndian ? at[0] << 8 | at[1] : at[1] << 8 | at[0];
        const int before = i % rowSamples >= std::size_t(picture.channels()) ? samples[i - picture.channels()] : 0;
        samples[i] = (stored + before) & (wide == 1 ? 0xff : 0xffff);
    }
    return samples;
}

} // namespace

class TestTiffDeflateStrips : public QObject
{
    Q_OBJECT

private slots:
    void stripsInOrder_data();
    void stripsInOrder();
    void refusedStripStops();
};

void TestTiffDeflateStrips::stripsInOrder_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("threads");
    for (const int threads : {1, 3, 16}) {
        QTest::addRow("8 bits, %d threads", threads) << 8 << false << threads;
        QTest::addRow("16 bits little-endian, %d threads", threads) << 16 << false << threads;
        QTest::addRow("16 bits big-endian, %d threads", threads) << 16 << true << threads;
    }
}

void TestTiffDeflateStrips::stripsInOrder()
{
    QFETCH(int, bits);
    QFETCH(bool, bigEndian);
    QFETCH(int, threads);
    const TestPicture picture(301, 97, 3, bits);
    const TiffStripLayout layout{4, bigEndian, 6};
    const std::size_t rowBytes = std::size_t(picture.width()) * 3 * (bits / 8);
    libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
    QVERIFY(decompressor);
    auto freeDecompressor = qScopeGuard([decompressor] { libdeflate_free_decompressor(decompressor); });

    std::uint32_t expected = 0;
    bool sameThread = true;
    std::vector<int> samples;
    const std::thread::id caller = std::this_thread::get_id();
    const auto sink = [&](std::uint32_t strip, const std::uint8_t *bytes, std::size_t size) {
        sameThread = sameThread && std::this_thread::get_id() == caller;
        if (strip != expected++)
            return false;
        const std::uint32_t rows = std::min(layout.rowsPerStrip, std::uint32_t(picture.height()) - strip * 4);
        std::vector<std::uint8_t> rowsBytes(rows * rowBytes);
        std::size_t inflated = 0;
        if (libdeflate_zlib_decompress(decompressor, bytes, size, rowsBytes.data(), rowsBytes.size(), &inflated) !=
                LIBDEFLATE_SUCCESS ||
            inflated != rowsBytes.size())
            return false;
        const std::vector<int> stripSamples = unpredicted(rowsBytes, picture, bigEndian);
        samples.insert(samples.end(), stripSamples.begin(), stripSamples.end());
        return true;
    };
    QString error;
    QVERIFY2(deflateTiffStrips(picture.view(), layout, sink, threads, &error), qPrintable(error));
    QVERIFY(sameThread);
    QCOMPARE(expected, 25u);
    QCOMPARE(samples.size(), std::size_t(picture.width()) * picture.height() * 3);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(samples[(std::size_t(y) * picture.width() + x) * 3 + c], picture.sample(x, y, c));
}

// The sink says no to one strip while helpers are still at work: no strip comes after it,
// and the call returns instead of waiting for a strip that will never be taken.
void TestTiffDeflateStrips::refusedStripStops()
{
    const TestPicture picture(301, 400, 4, 16);
    for (const std::uint32_t refused : {0u, 7u, 99u}) {
        std::uint32_t calls = 0;
        const auto sink = [&](std::uint32_t strip, const std::uint8_t *, std::size_t) {
            ++calls;
            return strip != refused;
        };
        QString error;
        QVERIFY(!deflateTiffStrips(picture.view(), TiffStripLayout{4, false, 6}, sink, 4, &error));
        QCOMPARE(calls, refused + 1);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
}

QTEST_GUILESS_MAIN(TestTiffDeflateStrips)
#include "tst_TiffDeflateStrips.moc"
