/*
 * Runs the stamping batch end to end through BatchRun, ImageWorker and the scripted TestBatchHost,
 * on image files written into a fresh temporary folder for each test. A run starts with
 * btnProceedClick and returns a RunResult. The host records every message, question, log line,
 * progress step and Proceed-button state. Its onYield hook lets a test act in the middle of a run,
 * for example to cancel, shorten the list or change settings. Results are checked by reading the
 * stamped files back: their names, formats, sizes and the bounding box of non-white pixels, with
 * texts compared against the English language file loaded in init.
 */
#include "BatchRun.h"
#include "ImageOps.h"
#include "ImageWorker.h"
#include "RunChecks.h"
#include "TLanguage.h"
#include "TestBatchHost.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace markwell;
using markwell::test::TestBatchHost;

namespace {

// Sources are filled with Background and the stamp with StampColour, so any pixel that differs
// from Background was put there by the stamp.
const QColor Background(255, 255, 255);
const QColor StampColour(255, 0, 0);

// Writes a single-colour RGB image; with no format given, Qt picks one from the file's suffix.
void writeImage(const QString &path, QSize size, QColor colour, const char *format = nullptr)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    // A failure here is recorded and leaves only this helper; the calling test goes on.
    QVERIFY(image.save(path, format));
}

// Writes raw bytes, used for files that are not images and for placeholder results.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Returns an empty array when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bounding box of the pixels that are not the background.
QRect changedArea(const QImage &image)
{
    // Starts as a null QRect; joining in each differing 1 x 1 cell grows it to their bounding box,
    // and it stays empty when nothing changed.
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != Background)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

} // namespace

class TestBatchRun : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void checksBeforeRun_data();
    void checksBeforeRun();
    void refusedRunShowsMessageOnly();
    void pictureRunPlacesStampAndLogs();
    void relativePlacement();
    void reactionToExistingDestination_data();
    void reactionToExistingDestination();
    void answersToAllHoldForTheRun_data();
    void answersToAllHoldForTheRun();
    void fileListedTwiceIsAskedAbout();
    void twoFilesWithOneResult();
    void cancelAtYieldPoint();
    void listShrinkingDuringRun();
    void markTypeChangeDuringRunKeepsStartType();
    void unloadableSourcesAreLogged();
    void stampPictureThatDoesNotLoad();
    void destinationThatCannotBeWritten();
    void outputFormats_data();
    void outputFormats();
    void originalOfAnUnwritableTypeIsConverted_data();
    void originalOfAnUnwritableTypeIsConverted();
    void jpegQualityTakesEffect();
    void textStampIsDrawnWhereMeasured();
    void tokensAreFilledInForEachFile();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Each call builds its own ImageWorker and BatchRun, presses Proceed once and returns what
    // that press reports; tests that need the BatchRun while it runs build it themselves.
    RunResult run(TestBatchHost &host)
    {
        ImageWorker worker;
        return BatchRun(host, m_language, worker).btnProceedClick();
    }
    TestBatchHost pictureHost();
    // The first file is under way: its result is being written or already in place.
    bool firstFileUnderWay() const
    {
        // Either the first result already exists or a hidden .markwell-* file is in the folder;
        // yield hooks wait for this before they act.
        return QFile::exists(path("stamped_a.png")) ||
               !QDir(m_dir->path()).entryList({".markwell-*"}, QDir::Files | QDir::Hidden).isEmpty();
    }

    // Made anew in init before every test, so each test starts in an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    TLanguage m_language;
};

void TestBatchRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Log lines and messages are compared as English sentences, so the tests depend on this file's
    // texts.
    m_language.Load(QStringLiteral(MARKWELL_SOURCE_DIR "/languages/english.ini"));
    // A 4 x 3 red stamp picture, which pictureHost points at.
    writeImage(path("stamp.png"), QSize(4, 3), StampColour);
}

