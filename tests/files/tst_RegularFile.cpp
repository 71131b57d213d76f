/*
 * Tests readRegularFile, which reads a whole file up to a byte cap and says why it refuses
 * anything else. Each row builds a fixture in a fresh folder, calls readRegularFile with a cap of
 * 100 bytes, and checks either the bytes it read or a refusal: not ok, no bytes, the reason in the
 * error text, and the expected errno in systemError. Refusals are timed, since a FIFO with no
 * writer or an endless device would block a plain read.
 */
#include "FileNames.h"
#include "RegularFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace markwell;

namespace {

// Every read here should return at once; a hang in one of them is the fault looked for.
constexpr qint64 HangBoundMs = 10'000;

// Written through the system calls with the name's own bytes, since QFile cannot make a
// file whose name is not UTF-8.
QString makeFile(const QString &path, const QByteArray &bytes)
{
    // encodeFileName gives the path's own bytes, so a name decoded from bytes that are not UTF-8
    // is created under those same bytes.
    const int fd = ::open(encodeFileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A short write counts as a failure, just like a failed open.
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    // qFatal ends the whole run, because a fixture that could not be made would make the checks
    // after it meaningless.
    if (!written)
        qFatal("cannot write test file %s", qPrintable(printableFileName(path)));
    return path;
}

} // namespace

class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void neverHoldsMoreThanOnePastTheCap();

private:
    // Makes the fixture a row names and returns its path.
    QString fixture(const QString &kind);

    // Held through a unique_ptr so init can drop the previous folder and make a new one before
    // each row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRegularFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestRegularFile::fixture(const QString &kind)
{
    // Every made fixture uses the same name, which works only because init gives each row its own
    // folder.
    const QString path = m_dir->filePath(QStringLiteral("fixture"));
    if (kind == QLatin1String("empty"))
        return makeFile(path, {});
    if (kind == QLatin1String("small"))
        return makeFile(path, "[general]\nExit=Quit\n");
    // 100 and 101 bytes sit on either side of the cap of 100 that reads and refuses pass: equal is
    // accepted, one more is refused.
    if (kind == QLatin1String("at limit"))
        return makeFile(path, QByteArray(100, 'x'));
    if (kind == QLatin1String("one past limit"))
        return makeFile(path, QByteArray(101, 'x'));
    if (kind == QLatin1String("not UTF-8 name"))
        return makeFile(m_dir->path() + u'/' + decodeFileName("caf\xE9-\xFF.ini"), "bytes\xFF\n");
    if (kind == QLatin1String("sparse")) {
        // Claims far more than the cap without using the disk: refused from its size.
        QFile file(path);
        // The qint64 shift gives 4 << 30 = 4294967296 bytes, which would overflow a 32-bit int.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(4) << 30))
            qFatal("cannot make sparse file %s", qPrintable(path));
        return path;
    }
    if (kind == QLatin1String("fifo")) {
        // Nothing ever opens the other end, so a blocking open or read on it would never return.
        if (::mkfifo(encodeFileName(path).constData(), 0600) != 0)
            qFatal("cannot make FIFO %s", qPrintable(path));
        return path;
    }
    if (kind == QLatin1String("folder"))
        return m_dir->path();
    if (kind == QLatin1String("missing"))
        return m_dir->filePath(QStringLiteral("absent"));
    // A regular file used as a folder part of the path, which gives ENOTDIR.
    if (kind == QLatin1String("under a file"))
        return makeFile(path, "x") + QStringLiteral("/inside");
    // Any other kind is passed through as a path, as the device rows need.
    return kind; // a fixed path such as a device
}

void TestRegularFile::reads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("expected");

    QTest::addRow("empty file") << "empty" << QByteArray("");
    QTest::addRow("small file") << "small" << QByteArray("[general]\nExit=Quit\n");
    QTest::addRow("exactly at the limit") << "at limit" << QByteArray(100, 'x');
    QTest::addRow("name that is not UTF-8") << "not UTF-8 name" << QByteArray("bytes\xFF\n");
}

void TestRegularFile::reads()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, expected);

    const RegularFileRead read = readRegularFile(fixture(kind), 100);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.bytes, expected);
}

void TestRegularFile::refuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("errorPart");
    QTest::addColumn<int>("systemError");

    QTest::addRow("FIFO without a writer") << "fifo"
                                           << "a pipe" << 0;
    QTest::addRow("endless device") << "/dev/zero"
                                    << "a character device" << 0;
    QTest::addRow("empty device") << "/dev/null"
                                  << "a character device" << 0;
    QTest::addRow("folder") << "folder"
                            << "a folder" << 0;
    QTest::addRow("sparse file of 4 GiB") << "sparse"
                                          << "limit of 100 bytes" << 0;
    QTest::addRow("one byte past the limit") << "one past limit"
                                             << "limit of 100 bytes" << 0;
    // For system failures the error carries the system's message and systemError carries the
    // errno; refusals because of type or size leave systemError at 0.
    QTest::addRow("missing file") << "missing"
                                  << "No such file or directory" << ENOENT;
    QTest::addRow("path through a file") << "under a file"
                                         << "Not a directory" << ENOTDIR;
    // An empty path is refused with its own message and no errno.
    QTest::addRow("empty path") << ""
                                << "No file name" << 0;
}

void TestRegularFile::refuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, errorPart);
    QFETCH(int, systemError);

    const QString path = fixture(kind);
    QElapsedTimer timer;
    timer.start();
    const RegularFileRead read = readRegularFile(path, 100);
    // A read that returned only after a long wait fails here; one that never returns hangs the run
    // instead.
    QVERIFY2(timer.elapsed() < HangBoundMs, "the read hung");

    QVERIFY(!read.ok());
    // A refusal holds no bytes, not even the ones read before it stopped.
    QVERIFY(read.bytes.isEmpty());
    QVERIFY2(read.error.contains(errorPart), qPrintable(read.error));
    QCOMPARE(read.systemError, systemError);
}

void TestRegularFile::neverHoldsMoreThanOnePastTheCap()
{
    // Files under /proc claim a size of 0 and then yield their text, as a file that grows
    // after it was examined does: the read has to stop at the cap by itself.
    const QString path = QStringLiteral("/proc/self/status");
    QFile probe(path);
    // Skipped unless the file reports a size of 0 and yet reads more than 17 bytes, enough to go
    // past the cap of 16 used below.
    if (!probe.open(QIODevice::ReadOnly) || probe.size() != 0 || probe.readAll().size() <= 17)
        QSKIP("no /proc file that claims an empty size here");

    // A reported size of 0 passes any size check made up front, so only counting bytes during the
    // read can refuse this file.
    const RegularFileRead read = readRegularFile(path, 16);
    QVERIFY(!read.ok());
    QVERIFY2(read.error.contains(QLatin1String("grew past the limit of 16 bytes")), qPrintable(read.error));
    QVERIFY(read.bytes.isEmpty());

    // A cap of 1 MiB (1 << 20) reads the same file whole, which shows that the refusal above came
    // from the cap.
    const RegularFileRead whole = readRegularFile(path, 1 << 20);
    QVERIFY2(whole.ok(), qPrintable(whole.error));
    QVERIFY(whole.bytes.startsWith("Name:"));
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_RegularFile.moc"
