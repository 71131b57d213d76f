/*
 * Tests saving, loading, listing and restoring stamp configurations in the main window, with
 * FormFixture providing the program folder, the recording dialogs and the window. changeEverything
 * moves every configured control away from its default, and writeConfiguration writes a file
 * through writeConfigFile as another run would. Tests compare currentSettings before and after a
 * save, a load or a restart, and compare saved bytes with encodeConfig. startup.config, written
 * when a window is destroyed, holds both the settings and the name of the configuration last
 * loaded or saved.
 */
#include "ConfigCodec.h"
#include "ConfigFile.h"
#include "FormFixture.h"
#include "TaTagButton.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

using namespace markwell;
using markwell::test::FormFixture;

namespace {

// A missing or unreadable file reads as an empty array, so a comparison against it fails instead
// of stopping the test.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets every control that a configuration holds away from its built-in state.
void changeEverything(TForm1 &form, const QString &folder)
{
    // Mark type 1 selects the text stamp. The handlers are called directly after each index change
    // so the panels match.
    form.lstMarkType->setCurrentIndex(1);
    form.lstMarkTypeChange();
    form.txtMark->setText(folder + "/stamp.png");
    form.Edit1->setText(QStringLiteral("© Ünïcode"));
    StampFont font;
    font.face = QStringLiteral("DejaVu Serif");
    font.pointSize = 33;
    font.color = 0x123456;
    font.italic = true;
    font.strikeOut = true;
    form.setMarkFont(font);
    form.lstMarkPosType->setCurrentIndex(0);
    form.lstMarkPosTypeChange();
    form.txtXOffset->setText(QStringLiteral("$10"));
    form.txtYOffset->setText(QStringLiteral("-7"));
    form.lstXOffset->setCurrentIndex(1);
    form.lstYOffset->setCurrentIndex(1);
    // The marker's place becomes markLeft and markTop in the settings.
    form.lblMark->move(100, 120);
    form.radCustomDir->setChecked(true);
    form.txtDestFolder->setText(folder);
    form.radFESkip->setChecked(true);
    form.pcOutputSettings->setCurrentIndex(2);
    form.lstOutputFormat->setCurrentIndex(int(OutputFormat::WebP));
    form.chkWebpLossless->setChecked(true);
    form.tbQuality->setValue(37);
}

// A configuration file written as another run of the program would have.
void writeConfiguration(const QString &path, int quality, const QString &configurationName = QString())
{
    // Only these fields differ from the defaults. The quality tells the files apart in the tests,
    // and a non-empty configurationName is stored as the name the next start shows.
    StampSettings settings;
    settings.jpegQuality = quality;
    settings.markImagePath = QStringLiteral("/saved/stamp.png");
    settings.xOffsetText = QStringLiteral("5");
    settings.markLeft = 40;
    settings.markTop = 50;
    QVERIFY(writeConfigFile(path, settings, configurationName));
}

bool activate(QWidget &window)
{
    // Focus and popup checks need the window active; this returns false if it never becomes
    // active.
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

class TestTForm1Config : public QObject
{
    Q_OBJECT

private slots:
    // Every test starts from a fresh fixture, and a failed setUp ends that test.
    void init() { QVERIFY(m_fixture.setUp()); }

    void saveThenLoadRestoresEverything();
    void restartRestoresTheSettings();
    void savingNamedConfigurations();
    void saveFailureLosesNothing();
    void listingRules();
    void completionLoadsTheCompletedName();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void saveLoadsNothingWhenTheFocusMoves();
    void pickingFromTheListLoads();
    void startShowsTheRestoredConfiguration_data();
    void startShowsTheRestoredConfiguration();
    void nextStartShowsWhatWasLoadedOrSaved();
    void firstStartInTheUsersLanguage_data();
    void firstStartInTheUsersLanguage();
    void destroyedWhileShownWithFocusInTheConfigurationBox();
    void webpLosslessBoxGoesWithWebp();

private:
    FormFixture m_fixture;
};

void TestTForm1Config::saveThenLoadRestoresEverything()
{
    auto form = m_fixture.makeForm();
    changeEverything(*form, m_fixture.path("out"));
    const StampSettings changed = form->currentSettings();
    // Snapping is turned off after the settings are captured; the fresh window still shows it on
    // with distance 10, so it was not saved.
    form->chkSnap->click(); // snapping is not part of a configuration

    form->lstConfigs->setEditText("mine");
    form->btnSaveConfigClick();
    // The file is exactly what the configuration format writes for these settings.
    QCOMPARE(readFile(m_fixture.program("mine.config")), encodeConfig(changed));

    // A new window lists mine. Loading it through lstConfigsChange restores every value along with
    // the panels, quality label, lossless box and font sample they drive. The sample's background
    // is 0xFF minus each byte of 0x123456: (0xA9,0xCB,0xED).
    auto fresh = m_fixture.makeForm();
    QCOMPARE(fresh->lstConfigs->itemText(0), QStringLiteral("mine"));
    fresh->lstConfigs->setCurrentIndex(0);
    fresh->lstConfigsChange();
    QCOMPARE(fresh->currentSettings(), changed);
    QVERIFY(fresh->pnlTextMark->isVisible());
    QVERIFY(fresh->pnlAbsPos->isVisible());
    QCOMPARE(fresh->lblQuality->text(), QStringLiteral("37"));
    QVERIFY(fresh->chkWebpLossless->isChecked());
    QVERIFY(!fresh->chkWebpLossless->isHidden());
    QCOMPARE(fresh->lblFontSample->palette().color(QPalette::Window), QColor(0xFF - 0x56, 0xFF - 0x34, 0xFF - 0x12));
    QCOMPARE(fresh->SnapDistance, 10);
    QVERIFY(fresh->chkSnap->isChecked());
}

void TestTForm1Config::restartRestoresTheSettings()
{
    StampSettings changed;
    {
        // Destroying the window at the end of the block writes startup.config. The next window
        // restores from it yet lists no configuration, because startup.config is not one.
        auto form = m_fixture.makeForm();
        changeEverything(*form, m_fixture.path("out"));
        changed = form->currentSettings();
    }
    QVERIFY(QFile::exists(m_fixture.program("startup.config")));
    auto again = m_fixture.makeForm();
    QCOMPARE(again->currentSettings(), changed);
    QCOMPARE(again->lstConfigs->count(), 0);
}

void TestTForm1Config::savingNamedConfigurations()
{
    auto form = m_fixture.makeForm();

    // An empty name gives one message captioned "Configuration" and saves nothing.
    form->lstConfigs->setEditText(QString());
    form->btnSaveConfigClick();
    QCOMPARE(m_fixture.dialogs.messages.size(), 1);
    QCOMPARE(m_fixture.dialogs.messages[0].text, QStringLiteral("Please enter a name for the configuration."));
    QCOMPARE(m_fixture.dialogs.messages[0].caption, QStringLiteral("Configuration"));

    // An existing file: asked, declined, the file is kept and the name listed anyway.
    m_fixture.writeFile(m_fixture.program("kept.config"), "old");
    // The file exists, so the question is asked. With the answer queue empty the reply is No, so
    // the file keeps "old", but the name is still listed and selected.
    form->lstConfigs->setEditText("kept");
    form->btnSaveConfigClick();
    QCOMPARE(m_fixture.dialogs.questions, QStringList{"File exists|Configuration " + m_fixture.program("kept.config") +
                                                      " already exists. Replace it?"});
    QCOMPARE(readFile(m_fixture.program("kept.config")), QByteArray("old"));
    QCOMPARE(form->lstConfigs->itemText(form->lstConfigs->count() - 1), QStringLiteral("kept"));
    QCOMPARE(form->lstConfigs->currentText(), QStringLiteral("kept"));

    // "startup" replaces the start-up configuration without a question.
    m_fixture.writeFile(m_fixture.program("startup.config"), "old");
    // Saving as startup replaces the file without a question, so the count stays at 1, and it
    // writes exactly what encodeConfig makes of the current settings.
    form->lstConfigs->setEditText("startup");
    form->btnSaveConfigClick();
    QCOMPARE(m_fixture.dialogs.questions.size(), 1);
    QCOMPARE(readFile(m_fixture.program("startup.config")), encodeConfig(form->currentSettings()));
    QCOMPARE(form->lstConfigs->count(), 2);
}

void TestTForm1Config::saveFailureLosesNothing()
{
    auto form = m_fixture.makeForm();
    // Slashes in the name point into folders that do not exist. The save fails with an error
    // message and the name is not listed.
    form->lstConfigs->setEditText("no/such/folder/name");
    form->btnSaveConfigClick();
    QCOMPARE(m_fixture.dialogs.messages.size(), 1);
    QVERIFY(m_fixture.dialogs.messages[0].text.startsWith(
        "Configuration " + m_fixture.program("no/such/folder/name.config") + " could not be saved."));
    QCOMPARE(m_fixture.dialogs.messages[0].kind, MessageKind::Error);
    QCOMPARE(form->lstConfigs->count(), 0);
}

void TestTForm1Config::listingRules()
{
    // Files ending in .config in any case are listed without the extension, in code-point order,
    // with capitals before small letters. A bare .config file gives "". Exactly startup.config,
    // the folder and notes.txt are left out, while STARTUP.CONFIG is kept.
    for (const QString &name : QStringList{"b.config", "a.config", ".config", "STARTUP.CONFIG", "Upper.CONFIG",
                                           "startup.config", "notes.txt"})
        m_fixture.writeFile(m_fixture.program(name), "x");
    QDir().mkpath(m_fixture.program("folder.config"));
    m_fixture.dialogs.messages.clear();

    auto form = m_fixture.makeForm();
    QStringList listed;
    for (int i = 0; i < form->lstConfigs->count(); ++i)
        listed << form->lstConfigs->itemText(i);
    QCOMPARE(listed, (QStringList{"", "STARTUP", "Upper", "a", "b"}));
    // The start-up configuration here is not a configuration: said once, nothing else.
    QCOMPARE(m_fixture.dialogs.messages.size(), 1);
    // The "x" written to startup.config fails to decode at start, which gives this single message.
    QCOMPARE(m_fixture.dialogs.messages[0].text, QStringLiteral("Invalid config file!"));
}

void TestTForm1Config::completionLoadsTheCompletedName()
{
    {
        // Holiday is saved with quality 11 and Home with 22, in a window that is gone before the
        // next one opens.
        auto form = m_fixture.makeForm();
        form->tbQuality->setValue(11);
        form->lstConfigs->setEditText("Holiday");
        form->btnSaveConfigClick();
        form->tbQuality->setValue(22);
        form->lstConfigs->setEditText("Home");
        form->btnSaveConfigClick();
    }
    auto form = m_fixture.makeForm();
    form->lstConfigs->setCurrentIndex(-1);
    form->lstConfigs->lineEdit()->clear();
    form->lstConfigs->setFocus();
    // Typing "hol" completes to Holiday in any case and selects the added "iday". The completion
    // loads that configuration: quality 11, not Home's 22.
    QTest::keyClicks(form->lstConfigs->lineEdit(), "hol");
    QCOMPARE(form->lstConfigs->currentText(), QStringLiteral("Holiday"));
    QCOMPARE(form->lstConfigs->lineEdit()->selectedText(), QStringLiteral("iday"));
    QCOMPARE(form->tbQuality->value(), 11);

    // Saving right after saves under the completed name.
    form->tbQuality->setValue(33);
    // The completed name is the one saved: Holiday.config exists, so the question is asked and
    // names it.
    form->btnSaveConfigClick();
    QCOMPARE(m_fixture.dialogs.questions.size(), 1);
    QVERIFY(m_fixture.dialogs.questions[0].contains("Holiday.config"));
}

void TestTForm1Config::badFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("contents");

    // valid holds a full encoding of the default settings. The cut row keeps its first 10 bytes,
    // and the last row overwrites two bytes so that, as its name says, a string claims more bytes
    // than the file holds.
    QByteArray valid = encodeConfig(StampSettings{});
    QTest::addRow("wrong magic") << QByteArray("NOTACONFIGFILE");
    QTest::addRow("shorter than the magic") << QByteArray("ORBIS");
    QTest::addRow("cut inside a number") << valid.left(10);
    QByteArray hugeLength = valid;
    hugeLength[12] = char(0xFF);
    hugeLength[15] = char(0x7F);
    QTest::addRow("string longer than the file") << hugeLength;
}

void TestTForm1Config::badFilesChangeNothing()
{
    QFETCH(QByteArray, contents);

    auto form = m_fixture.makeForm();
    changeEverything(*form, m_fixture.path("out"));
    const StampSettings before = form->currentSettings();
    m_fixture.writeFile(m_fixture.program("bad.config"), contents);

    // Each bad file gives exactly one error message, and no setting changes from what
    // changeEverything set.
    form->LoadConfig(m_fixture.program("bad.config"));
    QCOMPARE(m_fixture.dialogs.messages.size(), 1);
    QCOMPARE(m_fixture.dialogs.messages[0].text, QStringLiteral("Invalid config file!"));
    QCOMPARE(m_fixture.dialogs.messages[0].kind, MessageKind::Error);
    QCOMPARE(form->currentSettings(), before);
}

void TestTForm1Config::saveLoadsNothingWhenTheFocusMoves()
{
    writeConfiguration(m_fixture.program("alpha.config"), 10);
    auto form = m_fixture.makeForm();
    QVERIFY(activate(*form));
    // Index 1 of the position type list, with its handler run, as a user's pick would do.
    form->lstMarkPosType->setCurrentIndex(1);
    form->lstMarkPosTypeChange();

    // Typing a new name and clicking Save with the mouse moves the focus from the box to the
    // button. The save must not treat that as picking a configuration: gamma is saved and
    // selected.
    form->lstConfigs->setFocus();
    QTest::keyClicks(form->lstConfigs->lineEdit(), "gamma");
    QTest::mouseClick(form->btnSaveConfig, Qt::LeftButton);
    QVERIFY(QFile::exists(m_fixture.program("gamma.config")));
    QCOMPARE(form->lstConfigs->currentIndex(), form->lstConfigs->count() - 1);
    QCOMPARE(form->lstConfigs->currentText(), QStringLiteral("gamma"));

    // Everything a saved configuration holds is changed after the save.
    form->lblMark->move(form->lblMark->pos() + QPoint(30, 20));
    form->txtXOffset->setText(QStringLiteral("77"));
    form->txtYOffset->setText(QStringLiteral("88"));
    form->txtMark->setText(m_fixture.path("other.png"));
    form->tbQuality->setValue(61);
    const StampSettings edited = form->currentSettings();

    // The focus leaves the box, comes back and leaves again; other controls are used.
    form->txtXOffset->setFocus();
    // Focus moving away and back, and clicks on the snap box, Proceed and an offset field, must
    // not reload gamma. The settings stay as edited and the box still reads gamma.
    QTRY_VERIFY(form->txtXOffset->hasFocus());
    form->lstConfigs->setFocus();
    QTRY_VERIFY(form->lstConfigs->lineEdit()->hasFocus());
    QTest::mouseClick(form->chkSnap, Qt::LeftButton);
    QTest::mouseClick(form->btnProceed, Qt::LeftButton);
    QTest::keyClick(form->txtYOffset, Qt::Key_End);

    QCOMPARE(form->currentSettings(), edited);
    QCOMPARE(form->lstConfigs->currentText(), QStringLiteral("gamma"));
}

void TestTForm1Config::pickingFromTheListLoads()
{
    writeConfiguration(m_fixture.program("alpha.config"), 10);
    writeConfiguration(m_fixture.program("beta.config"), 20);
    auto form = m_fixture.makeForm();
    QVERIFY(activate(*form));
    // 80 is the built-in quality, so neither file was loaded at start.
    QCOMPARE(form->tbQuality->value(), 80);

    form->lstConfigs->showPopup();
    QAbstractItemView *view = form->lstConfigs->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex beta = view->model()->index(form->lstConfigs->findText("beta"), 0);
    // A click on beta in the open popup loads it. QTRY waits for the pick to be handled after the
    // popup closes.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(beta).center());
    QTRY_COMPARE(form->tbQuality->value(), 20);
    QCOMPARE(form->lstConfigs->currentText(), QStringLiteral("beta"));
    QCOMPARE(form->txtMark->text(), QStringLiteral("/saved/stamp.png"));

    // The arrow keys pick too.
    form->lstConfigs->setFocus();
    // Up from beta moves to alpha, the entry before it, and loads its quality of 10.
    QTest::keyClick(form->lstConfigs, Qt::Key_Up);
    QCOMPARE(form->lstConfigs->currentText(), QStringLiteral("alpha"));
    QCOMPARE(form->tbQuality->value(), 10);
}

void TestTForm1Config::startShowsTheRestoredConfiguration_data()
{
    QTest::addColumn<bool>("startupFile");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("shown");

    // Only a stored name that matches a listed entry exactly, letter case included, is shown. A
    // missing start-up file, no stored name, a name whose file is gone, or a name differing only
    // in case shows nothing.
    QTest::addRow("first start") << false << QString() << QString();
    QTest::addRow("start-up file without a name") << true << QString() << QString();
    QTest::addRow("a listed configuration") << true << QStringLiteral("beta") << QStringLiteral("beta");
    QTest::addRow("a configuration whose file has gone") << true << QStringLiteral("gone") << QString();
    QTest::addRow("differing in letter case") << true << QStringLiteral("Beta") << QString();
}

void TestTForm1Config::startShowsTheRestoredConfiguration()
{
    QFETCH(bool, startupFile);
    QFETCH(QString, storedName);
    QFETCH(QString, shown);

    writeConfiguration(m_fixture.program("alpha.config"), 10);
    writeConfiguration(m_fixture.program("beta.config"), 20);
    if (startupFile)
        writeConfiguration(m_fixture.program("startup.config"), 33, storedName);

    auto form = m_fixture.makeForm();
    // startup.config is never listed, so every row has two entries.
    QCOMPARE(form->lstConfigs->count(), 2);
    QCOMPARE(form->lstConfigs->currentText(), shown);
    // When nothing is shown, findText("") finds no entry, so the index must be −1.
    QCOMPARE(form->lstConfigs->currentIndex(), form->lstConfigs->findText(shown));
    // The settings are those of the start-up file, whatever name it gives.
    QCOMPARE(form->tbQuality->value(), startupFile ? 33 : 80);

    // Saving at once asks about no file that was not the one restored.
    form->btnSaveConfigClick();
    // With nothing shown, an immediate save asks for a name. With a name shown, the one question
    // concerns that file, so the shown name is what gets saved.
    if (shown.isEmpty()) {
        QCOMPARE(m_fixture.dialogs.messages.size(), 1);
        QCOMPARE(m_fixture.dialogs.messages[0].text, QStringLiteral("Please enter a name for the configuration."));
        QVERIFY(m_fixture.dialogs.questions.isEmpty());
    } else {
        QCOMPARE(m_fixture.dialogs.questions.size(), 1);
        QVERIFY(m_fixture.dialogs.questions[0].contains(shown + ".config"));
    }
}

void TestTForm1Config::nextStartShowsWhatWasLoadedOrSaved()
{
    writeConfiguration(m_fixture.program("alpha.config"), 10);
    writeConfiguration(m_fixture.program("beta.config"), 20);
    {
        // Loading beta and then destroying the window stores beta as the configuration name in
        // startup.config.
        auto form = m_fixture.makeForm();
        form->lstConfigs->setCurrentIndex(form->lstConfigs->findText("beta"));
        form->lstConfigsChange();
    }
    QCOMPARE(decodeConfig(readFile(m_fixture.program("startup.config"))).configurationName, QStringLiteral("beta"));
    {
        auto form = m_fixture.makeForm();
        QCOMPARE(form->lstConfigs->currentText(), QStringLiteral("beta"));
        QCOMPARE(form->tbQuality->value(), 20);
        form->tbQuality->setValue(44);
        // Saving under a new name makes gamma the remembered name, with quality 44.
        form->lstConfigs->setEditText(QStringLiteral("gamma"));
        form->btnSaveConfigClick();
    }
    {
        auto form = m_fixture.makeForm();
        QCOMPARE(form->lstConfigs->currentText(), QStringLiteral("gamma"));
        QCOMPARE(form->tbQuality->value(), 44);
        // A replacement declined saves nothing: what is remembered stays.
        form->lstConfigs->setEditText(QStringLiteral("alpha"));
        // alpha.config exists and the empty queue declines, so the next start still shows gamma.
        form->btnSaveConfigClick();
        QCOMPARE(m_fixture.dialogs.questions.size(), 1);
    }
    auto form = m_fixture.makeForm();
    QCOMPARE(form->lstConfigs->currentText(), QStringLiteral("gamma"));
}

void TestTForm1Config::firstStartInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("languageFile");