// Baseline for most tests: a picture stamp, absolute offsets 2 and 1 from the default edges so
// that the stamp's top-left lands at (2, 1), existing results overwritten, and PNG output.
TestBatchHost TestBatchRun::pictureHost()
{
    TestBatchHost host;
    host.settings.markImagePath = path("stamp.png");
    host.settings.positionType = PositionType::Absolute;
    host.settings.xOffsetText = QStringLiteral("2");
    host.settings.yOffsetText = QStringLiteral("1");
    host.settings.ifExists = IfExists::Overwrite;
    host.settings.outputFormat = OutputFormat::Png;
    return host;
}

// Each row fixes one fault of the settings before it, so the key that comes back shows the order
// in which checkBeforeRun makes its checks; an empty key means the run is allowed.
void TestBatchRun::checksBeforeRun_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<StampSettings>("settings");
    QTest::addColumn<QString>("key");
    QTest::addColumn<MessageIcon>("icon");

    // These settings fail every check at once: there is no stamp picture, the custom folder is
    // missing and the X offset is not an integer.
    StampSettings everythingWrong;
    everythingWrong.markImagePath.clear();
    everythingWrong.destMode = DestMode::Custom;
    everythingWrong.customFolder = QStringLiteral("/no/such/folder");
    everythingWrong.positionType = PositionType::Absolute;
    everythingWrong.xOffsetText = QStringLiteral("1.5");
    // With zero files, the empty list is reported before any other fault.
    QTest::addRow("empty list comes first") << 0 << everythingWrong << "NothingToProceed" << MessageIcon::Information;
    QTest::addRow("then the stamp picture")
        << 1 << everythingWrong << "PleaseSetStampImage" << MessageIcon::Information;

    StampSettings noFolder = everythingWrong;
    noFolder.markImagePath = QStringLiteral("/some/stamp.png");
    QTest::addRow("then the folder") << 1 << noFolder << "DestFolderNotExists" << MessageIcon::Error;

    StampSettings badOffset = noFolder;
    badOffset.customFolder = QDir::tempPath();
    // tempPath exists, so the offsets are the first fault left.
    QTest::addRow("then the offsets") << 1 << badOffset << "StampCoordsIntegers" << MessageIcon::Error;
    // Surrounding spaces are enough to have an offset rejected.
    badOffset.xOffsetText = QStringLiteral(" -5");
    badOffset.yOffsetText = QStringLiteral("5 ");
    QTest::addRow("the Y offset too") << 1 << badOffset << "StampCoordsIntegers" << MessageIcon::Error;

    StampSettings textStamp;
    textStamp.markType = MarkType::Text;
    textStamp.positionType = PositionType::Absolute;
    // A $-prefixed hexadecimal text and a leading plus sign both pass as integers, and a text
    // stamp needs no picture.
    textStamp.xOffsetText = QStringLiteral("$1F");
    textStamp.yOffsetText = QStringLiteral("+3");
    QTest::addRow("a text stamp needs no picture") << 1 << textStamp << "" << MessageIcon::Information;

    // These still carry the bad offset texts from above; relative placement does not read them.
    StampSettings relative = badOffset;
    relative.positionType = PositionType::Relative;
    QTest::addRow("relative ignores the offset texts") << 1 << relative << "" << MessageIcon::Information;
}

void TestBatchRun::checksBeforeRun()
{
    QFETCH(int, files);
    QFETCH(StampSettings, settings);
    QFETCH(QString, key);
    QFETCH(MessageIcon, icon);

    // The result is false when the run may go ahead; otherwise it carries the message key and the
    // icon.
    const auto refusal = checkBeforeRun(settings, files);
    if (key.isEmpty()) {
        QVERIFY(!refusal);
    } else {
        QVERIFY(refusal);
        QCOMPARE(refusal->messageKey, key);
        QCOMPARE(refusal->icon, icon);
    }
}

