/*
 * Qt Test cases for reading and writing the configuration file: a round trip through
 * writeConfigFile and readConfigFile, a table of failing reads, a read under a path whose bytes
 * are not valid UTF-8, and writeFileAtomically's replace and failure behaviour. init gives every
 * test function its own empty temporary folder in m_dir, and every fixture is built inside it. The
 * failing-read table drives one test body that builds a different fixture for each "kind" and then
 * checks the status, the cleared settings and the error text together.
 */
#include "ConfigFile.h"

#include <QtTest>

#include "FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace markwell;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// contents.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written; a short write counts as failure.
bool writeFixture(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds a fresh value on each call, so the round trip compares two separately built values field
// by field; the text field holds non-ASCII characters so the text encoding is exercised.
StampSettings changedSettings()
{
    StampSettings s;
    s.markType = MarkType::Text;
    s.markText = QStringLiteral("Grüße");
    s.markFont.strikeOut = true;
    s.destMode = DestMode::Custom;
    s.ifExists = IfExists::Skip;
    s.outputPage = OutputPage::Reactions;
    s.languageFile = QStringLiteral("/opt/markwell/languages/deutsch.ini");
    return s;
}

} // namespace

class TestConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void writeThenReadRestoresSettings();
    void readReportsEachFailure_data();
    void readReportsEachFailure();
    void readsUnderNameThatIsNotUtf8();
    void writeReplacesAndLeavesNoTemporaryFile();
    void failedWriteKeepsDirectoryAtTarget();
    void failedWriteKeepsOldFileInReadOnlyFolder();
    void writeToMissingFolderFails();

private:
    // Replaced in init before every test; resetting the pointer destroys the previous folder and
    // what it holds.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestConfigFile::init()
{
    // A new folder per test function keeps fixtures such as the FIFO or the read-only folder from
    // reaching later tests.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestConfigFile::writeThenReadRestoresSettings()
{
    const QString path = m_dir->filePath(QStringLiteral("startup.config"));
    QString error;
    QVERIFY2(writeConfigFile(path, changedSettings(), &error), qPrintable(error));

    const ConfigFileResult result = readConfigFile(path);
    QCOMPARE(result.status, ConfigFileStatus::Loaded);
    // Only the status and the settings are checked here; the error text is covered by the failure
    // table.
    QVERIFY(result.settings == changedSettings());
}

void TestConfigFile::readReportsEachFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ConfigFileStatus>("status");
    QTest::addColumn<QString>("reason");

    // The reason column is a substring expected in errorText; an empty reason means errorText must
    // be empty as well.
    QTest::addRow("missing") << "missing" << ConfigFileStatus::Missing << "";
    QTest::addRow("missing folder on the way") << "missing folder" << ConfigFileStatus::Missing << "";
    QTest::addRow("a folder") << "folder" << ConfigFileStatus::Unreadable << "a folder";
    QTest::addRow("FIFO without a writer") << "fifo" << ConfigFileStatus::Unreadable << "a pipe";
    // A kind starting with "/" is used as the path itself, so this row reads the system's endless
    // zero device.
    QTest::addRow("endless device") << "/dev/zero" << ConfigFileStatus::Unreadable << "a character device";
    // The fixture is a valid configuration extended by one byte past the cap, so only the size can
    // make the read fail.
    QTest::addRow("sparse file past 1 MiB") << "sparse" << ConfigFileStatus::Unreadable << "limit of 1 MiB";
    QTest::addRow("empty file") << "empty" << ConfigFileStatus::BadMagic << "";
    QTest::addRow("wrong magic") << "magic" << ConfigFileStatus::BadMagic << "";
    QTest::addRow("cut short") << "short" << ConfigFileStatus::Corrupt << "";
}

