/*
 * Tests IniFile, which parses INI text from a path or from bytes and answers lookups by section
 * and key and listings of a section's keys. The readString rows check each parsing rule through
 * both the path constructor and fromBytes, which must agree, and the sectionKeys rows check
 * listing order and which section header counts. Further tests cover values longer than a fixed
 * buffer, paths that cannot be read, files that would block or are past MaxFileBytes, and large
 * inputs timed against a bound so that a quadratic parse shows. A lookup that finds nothing
 * returns the default it was given.
 */
#include "FileNames.h"
#include "IniFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using markwell::IniFile;

namespace {

// A generous bound that only a hang or a quadratic parse would pass, never a slow machine.
constexpr qint64 HangBoundMs = 10'000;

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void readString_data();
    void readString();
    void sectionKeys_data();
    void sectionKeys();
    void longValue();
    void unreadableFile_data();
    void unreadableFile();
    void hostileFile_data();
    void hostileFile();
    void largeFile_data();
    void largeFile();

private:
    QString writeFile(const QByteArray &content);

    // One folder for the whole test object; the counter in writeFile keeps the file names of
    // different rows apart.
    QTemporaryDir m_dir;
    int m_fileCount = 0;
};

QString TestIniFile::writeFile(const QByteArray &content)
{
    // Numbered names give each call a new file, and the files of earlier rows stay until the
    // object is destroyed.
    const QString path = m_dir.filePath(QStringLiteral("file%1.ini").arg(++m_fileCount));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write test file %s", qPrintable(path));
    return path;
}

