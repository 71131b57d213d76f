/*
 * Tests CheckedFile, which writes into a temporary file beside a destination and puts it in place
 * on commit, and temporaryPathBeside, which makes names for such temporaries. Each row gets a
 * fresh folder from init, builds files in it, drives a CheckedFile through open or adopt, stream
 * writes and commit, and then checks the folder's raw entries and their contents. The rows cover a
 * temporary name the caller chooses, a file already at that name, taking over a temporary another
 * writer left, reading back through the stream before commit, names that are not UTF-8, and the
 * shape of generated names.
 */
#include "CheckedFile.h"
#include "FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace markwell;

namespace {

// Turns an errno value into the C library's message, decoded from the locale's encoding, so it can
// be compared with errorString.
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder's entries as raw bytes: QDir would show a name that is not UTF-8 changed.
QList<QByteArray> rawEntries(const QString &folder)
{
    QList<QByteArray> names;
    // A folder that cannot be opened gives an empty list, which then fails the comparison that
    // uses it.
    DIR *listing = ::opendir(QFile::encodeName(folder).constData());
    if (listing == nullptr)
        return names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(listing);
    // Sorted so comparisons do not depend on the order readdir returns; ".work-1.png" comes before
    // "out.png" because '.' is below 'o'.
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // Gives empty bytes when the file cannot be opened, so a missing file fails the comparison
    // instead of stopping the test here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeTo(std::FILE *stream, const QByteArray &bytes)
{
    // True only when fwrite reports every byte as taken; bytes still held in the stream's buffer
    // count as written.
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
}

} // namespace

// Each data row starts with its own folder, so entries left by one row never show up in the next.
class TestCheckedFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void chosenTemporary_data();
    void chosenTemporary();
    void temporaryInTheWayIsLeftAlone();
    void adoptedTemporary_data();
    void adoptedTemporary();
    void streamReadsBackWhatWasWritten();
    void namesThatAreNotUtf8();
    void temporaryNameBeside_data();
    void temporaryNameBeside();

private:
    // Full path of a name inside the current row's folder; valid only once init has emplaced
    // m_folder.
    QString path(const QString &name) const { return m_folder->filePath(name); }
    // Kept in an optional so init can replace it before every row; emplace destroys the previous
    // QTemporaryDir, which removes its folder.
    std::optional<QTemporaryDir> m_folder;
};

void TestCheckedFile::init()
{
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
}

void TestCheckedFile::chosenTemporary_data()
{
    QTest::addColumn<bool>("commit");
    QTest::addColumn<QList<QByteArray>>("entriesAfter");

    // Both rows expect only out.png: once committed, the temporary has replaced it; once given up,
    // leaving the scope has removed the temporary.
    QTest::addRow("committed: moved over the destination") << true << QList<QByteArray>{"out.png"};
    QTest::addRow("given up: removed, the old file kept") << false << QList<QByteArray>{"out.png"};
}

