/*
 * Exercises TLanguage, the loader of language text files. Each test writes INI-style files into
 * one temporary folder kept by the test object, loads them, then checks three things: the
 * key-to-text table from Strings(), GetText lookups and FileName(). The tests cover exact-case
 * lookup, repeated keys, reloading, fallback files, inputs that yield no texts, the static
 * ReadHeader, folder scanning with FindLanguageFiles, and every file in the MARKWELL_LANGUAGES_DIR
 * folder. Each of those files must give a name and supply every key in the required-keys list.
 */
#include "RequiredLanguageKeys.h"
#include "TLanguage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using markwell::TLanguage;

using TextTable = QMap<QString, QString>;

class TestTLanguage : public QObject
{
    Q_OBJECT

private slots:
    void getTextMatchesExactKey();
    void repeatedKeyKeepsFirstValue();
    void secondLoadReplacesFirst();
    // Each *_data slot fills a table of rows, and QTest runs the slot of the same name once per
    // row.
    void fallbackStandsInForMissingKeys_data();
    void fallbackStandsInForMissingKeys();
    void loadWithoutFallbackDropsTheOldOne();
    void largeFile();
    void loadWithoutTexts_data();
    void loadWithoutTexts();
    void readHeader_data();
    void readHeader();
    void findLanguageFiles_data();
    void findLanguageFiles();
    void findLanguageFilesInMissingFolder();
    void defaultLanguageIsShipped();
    void shippedLanguageFile_data();
    void shippedLanguageFile();

private:
    QString writeFile(const QString &name, const QByteArray &content);

    // One folder serves every test of this object, so files written by one test remain for later
    // ones. Names such as missing.ini are never written and so stay absent throughout.
    QTemporaryDir m_dir;
};

// Opening with WriteOnly truncates, so a data row that reuses a name gets fresh content. A failed
// open or short write aborts the whole run through qFatal, so no test ever reads a partial file.
QString TestTLanguage::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write test file %s", qPrintable(path));
    return path;
}

void TestTLanguage::getTextMatchesExactKey()
{
    // The content mixes CRLF endings, three leading bytes, padding around key and value, quoted
    // values and non-ASCII text. The expected table shows keys and values trimmed, surrounding
    // quotes removed while inner ones stay, and the [language] id left out of the texts.
    const QString path = writeFile(QStringLiteral("exact.ini"), "\xEF\xBB\xBF"
                                                                "[language]\r\nid=Deutsch\r\n"
                                                                "[General]\r\n"
                                                                "  Exit =  &Beenden  \r\n"
                                                                "FileExists=Datei \"vorhanden\"\r\n"
                                                                "Quoted=\" ; \"\r\n"
                                                                "Schließen=Schließen – 終了\r\n");
    TLanguage language;
    language.Load(path);

    QCOMPARE(language.Strings(), (TextTable{{"Exit", "&Beenden"},
                                            {"FileExists", "Datei \"vorhanden\""},
                                            {"Quoted", " ; "},
                                            {QStringLiteral("Schließen"), QStringLiteral("Schließen – 終了")}}));
    QCOMPARE(language.GetText("Exit"), QStringLiteral("&Beenden"));
    QCOMPARE(language.GetText(QStringLiteral("Schließen")), QStringLiteral("Schließen – 終了"));
    // Lookups are case-sensitive: "exit" and "EXIT" miss although "Exit" exists. A miss returns a
    // null QString, and so does asking for the header key id.
    QCOMPARE(language.GetText("exit"), QString());
    QCOMPARE(language.GetText("EXIT"), QString());
    QCOMPARE(language.GetText("id"), QString());
    QCOMPARE(language.GetText("Missing"), QString());
    QCOMPARE(language.FileName(), path);
}

void TestTLanguage::repeatedKeyKeepsFirstValue()
{
    // The reader finds the first key of a name whatever its letter case, so a key written
    // again in another case gets the first value too; the table stores each spelling once.
    const QString path =
        writeFile(QStringLiteral("repeated.ini"), "[general]\nExit=first\nOther=o\nExit=second\nEXIT=third\n"
                                                  "[general]\nExit=other section\nLate=late\n");
    TLanguage language;
    language.Load(path);

    // The second [general] header adds nothing: Late is absent and Exit keeps "first", not "other
    // section".
    QCOMPARE(language.Strings(), (TextTable{{"Exit", "first"}, {"EXIT", "first"}, {"Other", "o"}}));
}

void TestTLanguage::secondLoadReplacesFirst()
{
    const QString first = writeFile(QStringLiteral("first.ini"), "[general]\nExit=Quit\nOnlyFirst=1\n");
    const QString second = writeFile(QStringLiteral("second.ini"), "[general]\nExit=Beenden\nOnlySecond=2\n");
    TLanguage language;
    language.Load(first);
    language.Load(second);

    // A second Load replaces the table instead of merging, so OnlyFirst from the first file is
    // gone.
    QCOMPARE(language.Strings(), (TextTable{{"Exit", "Beenden"}, {"OnlySecond", "2"}}));
    QCOMPARE(language.GetText("OnlyFirst"), QString());
    QCOMPARE(language.FileName(), second);
}

