/*
 * Checks compressInPieces, which is given a job whose makePiece callback yields raw pieces by
 * index and whose write callback receives compressed bytes. It must join the pieces into one zlib
 * stream that zlib's own uncompress reads back byte for byte, whatever the piece sizes, level and
 * thread count. A failure reported by either callback makes the call return false, and no write
 * follows a refused one. The thread count from encoderThreads is checked against the calling
 * thread's CPU affinity and against a value set with setEncoderThreads.
 */
#include "EncoderThreads.h"
#include "PieceDeflate.h"

#include <QTest>

#include <zlib.h>

#include <random>

#include <sched.h>

using namespace markwell;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pieces of the given sizes, of text-like bytes (or random ones), and what they join to.
QList<Bytes> makePieces(const QList<int> &sizes, bool random)
{
    // A fixed seed keeps the random pieces the same on every run, so a failing row can be
    // repeated.
    std::mt19937 generator(7);
    QList<Bytes> pieces;
    for (const int size : sizes) {
        Bytes piece(std::size_t(size), 0);
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = random ? std::uint8_t(generator()) : std::uint8_t("markwell stamps "[(i * 7 + i / 13) % 16]);
        pieces.append(piece);
    }
    return pieces;
}

} // namespace

class TestPieceDeflate : public QObject
{
    Q_OBJECT

private slots:
    void piecesJoinIntoOneStream_data();
    void piecesJoinIntoOneStream();
    void failuresStopTheStream();
    void threadsFollowTheProcessorsAllowed();
};

void TestPieceDeflate::piecesJoinIntoOneStream_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<bool>("random");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("threads");
    QTest::addColumn<double>("packedShare");
    // Rows vary the piece count and sizes, including empty and one-byte pieces, along with the
    // level and the thread count; level 0 gives stored blocks, and random data barely shrinks.
    QTest::addRow("one piece") << QList<int>{100000} << false << 6 << 0 << 0.0;
    QTest::addRow("several pieces, several threads")
        << QList<int>{300000, 250000, 1, 400000, 77} << false << 4 << 3 << 0.0;
    QTest::addRow("empty pieces between") << QList<int>{0, 5000, 0, 0, 5000, 0} << false << 1 << 2 << 0.0;
    QTest::addRow("many tiny pieces") << QList<int>(300, 3) << false << 9 << 4 << 0.0;
    QTest::addRow("stored") << QList<int>{70000, 70000, 10} << false << 0 << 2 << 0.0;
    QTest::addRow("incompressible") << QList<int>{200000, 150001} << true << 12 << 2 << 0.5;
    QTest::addRow("packed again") << QList<int>{300000, 250000, 77} << false << 1 << 2 << 0.5;
}

// Whatever the pieces, their sizes, level and threads, zlib reads back every byte in
// order with a good checksum.
void TestPieceDeflate::piecesJoinIntoOneStream()
{
    QFETCH(QList<int>, sizes);
    QFETCH(bool, random);
    QFETCH(int, level);
    QFETCH(int, threads);
    QFETCH(double, packedShare);
    const QList<Bytes> pieces = makePieces(sizes, random);
    Bytes whole;
    for (const Bytes &piece : pieces)
        whole.insert(whole.end(), piece.begin(), piece.end());

    Bytes stream;
    PieceDeflate job;
    job.pieceCount = int(pieces.size());
    job.level = level;
    job.packedShare = packedShare;
    job.makePiece = [&](int index, Bytes &raw) {
        // Each piece is copied into raw by index, so any thread may ask for any piece.
        raw = pieces[index];
        return true;
    };
    job.write = [&](const std::uint8_t *bytes, std::size_t size) {
        stream.insert(stream.end(), bytes, bytes + size);
        return true;
    };
    QVERIFY(compressInPieces(job, threads));

    // The buffer has one byte more than expected, so a stream that decompresses to extra bytes
    // shows up as a length mismatch in the comparison rather than a buffer error, and the buffer
    // is never empty.
    Bytes back(whole.size() + 1);
    uLongf length = uLongf(back.size());
    // uncompress checks the zlib header and the Adler-32 checksum at the end, so a bad join or a
    // piece out of order fails here.
    QCOMPARE(uncompress(back.data(), &length, stream.data(), uLong(stream.size())), Z_OK);
    back.resize(length);
    QVERIFY(back == whole);
}

void TestPieceDeflate::failuresStopTheStream()
{
    const QList<Bytes> pieces = makePieces({1000, 1000, 1000}, false);
    PieceDeflate job;
    job.pieceCount = 3;
    job.makePiece = [&](int index, Bytes &raw) {
        raw = pieces[index];
        // Piece 1 reports failure, so the call must return false even though the other two pieces
        // succeed.
        return index != 1;
    };
    job.write = [](const std::uint8_t *, std::size_t) { return true; };
    QVERIFY(!compressInPieces(job, 2));

    job.makePiece = [&](int index, Bytes &raw) {
        raw = pieces[index];
        return true;
    };
    int writes = 0;
    // The third write is refused; writes stopping at 3 shows that nothing is written after the
    // refusal.
    job.write = [&](const std::uint8_t *, std::size_t) { return ++writes < 3; };
    QVERIFY(!compressInPieces(job, 2));
    QCOMPARE(writes, 3);
}

// A job given one processor of several (taskset, a cluster scheduler's share)
// compresses on that one, unless it was told otherwise.
void TestPieceDeflate::threadsFollowTheProcessorsAllowed()
{
    cpu_set_t allowed;
    // A pid of 0 means the calling thread.
    QCOMPARE(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2)
        QSKIP("one processor only");
    QCOMPARE(encoderThreads(), CPU_COUNT(&allowed));
    cpu_set_t one;
    CPU_ZERO(&one);
    // Keeps only the first processor the thread is allowed to run on.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    QCOMPARE(::sched_setaffinity(0, sizeof one, &one), 0);
    const int onOne = encoderThreads();
    setEncoderThreads(3);
    const int told = encoderThreads();
    // The override and the affinity are restored before any QCOMPARE, because a failing comparison
    // returns from the test at once and would leave the thread pinned to one processor.
    setEncoderThreads(0);
    QCOMPARE(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
    QCOMPARE(onOne, 1);
    QCOMPARE(told, 3);
}

QTEST_GUILESS_MAIN(TestPieceDeflate)
#include "tst_PieceDeflate.moc"