void TestBatchRun::refusedRunShowsMessageOnly()
{
    TestBatchHost host = pictureHost();
    // Without a stamp picture the run is refused before any file is touched.
    host.settings.markImagePath.clear();
    host.files = {path("a.png")};
    writeImage(path("a.png"), QSize(20, 10), Background);

    const RunResult result = run(host);
    QCOMPARE(result.outcome, RunResult::Outcome::Refused);
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages[0].text, m_language.GetText("PleaseSetStampImage"));
    QVERIFY(host.log.isEmpty());
    // setProceedState is never called on a refused run, so the button never shows its cancel
    // state.
    QVERIFY(host.proceedCaption.isEmpty());
    QVERIFY(!QFile::exists(path("stamped_a.png")));
}

void TestBatchRun::pictureRunPlacesStampAndLogs()
{
    TestBatchHost host = pictureHost();
    host.settings.xOffsetFrom = XOffsetFrom::Right;
    host.settings.yOffsetFrom = YOffsetFrom::Bottom;
    // Two of the listed files never exist; they are logged and the run goes on.
    const QStringList names = {"a.png", "gone1.png", "b.png", "gone2.png", "c.png"};
    for (const QString &name : names) {
        host.files.append(path(name));
        if (!name.startsWith(u"gone"))
            writeImage(path(name), QSize(20, 10), Background);
    }

    ImageWorker worker;
    BatchRun batch(host, m_language, worker);
    const RunResult result = batch.btnProceedClick();
    QCOMPARE(result.outcome, RunResult::Outcome::Finished);
    QCOMPARE(result.saved, 3);
    // Missing files are logged in list order, and the finish line counts saves against all five
    // listed files.
    QCOMPARE(host.log, (QStringList{"File " + path("gone1.png") + " does not exist.",
                                    "File " + path("gone2.png") + " does not exist.", "Finished: saved 3 of 5."}));
    QCOMPARE(host.progressMaximum, 5);
    // One position per file, 0 to 4, then back to 0 when the run ends.
    QCOMPARE(host.progress, (QList<int>{0, 1, 2, 3, 4, 0}));
    QCOMPARE(host.proceedCaption, m_language.GetText("Proceed"));
    QVERIFY(host.proceedEnabled);
    QCOMPARE(batch.tag(), 0);

    // 2 from the right and 1 from the bottom of a 20 x 10 image: the 4 x 3 stamp's
    // top-left corner is at (14, 6).
    for (const QString &name : QStringList{"a.png", "b.png", "c.png"}) {
        // Results are named by putting stamped_ before the source name, in the source's own folder
        // by default.
        const QImage out(path("stamped_" + name));
        QCOMPARE(out.size(), QSize(20, 10));
        // Worked out: x = 20 - 2 - 4 = 14 and y = 10 - 1 - 3 = 6.
        QCOMPARE(changedArea(out), QRect(14, 6, 4, 3));
        QCOMPARE(out.pixelColor(14, 6), StampColour);
    }
    // The source file itself is left unchanged.
    QCOMPARE(QImage(path("a.png")).pixelColor(14, 6), Background);
}

void TestBatchRun::relativePlacement()
{
    TestBatchHost host = pictureHost();
    host.settings.positionType = PositionType::Relative;
    host.settings.markLeft = 160; // the rightmost and bottommost marker position
    host.settings.markTop = 187;
    host.files = {path("a.png")};
    writeImage(path("a.png"), QSize(30, 20), Background);

    QCOMPARE(run(host).saved, 1);
    // The extreme marker position puts the stamp flush with the bottom-right corner: 30 - 4 = 26
    // and 20 - 3 = 17.
    QCOMPARE(changedArea(QImage(path("stamped_a.png"))), QRect(26, 17, 4, 3));
}

void TestBatchRun::reactionToExistingDestination_data()
{
    QTest::addColumn<IfExists>("reaction");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("asked");

    QTest::addRow("overwrite") << IfExists::Overwrite << QList<bool>{} << true << false;
    QTest::addRow("skip") << IfExists::Skip << QList<bool>{} << false << false;
    QTest::addRow("ask, yes") << IfExists::Ask << QList<bool>{true} << true << true;
    QTest::addRow("ask, no") << IfExists::Ask << QList<bool>{false} << false << true;
}