void TestTLanguage::fallbackStandsInForMissingKeys_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    const QString file = writeFile(QStringLiteral("older.ini"), "[general]\nExit=Beenden\nBlank=\n");
    const QString missing = m_dir.filePath(QStringLiteral("missing.ini"));
    // These rows show that a key present with an empty value, such as Blank, returns "" rather
    // than the fallback's "Not blank". They also show that the fallback is consulted only for
    // absent keys and is matched case-sensitively as well.
    QTest::addRow("key in both files: the file's") << file << "Exit"
                                                   << "Beenden";
    QTest::addRow("key only in the fallback") << file << "Effects"
                                              << "Effects";
    QTest::addRow("key in the file with an empty text") << file << "Blank"
                                                        << "";
    QTest::addRow("key in neither") << file << "Nowhere"
                                    << "";
    QTest::addRow("letter case counts in the fallback") << file << "effects"
                                                        << "";
    // When the primary file is missing, every key resolves through the fallback alone.
    QTest::addRow("missing file") << missing << "Exit"
                                  << "Exit";
}

void TestTLanguage::fallbackStandsInForMissingKeys()
{
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QString, text);

    const QString english =
        writeFile(QStringLiteral("fallback.ini"), "[general]\nExit=Exit\nEffects=Effects\nBlank=Not blank\n");
    TLanguage language;
    // The fallback is reached only through GetText. Strings() never holds its keys, hence the
    // Effects check, and FileName() names the primary path even when that file is missing.
    language.Load(path, english);

    QCOMPARE(language.GetText(key), text);
    QCOMPARE(language.FileName(), path);
    QVERIFY(!language.Strings().contains("Effects"));
}

void TestTLanguage::loadWithoutFallbackDropsTheOldOne()
{
    const QString english = writeFile(QStringLiteral("english.ini"), "[general]\nExit=Exit\nEffects=Effects\n");
    const QString german = writeFile(QStringLiteral("german.ini"), "[general]\nExit=Beenden\n");
    TLanguage language;
    language.Load(german, english);
    QCOMPARE(language.GetText("Effects"), QStringLiteral("Effects"));
    // A one-argument Load forgets the earlier fallback, so Effects no longer resolves, while the
    // primary text still does.
    language.Load(german);
    QCOMPARE(language.GetText("Effects"), QString());
    QCOMPARE(language.GetText("Exit"), QStringLiteral("Beenden"));
}

void TestTLanguage::largeFile()
{
    // 100,000 texts, every one written again further on in other case: the table keeps
    // each spelling once with the first value. Only a hang or a quadratic load takes
    // anywhere near the bound.
    constexpr int Count = 100'000;
    // The first loop writes Text0 to Text99999 and the second TEXT0 to TEXT99999. The second group
    // reuses each first value, so TEXT99999 gives "first 99999" and the table holds 2 × 100,000
    // entries.
    QByteArray content = "[language]\nid=Large\n[general]\n";
    for (int i = 0; i < Count; ++i)
        content += "Text" + QByteArray::number(i) + "=first " + QByteArray::number(i) + '\n';
    for (int i = 0; i < Count; ++i)
        content += "TEXT" + QByteArray::number(i) + "=second\n";
    const QString path = writeFile(QStringLiteral("large.ini"), content);

    // The timer spans only construction and Load; building the content and writing the file are
    // outside the bound.
    QElapsedTimer timer;
    timer.start();
    TLanguage language;
    language.Load(path);
    QVERIFY2(timer.elapsed() < 10'000, "loading took far too long");

    QCOMPARE(language.Strings().size(), 2 * Count);
    QCOMPARE(language.GetText("Text0"), QStringLiteral("first 0"));
    QCOMPARE(language.GetText("TEXT99999"), QStringLiteral("first 99999"));
    QCOMPARE(TLanguage::ReadHeader(path).Name, QStringLiteral("Large"));
}

void TestTLanguage::loadWithoutTexts_data()
{
    QTest::addColumn<QString>("path");
    // Every row must leave no texts. The folder and /dev/zero rows pass only if Load returns on
    // input it cannot read as a file or that never reaches end of file; /dev/zero exists only on
    // Unix-like systems.
    QTest::addRow("missing file") << m_dir.filePath(QStringLiteral("missing.ini"));
    QTest::addRow("empty file") << writeFile(QStringLiteral("empty.ini"), "");
    QTest::addRow("no section general") << writeFile(QStringLiteral("nogeneral.ini"),
                                                     "[language]\nid=Nothing\n[generals]\nExit=Quit\n");
    QTest::addRow("folder") << m_dir.path();
    QTest::addRow("endless device") << QStringLiteral("/dev/zero");
}

void TestTLanguage::loadWithoutTexts()
{
    QFETCH(QString, path);
    TLanguage language;
    // A populated table is loaded first, so the row proves that a failed Load clears the earlier
    // texts instead of merely starting empty. FileName still records the failed path.
    language.Load(writeFile(QStringLiteral("full.ini"), "[general]\nExit=Quit\n"));
    language.Load(path);

    QVERIFY(language.Strings().isEmpty());
    QCOMPARE(language.GetText("Exit"), QString());
    QCOMPARE(language.FileName(), path);
}

void TestTLanguage::readHeader_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    // The first row's id under [general] is ignored. In the second row, section and key names
    // match in any letter case and the value is trimmed. Absent section, key or file all give an
    // empty name.
    QTest::addRow("name") << writeFile(QStringLiteral("h1.ini"), "[general]\nid=Not this\n[language]\nid=English\n")
                          << "English";
    QTest::addRow("UTF-8 name, key in other case")
        << writeFile(QStringLiteral("h2.ini"), "[Language]\nID = Français\n") << QStringLiteral("Français");
    QTest::addRow("no key id") << writeFile(QStringLiteral("h3.ini"), "[language]\nname=English\n") << "";
    QTest::addRow("no section language") << writeFile(QStringLiteral("h4.ini"), "[general]\nExit=Quit\n") << "";
    QTest::addRow("missing file") << m_dir.filePath(QStringLiteral("missing.ini")) << "";
}