    QTest::addRow("German") << QStringLiteral("de_DE.UTF-8") << QStringLiteral("deutsch.ini");
    QTest::addRow("Austrian German with a modifier") << QStringLiteral("de_AT@euro") << QStringLiteral("deutsch.ini");
    QTest::addRow("French") << QStringLiteral("fr_CA.UTF-8") << QStringLiteral("francais.ini");
    QTest::addRow("Chinese") << QStringLiteral("zh_CN.UTF-8") << QStringLiteral("chinese.ini");
    QTest::addRow("Chinese, language only") << QStringLiteral("zh") << QStringLiteral("chinese.ini");
    QTest::addRow("English") << QStringLiteral("en_GB.UTF-8") << QStringLiteral("english.ini");
    QTest::addRow("a language without a file") << QStringLiteral("ja_JP.UTF-8") << QStringLiteral("english.ini");
    QTest::addRow("C") << QStringLiteral("C.UTF-8") << QStringLiteral("english.ini");
    QTest::addRow("unset") << QString() << QStringLiteral("english.ini");
}

void TestTForm1Config::firstStartInTheUsersLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, languageFile);

    // The German, French and Chinese files are added beside english.ini, which the fixture
    // supplies.
    for (const char *file : {"deutsch.ini", "francais.ini", "chinese.ini"})
        QVERIFY(QFile::copy(QStringLiteral(MARKWELL_SOURCE_DIR "/languages/") + file,
                            m_fixture.program("languages/") + file));
    TLanguage expected;
    // Loaded from the same file the window should pick, so the button text is compared with
    // whatever that file says.
    expected.Load(m_fixture.program("languages/") + languageFile);
    {
        // The locale is handed to the constructor. With no startup.config yet, it picks the file
        // by the language code: C.UTF-8, ja_JP and unset fall back to english.ini.
        TForm1 form(m_fixture.program(), m_fixture.dialogs, {}, nullptr, locale);
        QCOMPARE(form.LanguageFile, m_fixture.program("languages/") + languageFile);
        QCOMPARE(form.btnProceed->text(), expected.GetText("Proceed"));
    }
    // Later starts speak the language the start-up configuration names, whatever the locale.
    TForm1 again(m_fixture.program(), m_fixture.dialogs, {}, nullptr, QStringLiteral("fr_FR.UTF-8"));
    // The first window's destruction wrote startup.config, and the language it names wins over a
    // French locale.
    QCOMPARE(again.LanguageFile, m_fixture.program("languages/") + languageFile);
}