void TestBatchRun::reactionToExistingDestination()
{
    QFETCH(IfExists, reaction);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, replaced);
    QFETCH(bool, asked);

    TestBatchHost host = pictureHost();
    host.settings.ifExists = reaction;
    host.answers = answers;
    host.files = {path("a.png")};
    writeImage(path("a.png"), QSize(20, 10), Background);
    const QString destination = path("stamped_a.png");
    // A placeholder stands at the result's name, so every reaction meets an existing file.
    writeFile(destination, "old contents");

    const RunResult result = run(host);
    QCOMPARE(result.saved, replaced ? 1 : 0);
    // The destination differs from the placeholder exactly when it was replaced.
    QCOMPARE(readFile(destination) != "old contents", replaced);
    QCOMPARE(host.questions,
             asked ? QStringList{"File exists|File " + destination + " already exists. Replace it?"} : QStringList{});
    QCOMPARE(host.log, QStringList{QString("Finished: saved %1 of 1.").arg(replaced ? 1 : 0)});
    // a.png, stamp.png and stamped_a.png; any further entry would be a temporary file left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary files left
}

// Each row lists the answers given in turn; after a to-all answer no further question is asked, so
// the number of questions equals the number of answers used.
void TestBatchRun::answersToAllHoldForTheRun_data()
{
    QTest::addColumn<QList<ReplaceAnswer>>("answers");
    QTest::addColumn<QList<bool>>("replaced");
    QTest::addColumn<int>("questions");

    using A = ReplaceAnswer;
    QTest::addRow("yes to all at once") << QList<A>{A::YesToAll} << QList<bool>{true, true, true} << 1;
    QTest::addRow("no to all at once") << QList<A>{A::NoToAll} << QList<bool>{false, false, false} << 1;
    QTest::addRow("no, then yes to all") << QList<A>{A::No, A::YesToAll} << QList<bool>{false, true, true} << 2;
    QTest::addRow("yes, then no to all") << QList<A>{A::Yes, A::NoToAll} << QList<bool>{true, false, false} << 2;
}

void TestBatchRun::answersToAllHoldForTheRun()
{
    QFETCH(QList<ReplaceAnswer>, answers);
    QFETCH(QList<bool>, replaced);
    QFETCH(int, questions);

    TestBatchHost host = pictureHost();
    host.settings.ifExists = IfExists::Ask;
    host.replaceAnswers = answers;
    // Every source already has a placeholder result, so each file would ask unless a to-all answer
    // holds.
    for (const QString name : {"a.png", "b.png", "c.png"}) {
        host.files.append(path(name));
        writeImage(path(name), QSize(20, 10), Background);
        writeFile(path("stamped_" + QString(name)), "old contents");
    }

    run(host);
    QCOMPARE(host.questions.size(), questions);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(readFile(path("stamped_" + QFileInfo(host.files[i]).fileName())) != "old contents", replaced[i]);
}

void TestBatchRun::fileListedTwiceIsAskedAbout()
{
    TestBatchHost host = pictureHost();
    host.settings.ifExists = IfExists::Ask;
    // The same file is listed twice: the first pass writes stamped_a.png, so the second pass finds
    // it and asks. The host's empty answer list means No, which leaves one save.
    host.files = {path("a.png"), path("a.png")};
    writeImage(path("a.png"), QSize(20, 10), Background);

    QCOMPARE(run(host).saved, 1);
    QCOMPARE(host.questions.size(), 1);
}

