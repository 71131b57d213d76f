/*
 * Drives the main window TForm1 through a temporary program folder and through TestDialogs, which
 * answers the window's dialogs from queues and records what was shown. Each test builds a fresh
 * window with makeForm and writes small white pictures with writeImage. It then clicks buttons,
 * triggers actions or sends key and mouse events, and checks the widgets, the log list and the
 * files on disk. Timing-sensitive tests shorten the preview thread's Interval, use the QTRY_
 * macros, or use the onQuestion hook, which runs code while a Yes/No question is open and so while
 * a batch run is still on the stack.
 */
#include "BatchRun.h"
#include "TForm1.h"
#include "TPreviewThread.h"
#include "TStripedListBox.h"
#include "TaTagButton.h"
#include "TestDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace markwell;
using markwell::test::TestDialogs;

class TestTForm1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void constructionResults();
    void anchorsFollowTheWindowSize();
    void fileListCommands();
    void shortcuts();
    void keyboardReachesTheButtons();
    void proceedStampsTheListedFiles();
    void proceedAsksAndCancels();
    void cancelDuringALongFile();
    void closingDuringARunWaitsForIt();
    void previewFollowsTheSettings();
    void destroyedDuringARender();
    void previewRestsDuringARun();
    void panelHandlers();
    void draggingTheMarker();

private:
    // Every file a test writes or expects lives under the temporary folder that init makes new for
    // each test.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<TForm1> makeForm(const QStringList &commandLine = {});
    void writeImage(const QString &name, QSize size);

    std::unique_ptr<QTemporaryDir> m_dir;
    TestDialogs m_dialogs;
};

void TestTForm1::init()
{
    // init runs before each test. It makes a new folder holding program/languages with the English
    // language file copied from the source tree.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(m_dir->path()).mkpath("program/languages");
    QVERIFY(QFile::copy(QStringLiteral(MARKWELL_SOURCE_DIR "/languages/english.ini"),
                        path("program/languages/english.ini")));
    // Empties every queue and record, so an answer left unused by one test, such as a Yes, cannot
    // be taken by the next.
    m_dialogs = TestDialogs();
}

void TestTForm1::cleanup()
{
    // Destroying the QTemporaryDir removes the folder together with everything the test wrote into
    // it.
    m_dir.reset();
}

std::unique_ptr<TForm1> TestTForm1::makeForm(const QStringList &commandLine)
{
    // The window gets the program folder, the shared TestDialogs and the command line. It is shown
    // so that the geometry, visibility and focus checks apply to a visible window.
    auto form = std::make_unique<TForm1>(path("program"), m_dialogs, commandLine);
    form->show();
    return form;
}

void TestTForm1::writeImage(const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::white);
    QVERIFY(image.save(path(name)));
}

void TestTForm1::constructionResults()
{
    // The second path is longer and contains spaces and an ampersand, so the expected scroll width
    // is that path's advance in the list's font plus 8.
    const QStringList commandLine = {"/photos/short.jpg", "/photos/a much longer path/with & in it.txt"};
    auto form = makeForm(commandLine);

    QCOMPARE(form->windowTitle(), QStringLiteral("Orbisoft Markwell"));
    QCOMPARE(form->centralWidget()->size(), QSize(760, 469));
    // The starting size is also the minimum size, which anchorsFollowTheWindowSize relies on when
    // it shrinks the window.
    QCOMPARE(form->minimumSize(), form->size());
    // AppDir ends with a slash, and the languages folder, start-up configuration and preview file
    // all sit under it.
    QCOMPARE(form->AppDir, path("program") + "/");
    QCOMPARE(form->LanguagesDir, path("program/languages/"));
    QCOMPARE(form->StartupConfigPath, path("program/startup.config"));
    QCOMPARE(form->PreviewFilePath, path("program/markwell_preview.bmp"));

    QCOMPARE(form->lstLog->count(), 1);
    QVERIFY(form->lstLog->itemText(0).endsWith("] Markwell started, version 1.5"));
    QCOMPARE(form->lstLog->currentIndex(), 0);

    QCOMPARE(form->lstFiles->items(), commandLine);
    const QFontMetrics metrics(form->lstFiles->font());
    QCOMPARE(form->lstFiles->ScrollWidth(), metrics.horizontalAdvance(commandLine[1]) + 8);

    // The built-in state of the settings controls.
    const StampSettings settings = form->currentSettings();
    // The face is copied from the window's own settings, so every other field, with the language
    // file set to the English copy, must equal the built-in defaults.
    StampSettings expected;
    expected.markFont.face = settings.markFont.face;
    expected.languageFile = path("program/languages/english.ini");
    QCOMPARE(settings, expected);
    QVERIFY(form->pnlPicMark->isVisible());
    QVERIFY(!form->pnlTextMark->isVisible());
    QVERIFY(form->pnlRelPos->isVisible());
    QVERIFY(form->chkSnap->isVisible());
    QVERIFY(!form->pnlAbsPos->isVisible());
}