void TestConfigFile::readReportsEachFailure()
{
    QFETCH(QString, kind);
    QFETCH(ConfigFileStatus, status);
    QFETCH(QString, reason);

    QString path = m_dir->filePath(QStringLiteral("named.config"));
    const QByteArray valid = encodeConfig(changedSettings());
    // Each branch builds the fixture for one kind; "missing" builds nothing, so the plain path
    // simply does not exist.
    if (kind == QLatin1String("missing folder"))
        path = m_dir->filePath(QStringLiteral("absent/named.config"));
    else if (kind.startsWith(u'/'))
        path = kind;
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(encodeFileName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("sparse")) {
        // A valid configuration, then a hole past the cap.
        QVERIFY(writeFixture(path, valid));
        // Growing the file leaves a hole that takes no disk space but still counts towards the
        // file's size.
        QVERIFY(QFile::resize(path, MaxConfigFileBytes + 1));
    } else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("named.config")));
    else if (kind == QLatin1String("empty"))
        QVERIFY(writeFixture(path, {}));
    else if (kind == QLatin1String("magic"))
        QVERIFY(writeFixture(path, QByteArray("ORBISCNX") + valid.sliced(8)));
    else if (kind == QLatin1String("short"))
        QVERIFY(writeFixture(path, valid.first(20)));

    QElapsedTimer timer;
    timer.start();
    const ConfigFileResult result = readConfigFile(path);
    // A FIFO with no writer or an endless device could block or read forever; the ten-second bound
    // turns a hang into a failure.
    QVERIFY2(timer.elapsed() < 10'000, "reading hung");
    QCOMPARE(result.status, status);
    // Any failure must hand back default settings, not a partly filled value.
    QVERIFY(result.settings == StampSettings{});
    QVERIFY2(result.errorText.contains(reason), qPrintable(result.errorText));
    // Together with the contains check, an empty reason requires empty errorText and a non-empty
    // reason requires non-empty text.
    QCOMPARE(result.errorText.isEmpty(), reason.isEmpty());
}

void TestConfigFile::readsUnderNameThatIsNotUtf8()
{
    // The name is turned into a QString with decodeFileName, so encodeFileName must give back the
    // same bytes for the open below to reach this file.
    const QString path = m_dir->path() + u'/' + decodeFileName("caf\xE9 \xFF.config");
    const QByteArray bytes = encodeConfig(changedSettings());
    // The file is created with POSIX calls on the encoded bytes, not through QFile; O_EXCL makes
    // the test fail if the name already exists.
    const int fd = ::open(encodeFileName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    QVERIFY(written);

    const ConfigFileResult result = readConfigFile(path);
    QCOMPARE(result.status, ConfigFileStatus::Loaded);
    QVERIFY(result.settings == changedSettings());
}

void TestConfigFile::writeReplacesAndLeavesNoTemporaryFile()
{
    const QString path = m_dir->filePath(QStringLiteral("named.config"));
    // The old contents are longer than the new, so any leftover tail would show in the comparison
    // below.
    QVERIFY(writeFixture(path, "old contents that are longer than the new ones"));

    QString error;
    QVERIFY2(writeFileAtomically(path, "new", &error), qPrintable(error));
    QCOMPARE(readAll(path), QByteArray("new"));
    // Hidden entries are listed too, so a temporary file left beside the target would make the
    // list longer.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("named.config")});
}

void TestConfigFile::failedWriteKeepsDirectoryAtTarget()
{
    QDir dir(m_dir->path());
    // The target path is a folder that holds a file, so replacing it must fail without touching
    // what is inside.
    QVERIFY(dir.mkdir(QStringLiteral("named.config")));
    const QString inside = dir.filePath(QStringLiteral("named.config/kept.txt"));
    QVERIFY(writeFixture(inside, "kept"));

    QString error;
    QVERIFY(!writeFileAtomically(dir.filePath(QStringLiteral("named.config")), "new", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(inside), QByteArray("kept"));
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("named.config")});
}

void TestConfigFile::failedWriteKeepsOldFileInReadOnlyFolder()
{
    // The root user can write into a read-only folder, so the test could not observe a failure.
    if (geteuid() == 0)
        QSKIP("permissions do not bind the root user");

    const QString folder = m_dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/named.config");
    QVERIFY(writeFixture(path, "old"));
    // Read and execute only: the existing file stays readable, but no entry can be created or
    // renamed in the folder.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Restores write permission when the test leaves, even through an early QVERIFY return, so the
    // temporary folder can be removed.
    const auto unlock = qScopeGuard([&folder] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });

    QString error;
    QVERIFY(!writeFileAtomically(path, "new", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(path), QByteArray("old"));
}

void TestConfigFile::writeToMissingFolderFails()
{
    const QString path = m_dir->filePath(QStringLiteral("absent/named.config"));
    QString error;
    QVERIFY(!writeFileAtomically(path, "new", &error));
    QVERIFY(!error.isEmpty());
    // A failed write must not create the target, nor the folder on its path.
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_ConfigFile.moc"