void TestTForm1Config::destroyedWhileShownWithFocusInTheConfigurationBox()
{
    writeConfiguration(m_fixture.program("alpha.config"), 10);
    writeConfiguration(m_fixture.program("beta.config"), 20);
    auto form = m_fixture.makeForm();
    QVERIFY(activate(*form));
    form->lstConfigs->setFocus();
    QTRY_VERIFY(form->lstConfigs->lineEdit()->hasFocus());
    // The edit text names an entry other than the selected one: losing the focus makes
    // the box report it as picked.
    form->lstConfigs->setCurrentIndex(0);
    // Index 0, alpha, is selected while the edit text reads beta. If beta were loaded as the
    // window closes, the saved quality would be 20; 55 shows the window's own value was kept.
    form->lstConfigs->lineEdit()->setText(form->lstConfigs->itemText(1));
    form->tbQuality->setValue(55);

    form.reset();
    // The window saved its own settings, and nothing it was handed after that ran.
    const ConfigDecodeResult saved = decodeConfig(readFile(m_fixture.program("startup.config")));
    QVERIFY(saved.ok());
    QCOMPARE(saved.settings.jpegQuality, 55);
}

void TestTForm1Config::webpLosslessBoxGoesWithWebp()
{
    auto form = m_fixture.makeForm();
    // WebP is the last format, at index count − 1.
    QCOMPARE(form->lstOutputFormat->count(), int(OutputFormat::WebP) + 1);
    QCOMPARE(form->lstOutputFormat->itemText(int(OutputFormat::WebP)), QStringLiteral("WebP"));
    QVERIFY(form->chkWebpLossless->isHidden());

    // Picked from the list as a user does.
    form->lstOutputFormat->setCurrentIndex(int(OutputFormat::WebP));
    QVERIFY(!form->chkWebpLossless->isHidden());
    QCOMPARE(form->Label2->text(), QStringLiteral("WebP Quality:"));
    // The lossless box sits right of Label2's left edge and ends more than 16 pixels before the
    // quality label's right edge.
    QVERIFY(form->chkWebpLossless->geometry().left() > form->Label2->x());
    QVERIFY(form->chkWebpLossless->geometry().right() < form->lblQuality->geometry().right() - 16);
    // One above MaxJpegQuality is shown as MaxJpegQuality.
    form->tbQuality->setValue(MaxJpegQuality + 1);
    QCOMPARE(form->lblQuality->text(), QString::number(MaxJpegQuality)); // what a WebP is made at
    form->chkWebpLossless->click();
    QVERIFY(form->currentSettings().webpLossless);
    // Lossless turns the quality slider off.
    QVERIFY2(!form->tbQuality->isEnabled(), "the quality does not apply to lossless results");

    // Another format hides the box; the choice stays for when WebP comes back.
    form->lstOutputFormat->setCurrentIndex(int(OutputFormat::Png));
    // PNG hides the box, turns the slider back on and shows "JPEG Quality:" with "as source",
    // while webpLossless stays set in the settings.
    QVERIFY(form->chkWebpLossless->isHidden());
    QVERIFY(form->tbQuality->isEnabled());
    QCOMPARE(form->Label2->text(), QStringLiteral("JPEG Quality:"));
    QCOMPARE(form->lblQuality->text(), QStringLiteral("as source"));
    QVERIFY(form->currentSettings().webpLossless);
}

QTEST_MAIN(TestTForm1Config)
#include "tst_TForm1Config.moc"