void TestTForm1::anchorsFollowTheWindowSize()
{
    auto form = makeForm();
    const QRect files = form->lstFiles->geometry();
    const QRect log = form->lstLog->geometry();
    const QRect proceed = form->btnProceed->geometry();
    // The file list starts at (8,32) and is 297 by 374; Proceed is 75 by 25 at (680,440).
    QCOMPARE(files, QRect(8, 32, 297, 374));
    QCOMPARE(proceed, QRect(680, 440, 75, 25)); // anchored top and right: only moves across

    // Growing the window by 100 by 50 stretches the file list both ways, moves the log down 50 and
    // widens it by 100, and moves Proceed 100 to the right only. QTRY waits for the resize to
    // reach the layout.
    form->resize(form->width() + 100, form->height() + 50);
    QTRY_COMPARE(form->centralWidget()->width(), 860);
    QCOMPARE(form->lstFiles->geometry(), files.adjusted(0, 0, 100, 50));
    QCOMPARE(form->lstLog->geometry(), log.adjusted(0, 50, 100, 50));
    QCOMPARE(form->btnProceed->geometry(), proceed.translated(100, 0));

    // Never smaller than at start.
    form->resize(100, 100);
    // Asking for 100 by 100 leaves the window at its minimum size.
    QCOMPARE(form->size(), form->minimumSize());
}

void TestTForm1::fileListCommands()
{
    auto form = makeForm();
    // Two queued answers: the first Add Files dialog returns two paths and the second returns one.
    // The third dialog finds the queue empty, gets an empty list, and so acts as a cancel.
    m_dialogs.filesToOpen = {{"/a/one.jpg", "/a/two.txt"}, {"/a/one.jpg"}};

    // Emitting the button's clicked signal runs the same slot as a user's click, which records the
    // filters the dialog was offered.
    form->btnAddFiles->clicked();
    QCOMPARE(m_dialogs.filesToOpenFilters.first(),
             QStringLiteral("All supported (*.bmp *.jpg *.jpeg *.jpe *.tif *.tiff *.png *.tga *.psd *.gif *.webp *.heic "
                            "*.heif *.avif *.jxl)"));
    form->AddFiles->trigger();
    form->AddFiles->trigger(); // cancelled: nothing changes
    // Paths from the dialog are added as they come: the duplicate one.jpg and the .txt file both
    // stay, unlike the dropped files below.
    QCOMPARE(form->lstFiles->items(), (QStringList{"/a/one.jpg", "/a/two.txt", "/a/one.jpg"}));
    const int widest = form->lstFiles->ScrollWidth();
    QVERIFY(widest > 8);

    form->lstFiles->item(0)->setSelected(true);
    form->lstFiles->item(2)->setSelected(true);
    form->RemFiles->trigger();
    QCOMPARE(form->lstFiles->items(), QStringList{"/a/two.txt"});
    // Removing entries keeps the widest scroll width, and only clearing the list sets it back to
    // 0.
    QCOMPARE(form->lstFiles->ScrollWidth(), widest);

    form->btnClearFiles->clicked();
    QCOMPARE(form->lstFiles->count(), 0);
    QCOMPARE(form->lstFiles->ScrollWidth(), 0);

    // Dropped files the list turns away are named in the log, in one line.
    form->lstFiles->AppendDropped({"/a/one.jpe", "/a/two.txt", "/a/three.tiff", "/a/four.doc", "/a/five.HEIC"});
    // Dropped files are filtered by extension in any case, so .HEIC is kept. The rejected paths
    // are joined with ", " into a single log line.
    QCOMPARE(form->lstFiles->items(), (QStringList{"/a/one.jpe", "/a/three.tiff", "/a/five.HEIC"}));
    QVERIFY2(form->lstLog->itemText(form->lstLog->count() - 1)
                 .endsWith("Not added, not a picture of a type this program reads: /a/two.txt, /a/four.doc"),
             qPrintable(form->lstLog->itemText(form->lstLog->count() - 1)));
}