// A caller that names the temporary file (to clean up after a writer that was killed)
// finds it exactly there while writing, and never after.
void TestCheckedFile::chosenTemporary()
{
    QFETCH(bool, commit);
    QFETCH(QList<QByteArray>, entriesAfter);
    {
        QFile old(path(QStringLiteral("out.png")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    {
        // The second argument names the temporary, instead of letting CheckedFile choose one.
        CheckedFile file(path(QStringLiteral("out.png")), path(QStringLiteral(".work-1.png")));
        QVERIFY2(file.open(), qPrintable(file.errorString()));
        QCOMPARE(file.temporaryPath(), path(QStringLiteral(".work-1.png")));
        // While the file is open, the temporary and the untouched old file stand side by side.
        QCOMPARE(rawEntries(m_folder->path()), (QList<QByteArray>{".work-1.png", "out.png"}));
        QVERIFY(writeTo(file.stream(), "new"));
        // Without commit, the block ends with the file still open, and the new bytes must be
        // thrown away.
        if (commit)
            QVERIFY2(file.commit(), qPrintable(file.errorString()));
    }
    QCOMPARE(rawEntries(m_folder->path()), entriesAfter);
    QCOMPARE(contentsOf(path(QStringLiteral("out.png"))), commit ? QByteArray("new") : QByteArray("old"));
}

// O_EXCL: a file already at the temporary name belongs to someone else.
void TestCheckedFile::temporaryInTheWayIsLeftAlone()
{
    {
        QFile other(path(QStringLiteral(".work-1.png")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("someone else's");
    }
    {
        CheckedFile file(path(QStringLiteral("out.png")), path(QStringLiteral(".work-1.png")));
        // open refuses with EEXIST instead of truncating the file that is in the way.
        QVERIFY(!file.open());
        QCOMPARE(file.errorString(), systemText(EEXIST));
        // commit after a failed open also fails, so nothing is moved over out.png.
        QVERIFY(!file.commit());
    }
    // No out.png appears, and the other file keeps its name and its bytes.
    QCOMPARE(rawEntries(m_folder->path()), QList<QByteArray>{".work-1.png"});
    QCOMPARE(contentsOf(path(QStringLiteral(".work-1.png"))), QByteArray("someone else's"));
}

void TestCheckedFile::adoptedTemporary_data()
{
    QTest::addColumn<QString>("left");  // what the writer that died left at the temporary name
    QTest::addColumn<int>("error");     // why adopting it fails, or 0
    QTest::addColumn<QByteArray>("result");

    QTest::addRow("a whole file: moved into place") << "file" << 0 << QByteArray("new");
    QTest::addRow("nothing: the old file kept") << "nothing" << ENOENT << QByteArray("old");
    // The link points at secret; adopting it must fail with ELOOP rather than move secret's bytes
    // into out.png.
    QTest::addRow("a link: never followed") << "link" << ELOOP << QByteArray("old");
    QTest::addRow("a folder: not taken") << "folder" << EISDIR << QByteArray("old");
}

// A writer that flushed its file whole and then died leaves it for another to move into
// place, with the same checks as its own commit would have made.
void TestCheckedFile::adoptedTemporary()
{
    QFETCH(QString, left);
    QFETCH(int, error);
    QFETCH(QByteArray, result);
    {
        QFile old(path(QStringLiteral("out.png")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        QFile secret(path(QStringLiteral("secret")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
    }
    const QString temporary = path(QStringLiteral(".work-1.png"));
    // Each row leaves something different at the temporary name; for "nothing" no file is made at
    // all.
    if (left == u"file") {
        QFile written(temporary);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write("new");
    } else if (left == u"link") {
        QVERIFY(QFile::link(path(QStringLiteral("secret")), temporary));
    } else if (left == u"folder") {
        QVERIFY(QDir().mkdir(temporary));
    }

    // There is no open here: adopt stands in for open when the file is already written.
    CheckedFile file(path(QStringLiteral("out.png")), temporary);
    if (error == 0) {
        QVERIFY2(file.adopt(), qPrintable(file.errorString()));
        QVERIFY2(file.commit(), qPrintable(file.errorString()));
    } else {
        QVERIFY(!file.adopt());
        QCOMPARE(file.errorString(), systemText(error));
    }
    QCOMPARE(contentsOf(path(QStringLiteral("out.png"))), result);
    // secret must keep its bytes in every row, so a link that was followed would show up here.
    QCOMPARE(contentsOf(path(QStringLiteral("secret"))), QByteArray("secret"));
    // After a successful commit, the temporary name is gone because it was moved into place.
    if (error == 0)
        QVERIFY(!QFileInfo::exists(temporary));
}

// A writer may go back over what it wrote (a header fixed up at the end) before the
// commit, on the same stream.
void TestCheckedFile::streamReadsBackWhatWasWritten()
{
    // Only the destination is given, so CheckedFile chooses the temporary name itself.
    CheckedFile file(path(QStringLiteral("out.tga")));
    QVERIFY(file.open());
    std::FILE *stream = file.stream();
    QVERIFY(writeTo(stream, "0123456789"));
    // Seeking to offset 2 and reading 3 bytes of "0123456789" gives "234", which shows the stream
    // can read as well as write.
    QCOMPARE(std::fseek(stream, 2, SEEK_SET), 0);
    char middle[4] = {};
    QCOMPARE(std::fread(middle, 1, 3, stream), size_t(3));
    QCOMPARE(QByteArray(middle), QByteArray("234"));
    QCOMPARE(std::fseek(stream, 0, SEEK_SET), 0);
    // Writing over the first two bytes gives "ab23456789" after commit, without cutting off the
    // rest.
    QVERIFY(writeTo(stream, "ab"));
    QVERIFY2(file.commit(), qPrintable(file.errorString()));
    QCOMPARE(contentsOf(path(QStringLiteral("out.tga"))), QByteArray("ab23456789"));
}

void TestCheckedFile::namesThatAreNotUtf8()
{
    const QByteArray rawName = "stamped_caf\xE9.png"; // Latin-1, not UTF-8
    // The test relies on CheckedFile mapping this name back to the same raw bytes; the entries are
    // checked as raw bytes afterwards.
    const QString destination = decodeFileName(QFile::encodeName(m_folder->path()) + '/' + rawName);
    // An old file of that name, private: the new one takes its place and its mode.
    const int old = ::open((QFile::encodeName(m_folder->path()) + '/' + rawName).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(old >= 0);
    ::close(old);
    CheckedFile file(destination);
    QVERIFY2(file.open(), qPrintable(file.errorString()));
    QVERIFY(writeTo(file.stream(), "new"));
    QVERIFY2(file.commit(), qPrintable(file.errorString()));

    // Only the raw name is left: no temporary, and no copy under a re-encoded name.
    QCOMPARE(rawEntries(m_folder->path()), QList<QByteArray>{rawName});
    struct stat info = {};
    QVERIFY(::stat((QFile::encodeName(m_folder->path()) + '/' + rawName).constData(), &info) == 0);
    // Three bytes, the "new" that was written.
    QCOMPARE(info.st_size, off_t(3));
    // The 07777 mask keeps the permission and special bits; 0600 is the old file's mode, so the
    // new file took it over instead of getting a default.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
}

void TestCheckedFile::temporaryNameBeside_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("extension");

    QTest::addRow("extension kept") << "out/stamped_a.png"
                                    << "out/"
                                    << ".png";
    QTest::addRow("no extension") << "out/stamped_a"
                                  << "out/"
                                  << "";
    // The test expects the dot in the folder name not to count as an extension.
    QTest::addRow("dot in the folder only") << "out.d/stamped_a"
                                            << "out.d/"
                                            << "";
    QTest::addRow("no folder") << "stamped_a.jpg"
                               << ""
                               << ".jpg";
}

void TestCheckedFile::temporaryNameBeside()
{
    QFETCH(QString, destination);
    QFETCH(QString, folder);
    QFETCH(QString, extension);
    const QString temporary = temporaryPathBeside(destination);
    // The folder, then ".markwell-", sixteen lowercase hex digits and the extension; the base name
    // stamped_a is not part of it. Both parts are escaped so their dots match only dots.
    const QRegularExpression shape(QStringLiteral("^%1\\.markwell-[0-9a-f]{16}%2$")
                                       .arg(QRegularExpression::escape(folder), QRegularExpression::escape(extension)));
    QVERIFY2(shape.match(temporary).hasMatch(), qPrintable(temporary));
    // A second call gives a different name, so two writers to one destination do not share a
    // temporary.
    QVERIFY(temporaryPathBeside(destination) != temporary);
}

QTEST_GUILESS_MAIN(TestCheckedFile)
#include "tst_CheckedFile.moc"