void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The default readString passes below; a row that expects it means the key must not be found.
    const QString fallback = QStringLiteral("<default>");

    QTest::addRow("exact names") << QByteArray("[general]\nExit=Quit\n") << "general"
                                 << "Exit"
                                 << "Quit";
    // Section names match in any letter case, and so do key names in the next row.
    QTest::addRow("section name in other case") << QByteArray("[General]\nExit=Quit\n") << "GENERAL"
                                                << "Exit"
                                                << "Quit";
    QTest::addRow("key name in other case") << QByteArray("[general]\nExit=Quit\n") << "general"
                                            << "eXIT"
                                            << "Quit";
    // Blanks around the brackets, the section name, the key and the value are removed, while the
    // blank inside "Quit now" stays.
    QTest::addRow("blanks trimmed") << QByteArray("  [ general ]  \n \t Exit \t=  Quit now \t\n") << "general"
                                    << "Exit"
                                    << "Quit now";
    // A semicolon starts a comment only as a line's first non-blank character; inside a value it
    // is text.
    QTest::addRow("semicolon inside value") << QByteArray("[general]\nExit=Quit ; now\n") << "general"
                                            << "Exit"
                                            << "Quit ; now";
    // The value starts after the first equals sign, so any later ones stay part of it.
    QTest::addRow("equals sign inside value") << QByteArray("[general]\nExit=a=b\n") << "general"
                                              << "Exit"
                                              << "a=b";
    // Quotes are removed only as a matching pair around the whole value, and the blanks inside
    // them are kept.
    QTest::addRow("double quotes removed") << QByteArray("[general]\nExit=\"  Quit  \"\n") << "general"
                                           << "Exit"
                                           << "  Quit  ";
    QTest::addRow("single quotes removed") << QByteArray("[general]\nExit='Quit'\n") << "general"
                                           << "Exit"
                                           << "Quit";
    QTest::addRow("unmatched quotes kept") << QByteArray("[general]\nExit=\"Quit'\n") << "general"
                                           << "Exit"
                                           << "\"Quit'";
    // A single quote character cannot be both ends of a pair, so it stays as the value.
    QTest::addRow("lone quote kept") << QByteArray("[general]\nExit=\"\n") << "general"
                                     << "Exit"
                                     << "\"";
    QTest::addRow("inner quotes kept") << QByteArray("[general]\nExit=say \"hi\"\n") << "general"
                                       << "Exit"
                                       << "say \"hi\"";
    // An empty value still counts as found, so the default is not returned.
    QTest::addRow("empty value is not the default") << QByteArray("[general]\nExit=\n") << "general"
                                                    << "Exit"
                                                    << "";
    // The first occurrence wins, even over the same key written in other case.
    QTest::addRow("first of a repeated key")
        << QByteArray("[general]\nExit=first\nEXIT=second\nExit=third\n") << "general"
        << "Exit"
        << "first";
    // A section named again later is ignored, so A is 1 from the first [general].
    QTest::addRow("first of a repeated section")
        << QByteArray("[general]\nA=1\n[other]\nB=2\n[GENERAL]\nA=3\nC=4\n") << "general"
        << "A"
        << "1";
    // Keys under the repeated header are not merged into the first one, so C=4 is not found.
    QTest::addRow("repeated section adds no keys") << QByteArray("[general]\nA=1\n[general]\nC=4\n") << "general"
                                                   << "C" << fallback;
    QTest::addRow("comment line") << QByteArray("[general]\n;Exit=commented\n  ; Exit=indented\nExit=Quit\n")
                                  << "general"
                                  << "Exit"
                                  << "Quit";
    QTest::addRow("line without equals sign") << QByteArray("[general]\nExit\nExit=Quit\n") << "general"
                                              << "Exit"
                                              << "Quit";
    QTest::addRow("key in another section") << QByteArray("[general]\n[other]\nExit=Quit\n") << "general"
                                            << "Exit" << fallback;
    // Lines before the first header belong to no section.
    QTest::addRow("key before any section") << QByteArray("Exit=Quit\n[general]\n") << "general"
                                            << "Exit" << fallback;
    QTest::addRow("missing section") << QByteArray("[other]\nExit=Quit\n") << "general"
                                     << "Exit" << fallback;
    // A byte order mark at the very start and CRLF line ends are both accepted.
    QTest::addRow("byte order mark and CRLF")
        << QByteArray("\xEF\xBB\xBF[general]\r\nExit=Quit\r\nNext=2\r\n") << "general"
        << "Exit"
        << "Quit";
    // A lone CR also ends a line, so Next is found after Exit.
    QTest::addRow("CR line ends") << QByteArray("[general]\rExit=Quit\rNext=2\r") << "general"
                                  << "Next"
                                  << "2";
    QTest::addRow("no line end at the end") << QByteArray("[general]\nExit=Quit") << "general"
                                            << "Exit"
                                            << "Quit";
    // Case matching covers letters outside ASCII: GÉNÉRAL finds [général] and schließen finds
    // Schließen.
    QTest::addRow("UTF-8 text") << QByteArray("[général]\nSchließen=Beenden – ändern 終了\n") << "GÉNÉRAL"
                                << "schließen" << QStringLiteral("Beenden – ändern 終了");
    // Case matching also holds for a letter outside the Basic Multilingual Plane, which QString
    // stores as a surrogate pair.
    QTest::addRow("letters outside the BMP in other case") << QByteArray("[general]\n\xF0\x90\x90\x80x=deseret\n")
                                                           << "general" << QStringLiteral("\U00010428X") << "deseret";
    // Lookup folds case fully, so the final and the capital form of sigma name the same key.
    QTest::addRow("Greek final sigma folds like sigma")
        << QByteArray("[general]\n\xCE\xA3=sigma\n") << "general" << QStringLiteral("\u03C2") << "sigma";
    QTest::addRow("CR then CRLF is one empty line") << QByteArray("[general]\r\r\nExit=Quit\r") << "general"
                                                    << "Exit"
                                                    << "Quit";
    // The mark is removed only as the first bytes of the text; anywhere else it stays part of the
    // key, so Exit is not found.
    QTest::addRow("byte order mark only at the start") << QByteArray("[general]\n\xEF\xBB\xBF"
                                                                     "Exit=Quit\n")
                                                       << "general"
                                                       << "Exit" << fallback;
    // Each byte that is not valid UTF-8 becomes U+FFFD instead of ending the value.
    QTest::addRow("bytes that are not UTF-8") << QByteArray("[general]\nExit=a\xFF\xFE\n") << "general"
                                              << "Exit" << QStringLiteral("a\uFFFD\uFFFD");
    // The explicit length of 19 keeps the NUL and the bytes after it; without it the literal would
    // end at the NUL.
    QTest::addRow("NUL inside a value") << QByteArray("[general]\nExit=a\0b\n", 19) << "general"
                                        << "Exit" << QStringLiteral("a\u0000b");
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const IniFile ini(writeFile(content));
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), expected);
    // The same bytes passed straight in must give the same answer as the file.
    QCOMPARE(IniFile::fromBytes(content).readString(section, key, QStringLiteral("<default>")), expected);
}

void TestIniFile::sectionKeys_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("expected");

    // Keys come in file order, repeats in other case included, with the blanks trimmed from " Mid
    // ".
    QTest::addRow("file order, repeats listed") << QByteArray("[general]\nZed=1\nAlpha=2\nzed=3\n Mid =4\n")
                                                << "general" << QStringList{"Zed", "Alpha", "zed", "Mid"};
    QTest::addRow("only the named section")
        << QByteArray("[language]\nid=x\n[general]\nA=1\n[other]\nB=2\n") << "GENERAL" << QStringList{"A"};
    QTest::addRow("comments and lines without equals skipped")
        << QByteArray("[general]\n; A=1\nplain text\n\nB=2\n") << "general" << QStringList{"B"};
    // Only the first [general] counts, so B under the later [General] is not listed.
    QTest::addRow("repeated section ignored")
        << QByteArray("[general]\nA=1\n[other]\n[General]\nB=2\n") << "general" << QStringList{"A"};
    QTest::addRow("empty section") << QByteArray("[general]\n[other]\nA=1\n") << "general" << QStringList{};
    QTest::addRow("missing section") << QByteArray("[other]\nA=1\n") << "general" << QStringList{};
}

void TestIniFile::sectionKeys()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QStringList, expected);

    const IniFile ini(writeFile(content));
    QCOMPARE(ini.sectionKeys(section), expected);
}