void TestTForm1::keyboardReachesTheButtons()
{
    writeImage("stamp.png", QSize(4, 3));
    writeImage("a.png", QSize(30, 20));
    auto form = makeForm({path("a.png")});
    form->txtMark->setText(path("stamp.png"));

    // Return and keypad Enter on a focused Proceed run it, as Space does.
    int finished = 0;
    // Counts the log lines that contain "Finished", one per completed run, so each key press must
    // add exactly one.
    const auto runsFinished = [&] {
        int count = 0;
        for (int i = 0; i < form->lstLog->count(); ++i)
            count += form->lstLog->itemText(i).contains("Finished") ? 1 : 0;
        return count;
    };
    form->btnProceed->setFocus();
    // Keypad Enter is sent with KeypadModifier, as it comes from a real keypad.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                         std::pair{Qt::Key_Enter, Qt::KeypadModifier},
                                         std::pair{Qt::Key_Space, Qt::NoModifier}}) {
        QTest::keyClick(form->btnProceed, key, modifiers);
        QCOMPARE(runsFinished(), ++finished);
    }

    // The stamp picture, destination folder and save buttons take focus from Tab only,
    // and run from the keyboard.
    for (TaTagButton *button : {form->btnSetMark, form->btnSetDir, form->btnSaveConfig})
        QCOMPARE(button->focusPolicy(), Qt::TabFocus);
    // Space and Return on a focused button each open the picture dialog once, and each takes one
    // queued path.
    m_dialogs.fileToOpen = {path("a.png")};
    QTest::keyClick(form->btnSetMark, Qt::Key_Space);
    QCOMPARE(form->txtMark->text(), path("a.png"));
    m_dialogs.fileToOpen = {path("stamp.png")};
    QTest::keyClick(form->btnSetMark, Qt::Key_Return);
    QCOMPARE(form->txtMark->text(), path("stamp.png"));
}

void TestTForm1::shortcuts()
{
    auto form = makeForm();
    QCOMPARE(form->AddFiles->shortcut(), QKeySequence("Ctrl+B"));
    QCOMPARE(form->RemFiles->shortcut(), QKeySequence("Ctrl+R"));
    QCOMPARE(form->ClearList->shortcut(), QKeySequence("Ctrl+G"));
    QCOMPARE(form->HelpContents1->shortcut(), QKeySequence("F1"));
    QCOMPARE(form->HelpIndex->shortcut(), QKeySequence("Shift+F1"));
    QCOMPARE(form->HelpTutorials->shortcut(), QKeySequence("Ctrl+F1"));
    QCOMPARE(form->PopupMenu1->actions(), (QList<QAction *>{form->AddFiles, form->RemFiles, form->ClearList}));
}

void TestTForm1::proceedStampsTheListedFiles()
{
    writeImage("stamp.png", QSize(4, 3));
    writeImage("a.png", QSize(30, 20));
    auto form = makeForm({path("a.png"), path("missing.png")});

    // With no stamp picture the run stops at this message and adds no line to the log, which still
    // holds only the start line.
    form->btnProceed->click();
    QCOMPARE(m_dialogs.messages.size(), 1);
    QCOMPARE(m_dialogs.messages[0].text, QStringLiteral("Please choose a stamp picture first."));
    QCOMPARE(form->lstLog->count(), 1);

    form->txtMark->setText(path("stamp.png"));
    // Proceed1, the menu action, starts the same run. The missing file is logged as absent but
    // still counted in "of 2", and the result is stamped_a.png next to its source.
    form->Proceed1->trigger();
    QVERIFY(QFile::exists(path("stamped_a.png")));
    QCOMPARE(form->lstLog->count(), 3);
    QVERIFY(form->lstLog->itemText(1).endsWith("File " + path("missing.png") + " does not exist."));
    QVERIFY(form->lstLog->itemText(2).endsWith("Finished: saved 1 of 2."));
    QCOMPARE(form->lstLog->currentIndex(), 2);
    // When the run ends, the progress bar is back at 0 and the button is again an enabled Proceed.
    QCOMPARE(form->ProgressBar->value(), 0);
    QCOMPARE(form->btnProceed->text(), QStringLiteral("Proceed"));
    QVERIFY(form->btnProceed->isEnabled());
}

