// Every result writer refuses a picture it cannot write and a stream that refuses its
// bytes, with false and a reason, never with a crash or a false success.

#include "CodecFixtures.h"
#include "PngWriter.h"
#include "PsdWriter.h"
#include "TiffWriter.h"
#include "WebpWriter.h"

#include <QTest>

#include <array>

using namespace markwell;
using namespace markwell::test;

namespace {

using Writer = bool (*)(std::FILE *, const RasterView &, const EmbeddedMetadata &, QString *);

// Adapts writePng, called with four arguments, to the Writer pointer type so it fits the table.
bool pngAtDefaultLevel(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata, QString *error)
{
    return writePng(file, picture, metadata, error);
}

// Both WebP entries use quality 80 and differ only in the lossless flag, so each failure case runs
// through both encoders.
bool webpLossy(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata, QString *error)
{
    return writeWebp(file, picture, metadata, WebpEncoding{false, 80}, error);
}

bool webpLossless(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata, QString *error)
{
    return writeWebp(file, picture, metadata, WebpEncoding{true, 80}, error);
}

struct NamedWriter
{
    const char *name;
    Writer write;
};

// Test rows carry an index into this array, and their names use its name field.
const std::array writers{NamedWriter{"png", pngAtDefaultLevel}, NamedWriter{"tiff", writeTiff},
                         NamedWriter{"psd", writePsd}, NamedWriter{"webp lossy", webpLossy},
                         NamedWriter{"webp lossless", webpLossless}};

// A stream that takes no more than a few bytes, as a full disk does.
std::FILE *openStream(const QString &kind, char *buffer, std::size_t size)
{
    // On Linux, writes to /dev/full fail with no space left on the device; where the device is
    // missing fopen returns null and the test is skipped.
    if (kind == QLatin1String("full device"))
        return std::fopen("/dev/full", "w+b");
    // An fmemopen stream holds at most size bytes, so a write past the buffer fails.
    return fmemopen(buffer, size, "w+b");
}

} // namespace

class TestWriterFailures : public QObject
{
    Q_OBJECT

private slots:
    void badPicture_data();
    void badPicture();
    void refusingStream_data();
    void refusingStream();
    void noStream();
};

void TestWriterFailures::badPicture_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("withData");
    QTest::addColumn<int>("rowBytes");
    for (std::size_t index = 0; index < writers.size(); ++index) {
        const int writer = int(index);
        const char *name = writers[index].name;
        // Seven cases per writer, 35 rows. Row bytes fit the rest of each case: 4 pixels of 3
        // one-byte samples is 12 and five channels 20. The last case needs 4 * 3 * 2 = 24 bytes at
        // 16 bits and gets 23.
        QTest::addRow("%s: no width", name) << writer << 0 << 4 << 3 << 8 << true << 12;
        QTest::addRow("%s: negative height", name) << writer << 4 << -4 << 3 << 8 << true << 12;
        QTest::addRow("%s: five channels", name) << writer << 4 << 4 << 5 << 8 << true << 20;
        QTest::addRow("%s: no channels", name) << writer << 4 << 4 << 0 << 8 << true << 12;
        QTest::addRow("%s: 12 bits", name) << writer << 4 << 4 << 3 << 12 << true << 24;
        QTest::addRow("%s: no pixel data", name) << writer << 4 << 4 << 3 << 8 << false << 12;
        QTest::addRow("%s: rows shorter than their samples", name) << writer << 4 << 4 << 3 << 16 << true << 23;
    }
}

void TestWriterFailures::badPicture()
{
    QFETCH(int, writer);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(bool, withData);
    QFETCH(int, rowBytes);
    // 4096 bytes is well beyond any row description here, at most four rows of 24 bytes, so each
    // refusal comes from the description and not from the memory.
    std::vector<std::uint8_t> pixels(4096, 0x55);
    const RasterView picture{width, height, channels, bits, withData ? pixels.data() : nullptr, std::size_t(rowBytes)};
    std::FILE *file = std::tmpfile();
    QVERIFY(file);
    // The guard closes the file on every exit, including a failed QVERIFY.
    auto closeFile = qScopeGuard([file] { std::fclose(file); });

    QString error;
    QVERIFY(!writers[std::size_t(writer)].write(file, picture, fullMetadata(3), &error));
    QVERIFY(!error.isEmpty());
    // The position must still be 0: the picture has to be refused before any byte is written.
    QCOMPARE(std::ftell(file), 0L);
    // A second call with no error string must be refused just the same.
    QVERIFY(!writers[std::size_t(writer)].write(file, picture, fullMetadata(3), nullptr));
}

void TestWriterFailures::refusingStream_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<QString>("stream");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("bytesShort");
    for (std::size_t index = 0; index < writers.size(); ++index) {
        const char *name = writers[index].name;
        // Four rows per writer, twenty in all.
        QTest::addRow("%s: full device", name) << int(index) << "full device" << 0 << 0;
        // Refused at the start, halfway, and at the very last byte.
        QTest::addRow("%s: no room", name) << int(index) << "memory" << 0 << 0;
        QTest::addRow("%s: room for half", name) << int(index) << "memory" << 50 << 0;
        QTest::addRow("%s: room for all but a byte", name) << int(index) << "memory" << 100 << 1;
    }
}

void TestWriterFailures::refusingStream()
{
    QFETCH(int, writer);
    QFETCH(QString, stream);
    QFETCH(int, percent);
    QFETCH(int, bytesShort);
    const Writer write = writers[std::size_t(writer)].write;
    // A 16-bit RGBA picture with full metadata; writing it first to an ordinary stream gives the
    // full output size and shows the picture itself is accepted.
    const TestPicture picture(37, 23, 4, 16);
    const EmbeddedMetadata metadata = fullMetadata(4);
    QString error;
    const QByteArray whole = writtenBytes(
        [&](std::FILE *file, QString *reason) { return write(file, picture.view(), metadata, reason); }, &error);
    QVERIFY2(!whole.isEmpty(), qPrintable(error));

    // The buffer is percent of the whole output less bytesShort, and at least one byte since
    // fmemopen may refuse a zero size. With a 5000-byte result, "room for half" gives 2500 and
    // "room for all but a byte" 4999.
    std::vector<char> buffer(std::size_t(std::max<qsizetype>(whole.size() * percent / 100 - bytesShort, 1)));
    std::FILE *file = openStream(stream, buffer.data(), buffer.size());
    if (!file)
        QSKIP("this system cannot open such a stream");
    auto closeFile = qScopeGuard([file] { std::fclose(file); });
    error.clear();
    // For the full device the buffer is not used; the stream refuses every byte.
    QVERIFY(!write(file, picture.view(), metadata, &error));
    QVERIFY(!error.isEmpty());
}

void TestWriterFailures::noStream()
{
    const TestPicture picture(37, 23, 3, 8);
    for (const NamedWriter &writer : writers) {
        QString error;
        // A null stream must be refused with a reason; the writer's name labels the failure.
        QVERIFY2(!writer.write(nullptr, picture.view(), EmbeddedMetadata(), &error), writer.name);
        QVERIFY(!error.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestWriterFailures)
#include "tst_WriterFailures.moc"
