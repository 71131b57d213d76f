/*
 * Checks the two functions that choose the interface language at start. messagesLocale reads the
 * locale for messages from a process environment, and languageFileNameForLocale maps a locale
 * string to the name of a language file. Each test has a _data slot that fills a table of rows and
 * a matching slot that makes one comparison per row, so adding a case takes one more addRow.
 */
#include "StartLanguage.h"

#include <QtTest>

using namespace markwell;

class TestStartLanguage : public QObject
{
    Q_OBJECT

private slots:
    void messagesLocale_data();
    void messagesLocale();
    void languageFileNameForLocale_data();
    void languageFileNameForLocale();
};

void TestStartLanguage::messagesLocale_data()
{
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("locale");

    // The rows show the order of precedence: LC_ALL wins over LC_MESSAGES, and LC_MESSAGES wins
    // over LANG.
    QTest::addRow("LANG alone") << QString() << QString() << "fr_FR.UTF-8"
                                << "fr_FR.UTF-8";
    QTest::addRow("LC_MESSAGES before LANG") << QString() << "de_DE.UTF-8"
                                             << "fr_FR.UTF-8"
                                             << "de_DE.UTF-8";
    QTest::addRow("LC_ALL before both") << "zh_CN.UTF-8"
                                        << "de_DE.UTF-8"
                                        << "fr_FR.UTF-8"
                                        << "zh_CN.UTF-8";
    // An empty LC_ALL is passed over, so LANG's de_CH is returned; the last row expects a null
    // string when none of the three variables is set.
    QTest::addRow("an empty one counts as unset") << "" << QString() << "de_CH"
                                                  << "de_CH";
    QTest::addRow("none") << QString() << QString() << QString() << QString();
}

void TestStartLanguage::messagesLocale()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(QString, locale);

    QProcessEnvironment environment;
    // LC_CTYPE is set in every row, and no row expects ja_JP.UTF-8, so a function that fell back
    // to the character-type locale would fail.
    environment.insert("LC_CTYPE", "ja_JP.UTF-8"); // not the messages' locale
    // A null column leaves the variable out of the environment altogether, while the empty string
    // in the fourth row is inserted as a variable that is set but empty.
    if (!lcAll.isNull())
        environment.insert("LC_ALL", lcAll);
    if (!lcMessages.isNull())
        environment.insert("LC_MESSAGES", lcMessages);
    if (!lang.isNull())
        environment.insert("LANG", lang);
    QCOMPARE(markwell::messagesLocale(environment), locale);
}

void TestStartLanguage::languageFileNameForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("file");

    // The language code in front of the underscore, dot or at sign decides the file, in any letter
    // case. The es_ES, C, POSIX and empty rows expect english.ini, and frr_DE shows that a longer
    // code beginning with fr is not taken as French.
    QTest::addRow("de") << "de"
                        << "deutsch.ini";
    QTest::addRow("de_DE.UTF-8") << "de_DE.UTF-8"
                                 << "deutsch.ini";
    QTest::addRow("de_AT@euro") << "de_AT@euro"
                                << "deutsch.ini";
    QTest::addRow("fr_BE.ISO-8859-1") << "fr_BE.ISO-8859-1"
                                      << "francais.ini";
    QTest::addRow("zh_TW.UTF-8") << "zh_TW.UTF-8"
                                 << "chinese.ini";
    QTest::addRow("upper case") << "DE_DE"
                                << "deutsch.ini";
    QTest::addRow("en_US.UTF-8") << "en_US.UTF-8"
                                 << "english.ini";
    QTest::addRow("a language with no file") << "es_ES.UTF-8"
                                             << "english.ini";
    QTest::addRow("a longer code that starts alike") << "frr_DE"
                                                     << "english.ini";
    QTest::addRow("C") << "C"
                       << "english.ini";
    QTest::addRow("POSIX") << "POSIX"
                           << "english.ini";
    QTest::addRow("empty") << ""
                           << "english.ini";
}

void TestStartLanguage::languageFileNameForLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, file);

    QCOMPARE(markwell::languageFileNameForLocale(locale), file);
}

QTEST_GUILESS_MAIN(TestStartLanguage)
#include "tst_StartLanguage.moc"