void TestTForm1::proceedAsksAndCancels()
{
    writeImage("stamp.png", QSize(4, 3));
    for (const QString &name : QStringList{"a.png", "b.png", "c.png"})
        writeImage(name, QSize(30, 20));
    // Because stamped_a.png already exists, the first file raises the replace question, and the
    // hook below runs while that question is open.
    writeImage("stamped_a.png", QSize(5, 5));
    auto form = makeForm({path("a.png"), path("b.png"), path("c.png")});
    form->txtMark->setText(path("stamp.png"));

    // While the question is open the user presses the button again: that cancels.
    bool cancelShown = false;
    // Yes is queued, but the hook first clicks the button, which reads Cancel during the run. The
    // button then turns disabled until the run unwinds, and cancelShown records that.
    m_dialogs.answers = {true};
    m_dialogs.onQuestion = [&] {
        QCOMPARE(form->btnProceed->text(), QStringLiteral("Cancel"));
        form->btnProceed->click();
        cancelShown = !form->btnProceed->isEnabled();
    };
    form->btnProceed->click();

    QVERIFY(cancelShown);
    QCOMPARE(m_dialogs.questions,
             QStringList{"File exists|File " + path("stamped_a.png") + " already exists. Replace it?"});
    // The 5 by 5 file is untouched even though the answer was Yes, so the cancel was taken before
    // the first save. b and c were never begun, which gives "0 of 3".
    QCOMPARE(QImage(path("stamped_a.png")).size(), QSize(5, 5)); // cancelled before the save
    QVERIFY(!QFile::exists(path("stamped_b.png")));
    QVERIFY(form->lstLog->itemText(form->lstLog->count() - 1).endsWith("Finished: saved 0 of 3."));
    QCOMPARE(form->btnProceed->text(), QStringLiteral("Proceed"));
    QVERIFY(form->btnProceed->isEnabled());
    QVERIFY(!form->batchRun().busy());
}