void TestIniFile::longValue()
{
    // Far beyond the 2047 characters the classic reader cut values to.
    QString value;
    // Digits are repeated until the value reaches 5000 characters; reading After afterwards checks
    // that the long line did not spill into the next one.
    for (int i = 0; value.size() < 5000; ++i)
        value += QString::number(i % 10);
    const IniFile ini(writeFile("[general]\nLong=" + value.toUtf8() + "\nAfter=1\n"));
    QCOMPARE(ini.readString("general", "Long", QString()), value);
    QCOMPARE(ini.readString("general", "After", QString()), QStringLiteral("1"));
}

void TestIniFile::unreadableFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addRow("missing file") << m_dir.filePath(QStringLiteral("missing.ini"));
    // A folder and an empty path behave like a missing file: an empty listing, and the default
    // returned.
    QTest::addRow("folder") << m_dir.path();
    QTest::addRow("empty path") << QString();
}

void TestIniFile::unreadableFile()
{
    QFETCH(QString, path);
    const IniFile ini(path);
    QVERIFY(ini.sectionKeys("general").isEmpty());
    QCOMPARE(ini.readString("general", "Exit", QStringLiteral("fallback")), QStringLiteral("fallback"));
}

void TestIniFile::hostileFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("FIFO without a writer") << "fifo";
    QTest::addRow("endless device") << "/dev/zero";
    QTest::addRow("sparse file past the cap") << "sparse";
}

void TestIniFile::hostileFile()
{
    QFETCH(QString, kind);

    QString path = kind;
    if (kind == QLatin1String("fifo")) {
        path = m_dir.filePath(QStringLiteral("pipe.ini"));
        // No writer ever opens this FIFO, so a blocking open or read on it would never return.
        QVERIFY(::mkfifo(markwell::encodeFileName(path).constData(), 0600) == 0);
    } else if (kind == QLatin1String("sparse")) {
        // Valid text at the start, then a hole that takes the file past the cap.
        path = writeFile("[general]\nExit=Quit\n");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // One byte past MaxFileBytes: the file is refused as a whole, so even the valid text at
        // its start is not read.
        QVERIFY(file.resize(IniFile::MaxFileBytes + 1));
    }

    QElapsedTimer timer;
    timer.start();
    const IniFile ini(path);
    QVERIFY2(timer.elapsed() < HangBoundMs, "reading the file hung");
    QVERIFY(ini.sectionKeys("general").isEmpty());
    QCOMPARE(ini.readString("general", "Exit", QStringLiteral("fallback")), QStringLiteral("fallback"));
}

void TestIniFile::largeFile_data()
{
    QTest::addColumn<int>("sections");
    QTest::addColumn<int>("keysPerSection");
    QTest::addColumn<bool>("repeatKeys");

    QTest::addRow("100000 keys in one section") << 1 << 100'000 << false;
    QTest::addRow("100000 sections") << 100'000 << 1 << false;
    QTest::addRow("one key written 100000 times in changing case") << 1 << 100'000 << true;
}

void TestIniFile::largeFile()
{
    QFETCH(int, sections);
    QFETCH(int, keysPerSection);
    QFETCH(bool, repeatKeys);

    QByteArray content;
    for (int s = 0; s < sections; ++s) {
        content += "[Section" + QByteArray::number(s) + "]\n";
        for (int k = 0; k < keysPerSection; ++k) {
            // With repeatKeys the key alternates between key and KEY, so a section holds 100000
            // entries for a single name.
            const QByteArray key = repeatKeys ? (k % 2 ? "KEY" : "key") : "Key" + QByteArray::number(k);
            content += key + '=' + "value " + QByteArray::number(s) + '.' + QByteArray::number(k) + '\n';
        }
    }

    QElapsedTimer timer;
    timer.start();
    const IniFile ini(writeFile(content));
    // Headers are written as Section, so looking them up as SECTION also checks matching without
    // regard to case.
    const QString lastSection = QStringLiteral("SECTION%1").arg(sections - 1);
    const QStringList keys = ini.sectionKeys(lastSection);
    QString lastValue;
    for (const QString &key : keys)
        lastValue = ini.readString(lastSection, key, QString());
    QVERIFY2(timer.elapsed() < HangBoundMs, "reading and looking up took far too long");

    // Repeats are listed, so the count equals keysPerSection even when every key is the same name.
    QCOMPARE(keys.size(), keysPerSection);
    // With repeated keys every lookup returns the first entry, so lastKey is 0; in the "100000
    // sections" row the expected value is "value 99999.0".
    const int lastKey = repeatKeys ? 0 : keysPerSection - 1;
    QCOMPARE(lastValue, QStringLiteral("value %1.%2").arg(sections - 1).arg(lastKey));
    // section0 and KEY0 match Section0 and Key0 only because case is ignored; with repeated keys,
    // Key finds the first entry, key.
    QCOMPARE(ini.readString("section0", repeatKeys ? "Key" : "KEY0", QString()), QStringLiteral("value 0.0"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_IniFile.moc"