// Two different files whose results would have one name: the second would replace the
// first's result, so it is told and not stamped, even when existing files are replaced.
void TestBatchRun::twoFilesWithOneResult()
{
    TestBatchHost host = pictureHost();
    host.settings.ifExists = IfExists::Overwrite;
    host.settings.destMode = DestMode::Custom;
    host.settings.customFolder = path("out");
    QVERIFY(QDir().mkpath(path("out")) && QDir().mkpath(path("x")) && QDir().mkpath(path("y")));
    host.files = {path("x/a.png"), path("y/a.png")};
    writeImage(path("x/a.png"), QSize(20, 10), Background);
    writeImage(path("y/a.png"), QSize(30, 10), Background);

    // Overwrite does not cover this case: no question is asked and the clash counts as a failure.
    const RunResult result = run(host);
    QCOMPARE(result.saved, 1);
    QCOMPARE(result.failed, 1);
    QCOMPARE(host.questions.size(), 0);
    QCOMPARE(host.log, (QStringList{"File " + path("y/a.png") + " was not stamped: its result would replace the result of " +
                                        path("x/a.png") + " in this run.",
                                    "Finished: saved 1 of 2."}));
    // A width of 20 shows the kept result is the first file's, not that of the 30 wide second
    // file.
    QCOMPARE(QImage(path("out/stamped_a.png")).width(), 20);
}

void TestBatchRun::cancelAtYieldPoint()
{
    TestBatchHost host = pictureHost();
    for (const QString &name : QStringList{"a.png", "b.png", "c.png"}) {
        host.files.append(path(name));
        writeImage(path(name), QSize(20, 10), Background);
    }
    ImageWorker worker;
    BatchRun batch(host, m_language, worker);
    bool sawCancelState = false;
    bool pressed = false;
    // Cancel at the first yield once the first file is under way.
    host.onYield = [&](int) {
        if (!pressed && firstFileUnderWay()) {
            pressed = true;
            // A press during a run asks it to stop rather than starting a new one.
            QCOMPARE(batch.btnProceedClick().outcome, RunResult::Outcome::CancelRequested);
            // While stopping, the button shows the cancel caption but is disabled, and the batch
            // still reports busy.
            sawCancelState = batch.tag() == 0 && !batch.proceedEnabled() && batch.busy() &&
                             host.proceedCaption == m_language.GetText("Cancel") && !host.proceedEnabled;
            // A further press while stopping does not start a second run.
            QCOMPARE(batch.btnProceedClick().outcome, RunResult::Outcome::Ignored);
        }
    };

    // This first press returns only after the run has stopped.
    const RunResult result = batch.btnProceedClick();
    QVERIFY(sawCancelState);
    QVERIFY(result.cancelled);
    // The first file is finished before the cancel takes effect, and the second is never written.
    QCOMPARE(result.saved, 1);
    QVERIFY(QFile::exists(path("stamped_a.png")));
    QVERIFY(!QFile::exists(path("stamped_b.png")));
    QCOMPARE(host.log, QStringList{"Finished: saved 1 of 3."});
    // Progress is reset to 0 at the end, even after a cancel.
    QCOMPARE(host.progress.last(), 0);
    QCOMPARE(host.proceedCaption, m_language.GetText("Proceed"));
    QVERIFY(host.proceedEnabled);
    QVERIFY(!batch.busy());
}

void TestBatchRun::listShrinkingDuringRun()
{
    TestBatchHost host = pictureHost();
    for (const QString &name : QStringList{"a.png", "b.png", "c.png"}) {
        host.files.append(path(name));
        writeImage(path(name), QSize(20, 10), Background);
    }
    // The user clears the rest of the list once the first file is under way.
    host.onYield = [&](int) {
        // The hook runs at every yield; once shortened, the list stays at one file.
        if (firstFileUnderWay())
            host.files = host.files.mid(0, 1);
    };

    const RunResult result = run(host);
    QCOMPARE(result.saved, 1);
    // The finish line's total follows the list as it stands at the end, not the three files it
    // started with.
    QCOMPARE(host.log, QStringList{"Finished: saved 1 of 1."});
}

void TestBatchRun::markTypeChangeDuringRunKeepsStartType()
{
    TestBatchHost host = pictureHost();
    for (const QString &name : QStringList{"a.png", "b.png"}) {
        host.files.append(path(name));
        writeImage(path(name), QSize(20, 10), Background);
    }
    // After the first yield, the settings switch to a text stamp with an offset that is not a
    // number.
    host.onYield = [&](int yield) {
        if (yield == 1) {
            host.settings.markType = MarkType::Text;
            host.settings.xOffsetText = QStringLiteral("no longer a number");
        }
    };

    QCOMPARE(run(host).saved, 2);
    // The second file still gets the picture stamp at (2, 1), so the type and offsets read at the
    // start stay in force.
    QCOMPARE(changedArea(QImage(path("stamped_b.png"))), QRect(2, 1, 4, 3));
}