void TestTLanguage::readHeader()
{
    QFETCH(QString, path);
    QFETCH(QString, name);

    const QString loaded = writeFile(QStringLiteral("loaded.ini"), "[general]\nExit=Quit\n");
    TLanguage language;
    // ReadHeader is static; the test checks that calling it leaves an instance's loaded table and
    // file name untouched.
    language.Load(loaded);

    QCOMPARE(TLanguage::ReadHeader(path).Name, name);
    QCOMPARE(language.Strings(), (TextTable{{"Exit", "Quit"}}));
    QCOMPARE(language.FileName(), loaded);
}

void TestTLanguage::findLanguageFiles_data()
{
    QTest::addColumn<bool>("trailingSlash");
    QTest::addRow("folder without trailing slash") << false;
    QTest::addRow("folder with trailing slash") << true;
}

void TestTLanguage::findLanguageFiles()
{
    QFETCH(bool, trailingSlash);

    // A private folder keeps m_dir's files out of the listing.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    for (const char *name :
         {"english.ini", "deutsch.ini", "UPPER.INI", ".hidden.ini", "notes.txt", "ini", "x.ini.bak"}) {
        // Opening for writing creates an empty file, which is closed when the loop body ends.
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(folder.mkdir(QStringLiteral("extra.ini")));
    QVERIFY(folder.mkdir(QStringLiteral("other")));

    const QString prefix = dir.path() + u'/';
    const QString argument = trailingSlash ? prefix : dir.path();
    // Only names ending in .ini, in any letter case, are kept, including a hidden file and a
    // folder named extra.ini. notes.txt, ini, x.ini.bak and the folder other are dropped. Entries
    // come in code-point order, '.' before uppercase before lowercase, and are joined with a
    // single slash whether or not the argument ends in one.
    QCOMPARE(TLanguage::FindLanguageFiles(argument),
             (QStringList{prefix + ".hidden.ini", prefix + "UPPER.INI", prefix + "deutsch.ini", prefix + "english.ini",
                          prefix + "extra.ini"}));
}

void TestTLanguage::findLanguageFilesInMissingFolder()
{
    // A folder that does not exist yields an empty list rather than an error.
    QVERIFY(TLanguage::FindLanguageFiles(m_dir.filePath(QStringLiteral("no such folder"))).isEmpty());
}

void TestTLanguage::defaultLanguageIsShipped()
{
    const QString languagesDir = QStringLiteral(MARKWELL_LANGUAGES_DIR);
    QVERIFY(TLanguage::FindLanguageFiles(languagesDir).contains(languagesDir + "/english.ini"));
    QCOMPARE(TLanguage::ReadHeader(languagesDir + "/english.ini").Name, QStringLiteral("English"));
}

void TestTLanguage::shippedLanguageFile_data()
{
    QTest::addColumn<QString>("path");
    // Rows are named by the bare file name, one per file found in the shipped folder.
    const QStringList paths = TLanguage::FindLanguageFiles(QStringLiteral(MARKWELL_LANGUAGES_DIR));
    for (const QString &path : paths)
        QTest::addRow("%s", qPrintable(QFileInfo(path).fileName())) << path;
}

void TestTLanguage::shippedLanguageFile()
{
    QFETCH(QString, path);

    QVERIFY(!TLanguage::ReadHeader(path).Name.isEmpty());

    TLanguage language;
    language.Load(path);
    QStringList missing;
    // Every required key with an empty or absent text is collected, so one failure lists all the
    // gaps. An empty value counts as missing here, even though Load stores it.
    for (const char *key : markwell::test::requiredLanguageKeys) {
        if (language.GetText(QString::fromLatin1(key)).isEmpty())
            missing.append(QString::fromLatin1(key));
    }
    QVERIFY2(missing.isEmpty(), qPrintable("no text for: " + missing.join(u", ")));
}

QTEST_GUILESS_MAIN(TestTLanguage)
#include "tst_TLanguage.moc"