void TestTForm1::cancelDuringALongFile()
{
    // Files whose result takes a while to write: noise compresses slowly.
    writeImage("stamp.png", QSize(4, 3));
    // Random pixels from a fixed seed. Each line of a 3000-pixel RGB888 row is 9000 bytes, and
    // fillRange writes 9000 / 4 = 2250 words of 32 bits to fill it.
    QImage noise(3000, 2000, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        random.fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.bytesPerLine() / 4);
    QVERIFY(noise.save(path("big1.bmp")) && noise.save(path("big2.bmp")));
    auto form = makeForm({path("big1.bmp"), path("big2.bmp")});
    form->txtMark->setText(path("stamp.png"));
    // PNG output makes writing the noisy pictures slow enough that the timer fires during the
    // first file.
    form->lstOutputFormat->setCurrentIndex(int(OutputFormat::Png));

    // The window answers while the first file is worked on, and Cancel is taken then.
    bool answeredDuringTheFile = false;
    // The timer fires 150 ms into the run, while the window's event loop is still running. It
    // records that the run is busy with neither result for big1 present yet, then clicks the
    // button, which cancels.
    QTimer::singleShot(150, form.get(), [&] {
        answeredDuringTheFile = form->batchRun().busy() && !QFile::exists(path("big1.png")) &&
                                !QFile::exists(path("stamped_big1.png"));
        form->btnProceed->click();
    });
    form->btnProceed->click();

    QVERIFY(answeredDuringTheFile);
    // The file under way is finished whole; the next one is not begun.
    QCOMPARE(QImage(path("stamped_big1.png")).size(), QSize(3000, 2000));
    QVERIFY(!QFile::exists(path("stamped_big2.png")));
    // No hidden file matching ".markwell-*" is left in the folder after the cancel.
    QVERIFY(QDir(m_dir->path()).entryList({".markwell-*"}, QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(form->lstLog->itemText(form->lstLog->count() - 1).endsWith("Finished: saved 1 of 2."));
}

void TestTForm1::closingDuringARunWaitsForIt()
{
    writeImage("stamp.png", QSize(4, 3));
    writeImage("a.png", QSize(30, 20));
    writeImage("stamped_a.png", QSize(5, 5));
    // a.png is listed twice and its result already exists, so the first file asks the replace
    // question.
    auto form = makeForm({path("a.png"), path("a.png")});
    form->txtMark->setText(path("stamp.png"));

    m_dialogs.answers = {true};
    m_dialogs.onQuestion = [&] {
        // While the run is on the stack, close() returns false and the window stays. It closes by
        // itself once the run has finished, as the checks after the click show.
        QVERIFY(!form->close()); // the run is on the stack: the window stays for now
        QVERIFY(form->isVisible());
    };
    form->btnProceed->click();
    QVERIFY(!form->isVisible());
    QVERIFY(!form->batchRun().busy());
}

void TestTForm1::previewFollowsTheSettings()
{
    writeImage("stamp.png", QSize(40, 20));
    writeImage("a.png", QSize(400, 200));
    auto form = makeForm({path("a.png")});
    // A short Interval lets the preview react within the few waits below.
    form->PreviewThread()->Interval = 20;

    // No stamp picture yet: nothing renders and no message is shown.
    QTest::qWait(100);
    QVERIFY(form->Image1->pixmap().isNull());
    QVERIFY(m_dialogs.messages.isEmpty());

    form->txtMark->setText(path("stamp.png"));
    QTRY_VERIFY(!form->Image1->pixmap().isNull());
    // The 400 by 200 picture is shown at 214 by 107, keeping its 2:1 ratio.
    QCOMPARE(form->Image1->pixmap().size(), QSize(214, 107));

    // A non-integer absolute offset: the message once, and the old picture stays.
    form->lstMarkPosType->setCurrentIndex(0);
    // Index 0 of the position type list selects absolute offsets. The handler is called directly
    // after the index change so that txtXOffset is in use.
    form->lstMarkPosTypeChange();
    form->txtXOffset->setText("x");
    QTRY_COMPARE(m_dialogs.messages.size(), 1);
    QCOMPARE(m_dialogs.messages[0].text, QStringLiteral("The stamp offsets must be whole numbers."));
    QCOMPARE(m_dialogs.messages[0].kind, MessageKind::Error);
    // Waiting through several intervals shows the message is not repeated. The last picture stays,
    // and no preview file is left at PreviewFilePath.
    QTest::qWait(100);
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY(!form->Image1->pixmap().isNull());
    QVERIFY(!QFile::exists(form->PreviewFilePath));
}

void TestTForm1::destroyedDuringARender()
{
    // A large item keeps the thread rendering while the window goes away.
    QImage big(3000, 3000, QImage::Format_RGB888);
    // A 3000 by 3000 picture, an Interval of 1 and an 80 ms wait leave a long render running when
    // the window is destroyed. The test passes if processing the late result does not crash.
    big.fill(Qt::darkGreen);
    QVERIFY(big.save(path("big.png")));
    writeImage("stamp.png", QSize(40, 20));
    auto form = makeForm({path("big.png")});
    form->PreviewThread()->Interval = 1;
    form->txtMark->setText(path("stamp.png"));
    QTest::qWait(80); // the capture is served and the render of the large item begins
    form.reset();
    QCoreApplication::processEvents(); // a picture queued for the gone window is dropped
}

void TestTForm1::previewRestsDuringARun()
{
    writeImage("stamp.png", QSize(40, 20));
    writeImage("a.png", QSize(400, 200));
    writeImage("stamped_a.png", QSize(5, 5));
    auto form = makeForm({path("a.png")});
    form->PreviewThread()->Interval = 1;
    form->txtMark->setText(path("stamp.png"));
    // Waits for the first render, so the count starts at 1 before the run.
    QTRY_COMPARE(form->PreviewThread()->renderCount(), 1);

    // The run starts at once, even if a render holds the image library; while it runs,
    // a change of a watched value renders nothing, and the change is rendered after it.
    int duringRun = -1;
    m_dialogs.answers = {true};
    // While the run waits at its question, Edit1 changes and 150 ms pass. A count still at 1 shows
    // that nothing rendered during the run, and the later count of 2 shows the change was rendered
    // afterwards.
    m_dialogs.onQuestion = [&] {
        form->Edit1->setText("changed");
        QTest::qWait(150);
        duringRun = form->PreviewThread()->renderCount();
    };
    form->btnProceed->click();
    QCOMPARE(duringRun, 1);
    QVERIFY(form->lstLog->currentText().endsWith("Finished: saved 1 of 1."));
    QTRY_COMPARE(form->PreviewThread()->renderCount(), 2);
}

void TestTForm1::panelHandlers()
{
    auto form = makeForm();
    // Index 1 of the mark type list selects the text stamp; the handler is called directly to
    // switch the panels.
    form->lstMarkType->setCurrentIndex(1);
    form->lstMarkTypeChange();
    QVERIFY(form->pnlTextMark->isVisible());
    QVERIFY(!form->pnlPicMark->isVisible());

    // The sample label uses plain text, so the ampersand and the tags appear literally.
    form->Edit1->setText("Hello & <b>bold</b>");
    QCOMPARE(form->lblFontSample->text(), QStringLiteral("Hello & <b>bold</b>"));
    QCOMPARE(form->lblFontSample->textFormat(), Qt::PlainText);

    // The quality label follows the slider, here down to 0.
    form->tbQuality->setValue(0);
    QCOMPARE(form->lblQuality->text(), QStringLiteral("0"));

    // Choosing a folder also picks the custom destination; cancelling changes nothing.
    m_dialogs.folders = {path("out"), QString()};
    // The first queued answer is a folder and the second an empty string, which means cancel.
    form->btnSetDir->clicked();
    QCOMPARE(form->txtDestFolder->text(), path("out"));
    QVERIFY(form->radCustomDir->isChecked());
    form->radOrigDir->setChecked(true);
    form->btnSetDir->clicked();
    QVERIFY(form->radOrigDir->isChecked());

    m_dialogs.fileToOpen = {path("stamp.png")};
    form->btnSetMark->clicked();
    QCOMPARE(form->txtMark->text(), path("stamp.png"));

    // A confirmed font: red text on its complement, cyan.
    QFont chosen("DejaVu Sans");
    chosen.setPointSize(30);
    chosen.setItalic(true);
    // The test shows the colour 0x0000FF displayed as red text. The sample's background is its
    // complement, 255 minus each channel, which is (0,255,255), cyan. The queued nullopt makes the
    // second dialog a cancel.
    m_dialogs.fonts = {FontChoice{chosen, 0x0000FF}, std::nullopt};
    form->btnSetFont->click();
    StampFont font = form->markFont();
    QCOMPARE(font.face, QStringLiteral("DejaVu Sans"));
    QCOMPARE(font.pointSize, 30);
    QVERIFY(font.italic && !font.bold);
    QCOMPARE(font.color, 0x0000FFu);
    QCOMPARE(form->lblFontSample->palette().color(QPalette::Window), QColor(0, 255, 255));
    QCOMPARE(form->lblFontSample->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // A cancelled font dialog leaves markFont exactly as it was.
    form->btnSetFont->click(); // cancelled
    QCOMPARE(form->markFont(), font);

    // Unchecking the snap box sets SnapDistance to 0, and checking it again restores 10.
    form->chkSnap->click();
    QCOMPARE(form->SnapDistance, 0);
    form->chkSnap->click();
    QCOMPARE(form->SnapDistance, 10);
}

void TestTForm1::draggingTheMarker()
{
    auto form = makeForm();
    QLabel *marker = form->lblMark;
    const QSize size = marker->size();
    // Drag with the right button from the marker's corner far to the bottom right.
    QTest::mousePress(marker, Qt::RightButton, {}, QPoint(2, 2));
    // The press starts a drag with the right button, and the move carries RightButton in its
    // buttons state, as a real drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 500), marker->mapToGlobal(QPointF(500, 500)), Qt::NoButton,
                     Qt::RightButton, {});
    QCoreApplication::sendEvent(marker, &move);
    // The marker is kept inside a 200 by 200 area starting at (8,8), at 8 + 200 − size − 1. For a
    // 20 by 20 marker that is (187,187).
    QCOMPARE(marker->pos(), QPoint(8 + 200 - size.width() - 1, 8 + 200 - size.height() - 1));
    QTest::mouseRelease(marker, Qt::RightButton, {}, QPoint(2, 2));
    QVERIFY(!form->Dragging);

    // Released: moves no longer drag.
    QMouseEvent idle(QEvent::MouseMove, QPointF(-300, -300), marker->mapToGlobal(QPointF(-300, -300)), Qt::NoButton,
                     Qt::NoButton, {});
    // A move with no button held, far to the top left, leaves the marker where it was, and
    // markLeft reports that place.
    QCoreApplication::sendEvent(marker, &idle);
    QCOMPARE(form->currentSettings().markLeft, 8 + 200 - size.width() - 1);
}

QTEST_MAIN(TestTForm1)
#include "tst_TForm1.moc"