void TestBatchRun::unloadableSourcesAreLogged()
{
    TestBatchHost host = pictureHost();
    // A text stamp needs no picture, so the run reaches every source.
    host.settings.markType = MarkType::Text;
    writeFile(path("text.jpg"), "this is not an image");
    writeFile(path("empty.png"), "");
    // A folder named like a PNG is reported as not existing, unlike the two unreadable files.
    QDir(m_dir->path()).mkdir("folder.png");
    host.files = {path("text.jpg"), path("empty.png"), path("folder.png")};

    const RunResult result = run(host);
    QCOMPARE(result.saved, 0);
    const QString unknown = QStringLiteral(" could not be loaded. It is not an image of a type this program reads.");
    QCOMPARE(host.log, (QStringList{"File " + path("text.jpg") + unknown, "File " + path("empty.png") + unknown,
                                    "File " + path("folder.png") + " does not exist.", "Finished: saved 0 of 3."}));
}

void TestBatchRun::stampPictureThatDoesNotLoad()
{
    TestBatchHost host = pictureHost();
    // Named like a PNG, but its bytes cannot be loaded as an image.
    writeFile(path("broken.png"), "\x89PNG broken");
    host.settings.markImagePath = path("broken.png");
    host.files = {path("a.png")};
    writeImage(path("a.png"), QSize(20, 10), Background);

    const RunResult result = run(host);
    // The stamp picture fails to load before any file is processed: the run ends with one error
    // message and no log lines.
    QCOMPARE(result.outcome, RunResult::Outcome::StampFailed);
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages[0].text, "Could not load the stamp picture " + path("broken.png") +
                                        " It is not an image of a type this program reads.");
    QCOMPARE(host.messages[0].icon, MessageIcon::Error);
    QVERIFY(host.log.isEmpty());
    QCOMPARE(host.proceedCaption, m_language.GetText("Proceed"));
    QVERIFY(!QFile::exists(path("stamped_a.png")));
}

void TestBatchRun::destinationThatCannotBeWritten()
{
    TestBatchHost host = pictureHost();
    host.files = {path("a.png"), path("b.png")};
    writeImage(path("a.png"), QSize(20, 10), Background);
    writeImage(path("b.png"), QSize(20, 10), Background);
    // A folder stands where the first result should go; the second goes to a custom
    // folder that the user names while the run is under way and that does not exist.
    QDir(m_dir->path()).mkdir("stamped_a.png");
    // The hook switches to this missing folder once the first failure has been logged, so the
    // second file is saved into a folder that does not exist.
    const QString gone = path("gone");
    host.onYield = [&](int) {
        if (!host.log.isEmpty()) {
            host.settings.destMode = DestMode::Custom;
            host.settings.customFolder = gone;
        }
    };

    const RunResult result = run(host);
    QCOMPARE(result.saved, 0);
    // Each line ends in the system's reason.
    QCOMPARE(host.log, (QStringList{"File " + path("stamped_a.png") + " could not be saved. Is a directory.",
                                    "File " + gone + "/stamped_b.png could not be saved. No such file or directory.",
                                    "Finished: saved 0 of 2."}));
    // The blocking folder remains, and nothing was written inside it.
    QVERIFY(QFileInfo(path("stamped_a.png")).isDir());
    QCOMPARE(QDir(path("stamped_a.png")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(), 0);
    // No temporary file is left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.png", "b.png", "stamp.png"}));
}

void TestBatchRun::outputFormats_data()
{
    QTest::addColumn<OutputFormat>("format");
    QTest::addColumn<QString>("expected");

    // Original keeps the BMP source's type; every other format sets the result's suffix.
    QTest::addRow("original") << OutputFormat::Original << "stamped_a.bmp";
    QTest::addRow("jpeg") << OutputFormat::Jpeg << "stamped_a.jpg";
    QTest::addRow("tiff") << OutputFormat::Tiff << "stamped_a.tif";
    QTest::addRow("photoshop") << OutputFormat::Photoshop << "stamped_a.psd";
    QTest::addRow("tga") << OutputFormat::Tga << "stamped_a.tga";
    QTest::addRow("png") << OutputFormat::Png << "stamped_a.png";
}

void TestBatchRun::outputFormats()
{
    QFETCH(OutputFormat, format);
    QFETCH(QString, expected);

    TestBatchHost host = pictureHost();
    host.settings.outputFormat = format;
    host.files = {path("a.bmp")};
    writeImage(path("a.bmp"), QSize(20, 10), Background, "BMP");

    QCOMPARE(run(host).saved, 1);
    // The result is read back through loadImage within an ImageLibrarySession and must keep the
    // source's 20 x 10 size.
    const ImageLibrarySession session;
    DevilImage image;
    QVERIFY(loadImage(image, path(expected)));
    QCOMPARE(image.size(), QSize(20, 10));
}

void TestBatchRun::originalOfAnUnwritableTypeIsConverted_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("encoder");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("formatName");
    // Each row makes its source from a.png with an external command run in the temporary folder,
    // so that tool must be installed.
    QTest::addRow("GIF to PNG") << "a.gif" << QStringList{"convert", "a.png", "a.gif"} << "stamped_a.png"
                                << QByteArray("png") << "PNG";
    QTest::addRow("HEIC to JPEG") << "a.heic" << QStringList{"heif-enc", "-q", "95", "a.png", "-o", "a.heic"}
                                  << "stamped_a.jpg" << QByteArray("jpeg") << "JPEG";
}

// With the output format Original, a source whose type cannot be written is saved as a
// lossless PNG (GIF) or a JPEG (HEIC, HEIF, AVIF, JPEG XL), and its log line says so.
void TestBatchRun::originalOfAnUnwritableTypeIsConverted()
{
    QFETCH(QString, source);
    QFETCH(QStringList, encoder);
    QFETCH(QString, expected);
    QFETCH(QByteArray, format);
    QFETCH(QString, formatName);

    writeImage(path("a.png"), QSize(20, 10), Background);
    QProcess tool;
    tool.setWorkingDirectory(m_dir->path());
    // takeFirst removes the program name and leaves only its arguments.
    tool.start(encoder.takeFirst(), encoder);
    // Allows the encoder up to a minute and requires a zero exit code.
    QVERIFY(tool.waitForFinished(60000) && tool.exitCode() == 0);
    TestBatchHost host = pictureHost();
    host.settings.outputFormat = OutputFormat::Original;
    host.files = {path(source)};

    QCOMPARE(run(host).saved, 1);
    QCOMPARE(host.log, (QStringList{"File " + path(source) + " cannot be written as its own type; saved as " +
                                        formatName + ": " + path(expected),
                                    "Finished: saved 1 of 1."}));
    // The reader reports the format actually encoded, so the right suffix on the wrong content
    // would fail.
    QImageReader reader(path(expected));
    QCOMPARE(reader.format(), format);
    const QImage out = reader.read();
    QCOMPARE(out.size(), QSize(20, 10));
    const QColor stamped = out.pixelColor(3, 2); // inside the 4 × 3 stamp at (2, 1)
    // JPEG is lossy, so the red is checked with margins rather than exactly.
    QVERIFY(stamped.red() > 200 && stamped.green() < 80 && stamped.blue() < 80);
}

void TestBatchRun::jpegQualityTakesEffect()
{
    QImage photo(200, 150, QImage::Format_RGB888);
    // A varied pattern gives JPEG detail to compress, so quality changes the file size clearly,
    // where a flat image would come out nearly the same at both qualities.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
    QVERIFY(photo.save(path("a.png")));

    // Both runs write the same stamped_a.jpg, so its size is read before the next run overwrites
    // it.
    qint64 sizes[2] = {};
    const int qualities[2] = {10, 95};
    for (int i = 0; i < 2; ++i) {
        TestBatchHost host = pictureHost();
        host.settings.outputFormat = OutputFormat::Jpeg;
        host.settings.jpegQuality = qualities[i];
        host.files = {path("a.png")};
        QCOMPARE(run(host).saved, 1);
        sizes[i] = QFileInfo(path("stamped_a.jpg")).size();
    }
    // Quality 10 must give less than half the bytes of quality 95; the message prints both sizes.
    QVERIFY2(sizes[0] * 2 < sizes[1], qPrintable(QString("%1 vs %2").arg(sizes[0]).arg(sizes[1])));
}

void TestBatchRun::textStampIsDrawnWhereMeasured()
{
    TestBatchHost host = pictureHost();
    host.settings.markType = MarkType::Text;
    host.settings.markText = QStringLiteral("Wg");
    host.settings.markFont.color = 0x0000FF; // red: the low byte
    host.settings.xOffsetText = QStringLiteral("10");
    host.settings.yOffsetText = QStringLiteral("5");
    host.files = {path("a.png")};
    writeImage(path("a.png"), QSize(120, 80), Background);

    QCOMPARE(run(host).saved, 1);
    const QImage out(path("stamped_a.png"));
    const QRect drawn = changedArea(out);
    // The cell is the measured text size placed at the offsets (10, 5); nothing may be drawn
    // outside it.
    const QRect cell(QPoint(10, 5), measureTextStamp(host.settings.markText, host.settings.markFont));
    QVERIFY(!drawn.isEmpty());
    QVERIFY2(cell.contains(drawn), qPrintable(QString("drawn %1,%2 %3x%4 outside the cell")
                                                  .arg(drawn.x())
                                                  .arg(drawn.y())
                                                  .arg(drawn.width())
                                                  .arg(drawn.height())));
    // At least one pixel must be exactly the stamp colour, which also confirms that the low byte
    // is read as red.
    bool sawRed = false;
    for (int y = drawn.top(); y <= drawn.bottom() && !sawRed; ++y)
        for (int x = drawn.left(); x <= drawn.right() && !sawRed; ++x)
            sawRed = out.pixelColor(x, y) == StampColour;
    QVERIFY(sawRed);
}

// Each file gets its own text; a token that has no value is told once in the run, not
// once a file.
void TestBatchRun::tokensAreFilledInForEachFile()
{
    TestBatchHost host = pictureHost();
    host.settings.markType = MarkType::Text;
    host.settings.markText = QStringLiteral("{name}{exif:Exif.Photo.FNumber}");
    // A named face keeps the text widths steady between the two files.
    host.settings.markFont.face = QStringLiteral("DejaVu Sans");
    host.settings.markFont.color = 0x0000FF;
    // The two names differ greatly in length, so their drawn widths differ too.
    host.files = {path("a.png"), path("a_much_longer_name.png")};
    for (const QString &file : host.files)
        writeImage(file, QSize(400, 60), Background);

    QCOMPARE(run(host).saved, 2);
    // The width of the changed area follows the text drawn, so the longer name must give a much
    // wider box.
    const int shortName = changedArea(QImage(path("stamped_a.png"))).width();
    const int longName = changedArea(QImage(path("stamped_a_much_longer_name.png"))).width();
    QVERIFY2(shortName > 0 && longName > 3 * shortName,
             qPrintable(QStringLiteral("%1, %2").arg(shortName).arg(longName)));
    // The FNumber token has no value in these sources; it is logged once for the whole run, naming
    // the first file where it was met.
    const QStringList told = host.log.filter(QStringLiteral("{exif:Exif.Photo.FNumber}"));
    QCOMPARE(told.size(), 1);
    QVERIFY(told.first().contains(path("a.png")));
}

QTEST_MAIN(TestBatchRun)
#include "tst_BatchRun.moc"
