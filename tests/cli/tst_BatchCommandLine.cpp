/*
 * Runs a private copy of the batch stamping program as a separate process and checks its exit
 * codes, its log on standard output, its messages on standard error and the image files it leaves
 * behind. Before each test, init makes a fresh temporary folder holding the program copy and a 4×3
 * blue stamp picture. Tests then write configuration files and white input images into that folder
 * and start the program, mostly through runBatch. Some tests need a terminal, a signal or a shell,
 * so they use QProcess, script or bash directly. changedArea finds the non-white rectangle, so a
 * stamp placed at offset 1,2 shows up as QRect(1, 2, 4, 3); the tests expect exit code 0 when all
 * went well, 1 when some file failed and 2 for bad arguments or configuration.
 */
#include "ConfigFile.h"
#include "MarkerSize.h"
#include "Placement.h"
#include "ProgramCopy.h"
#include "TLanguage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

using namespace markwell;
using markwell::test::copyProgram;

namespace {

// Every input image is filled with this colour, and changedArea counts any other colour as
// stamped.
const QColor Background(255, 255, 255);
// Fill colour of stamp.png; it only needs to differ from Background so the stamp can be found.
const QColor StampColour(0, 0, 255);

// Result of one program run. The exitCode of -1 stays when the run timed out or crashed, so it
// never equals an expected code.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Scans every pixel and unions a 1×1 rectangle for each non-background one, giving the bounding
// box of everything drawn. An untouched image gives a null QRect. A 10×10 white image stamped with
// the 4×3 picture at offset 1,2 gives QRect(1, 2, 4, 3).
QRect changedArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != Background)
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

// QTest calls init before each private slot, so every test gets its own folder and program copy;
// slots ending in _data supply rows for the slot of the same name.
class TestBatchCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void argumentsAndChecks_data();
    void argumentsAndChecks();
    void invalidConfiguration_data();
    void invalidConfiguration();
    void stampsImagesAndLogs();
    void startupConfigurationIsTheDefault();
    void askCountsAsNoWithoutTerminal();
    void dryRunSaysWhatWouldHappen();
    void foldersAndListsOfFiles();
    void terminalAnswersToAll_data();
    void terminalAnswersToAll();
    void stampPictureThatDoesNotLoad();
    void relativePlacementUsesTheMarkerOfTheLanguage();
    void parallelRunMatchesOneJob();
    void interruptedRunLeavesNoTemporaryFiles_data();
    void interruptedRunLeavesNoTemporaryFiles();
    void killedWorkerCostsOnlyItsFile();
    void optionsMakeTheSettings_data();
    void optionsMakeTheSettings();
    void optionsChangeAConfiguration();
    void badOptionValues_data();
    void badOptionValues();
    void optionsAloneAreEnough();
    void recursiveFoldersMirrorUnderTheOutputFolder();
    void twoImagesWithOneResult_data();
    void twoImagesWithOneResult();
    void namesFromStandardInput();
    void quietTellsOnlyProblems();
    void manualPageAndCompletionFollowTheOptions();

private:
    // Absolute path inside this test's temporary folder; the name may include subfolders such as
    // "photos/a.png".
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Runs the program copy; `input` is its standard input, and a relative path in the
    // arguments is taken from `workingFolder` (the test's own folder unless given).
    Outcome runBatch(const QStringList &arguments, const QByteArray &input = {}, const QString &workingFolder = {});
    QString showConfig(const QStringList &arguments);
    QStringList photoList(int count, QSize size);
    void writeImage(const QString &name, QSize size, QColor colour);
    StampSettings pictureSettings() const;

    // Replaced in each init, so the previous test's folder is dropped together with its
    // QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
};

// A failed QVERIFY here fails the test about to run, before any of its own steps.
void TestBatchCommandLine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The tests write program/startup.config and program/languages/ under this folder and expect
    // the copy to read them, so each test has its own program folder.
    m_program = copyProgram(m_dir->path());
    QVERIFY(!m_program.isEmpty());
    // The stamp's 4×3 size is why every expected changed area is 4 wide and 3 high.
    writeImage("stamp.png", QSize(4, 3), StampColour);
}

Outcome TestBatchCommandLine::runBatch(const QStringList &arguments, const QByteArray &input,
                                       const QString &workingFolder)
{
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start();
    // Nothing is written for an empty input, but the write channel is still closed below.
    if (!input.isEmpty())
        process.write(input);
    // Closing standard input gives the program end of file, so reading names from "-" ends and a
    // question about an existing file cannot wait forever. Standard input is a pipe, never a
    // terminal.
    process.closeWriteChannel();
    // After 60 seconds the default Outcome comes back, with exit code -1 and empty texts, so the
    // caller's comparisons fail instead of hanging.
    if (!process.waitForFinished(60000))
        return {};
    // A crash maps to -1 rather than to a leftover exit code that might happen to match.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

void TestBatchCommandLine::writeImage(const QString &name, QSize size, QColor colour)
{
    // RGB888 has no alpha channel, so each pixel is exactly the fill colour that changedArea
    // compares against.
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    // A failed save is recorded as a failure, but QVERIFY only returns from this helper, so the
    // calling test carries on.
    QVERIFY(image.save(path(name)));
}

// Base settings for most tests: the 4×3 stamp placed absolutely at x 1, y 2, with existing results
// handled by asking.
StampSettings TestBatchCommandLine::pictureSettings() const
{
    StampSettings settings;
    settings.markImagePath = path("stamp.png");
    settings.positionType = PositionType::Absolute;
    settings.xOffsetText = QStringLiteral("1");
    settings.yOffsetText = QStringLiteral("2");
    // Ask makes an existing result raise a question, which the tests answer by terminal or leave
    // to count as No.
    settings.ifExists = IfExists::Ask;
    return settings;
}

// Each row gives the arguments, the expected exit code and text that standard error and standard
// output must contain; an empty stdoutHas means standard output must stay empty.
void TestBatchCommandLine::argumentsAndChecks_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrHas");
    QTest::addColumn<QString>("stdoutHas");

    QTest::addRow("help") << QStringList{"--help"} << 0 << ""
                          << "Usage: markwell-batch";
    QTest::addRow("version") << QStringList{"--version"} << 0 << ""
                             << "markwell-batch 1.5\n";
    QTest::addRow("unknown option") << QStringList{"--bogus"} << 2 << "unknown option --bogus"
                                    << "";
    QTest::addRow("config without a file") << QStringList{"--config"} << 2 << "--config needs a value (FILE)"
                                           << "";
    QTest::addRow("jobs not a number") << QStringList{"--jobs=x"} << 2 << "--jobs needs a number of 0 or more, not x"
                                       << "";
    QTest::addRow("pixel limit without a number")
        << QStringList{"--max-megapixels"} << 2 << "--max-megapixels needs a value (N)"
        << "";
    QTest::addRow("pixel limit out of range")
        << QStringList{"--max-megapixels", "0"} << 2 << "--max-megapixels needs a number from 1 to 100000, not 0"
        << "";
    // With no arguments at all the run stops at the empty file list.
    QTest::addRow("no images") << QStringList{} << 2 << "The file list is empty."
                               << "";
    // A fresh folder has no configuration, so the defaults apply and lack a stamp picture; this is
    // reported before a.png is looked for, even though it was never created.
    QTest::addRow("defaults have no stamp picture") << QStringList{"a.png"} << 2 << "Please choose a stamp picture"
                                                    << "";
}

void TestBatchCommandLine::argumentsAndChecks()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrHas);
    QFETCH(QString, stdoutHas);

    const Outcome outcome = runBatch(arguments);
    QCOMPARE(outcome.exitCode, exitCode);
    // An empty stderrHas is contained in any text, so such rows accept whatever standard error
    // says.
    QVERIFY2(outcome.err.contains(stderrHas), qPrintable(outcome.err));
    // Rows with empty stdoutHas demand silence on standard output; the others only need the text
    // to appear.
    QVERIFY(stdoutHas.isEmpty() ? outcome.out.isEmpty() : outcome.out.contains(stdoutHas));
}

void TestBatchCommandLine::invalidConfiguration_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");

    // The "missing" row has no contents, so the test writes no file and the path does not exist.
    QTest::addRow("not a configuration") << QByteArray("hello") << "not a valid configuration file";
    QTest::addRow("cut short") << QByteArray("ORBISCNF\1\0") << "not a valid configuration file";
    QTest::addRow("missing") << QByteArray() << "no such configuration file";
}

void TestBatchCommandLine::invalidConfiguration()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);

    const QString config = path("my.config");
    // Only non-empty contents create the file; the missing case relies on skipping this.
    if (!contents.isEmpty()) {
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // A real image is given, so the failure can only come from the configuration.
    writeImage("a.png", QSize(10, 10), Background);
    const Outcome outcome = runBatch({"--config", config, path("a.png")});
    QCOMPARE(outcome.exitCode, 2);
    // The message is prefixed with the configuration's path and ": ".
    QVERIFY2(outcome.err.contains(config + ": " + message), qPrintable(outcome.err));
    // A rejected configuration stops the run before anything is stamped.
    QVERIFY(!QFile::exists(path("stamped_a.png")));
}

void TestBatchCommandLine::stampsImagesAndLogs()
{
    // writeConfigFile comes from ConfigFile.h; the program reads back the file it writes.
    QVERIFY(writeConfigFile(path("my.config"), pictureSettings()));
    writeImage("a.png", QSize(10, 10), Background);
    writeImage("-b.png", QSize(10, 10), Background);

    // runBatch passes no working folder here, so the relative "-b.png" is looked up in the test
    // runner's folder, not in the test's folder.
    Outcome outcome = runBatch({"--config", path("my.config"), "--", path("a.png"), path("gone.png"), "-b.png"});
    // Two of three files failed, so the exit code is 1, not 0.
    QCOMPARE(outcome.exitCode, 1);
    const QStringList lines = outcome.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // Log lines look like "[ 12:34:56 ] text", with an optional AM or PM; capture 2 is the message
    // after the timestamp.
    const QRegularExpression entry(QStringLiteral(R"(^\[ [0-9:]+( [AP]M)? \] (.*)$)"));
    QCOMPARE(entry.match(lines[0]).captured(2), "File " + path("gone.png") + " does not exist.");
    // A relative path is taken from the current folder, and "-b.png" is a file after "--".
    QCOMPARE(entry.match(lines[1]).captured(2), QString("File -b.png does not exist."));
    // The summary counts every listed file, missing ones included: 1 saved of 3.
    QCOMPARE(entry.match(lines[2]).captured(2), QString("Finished: saved 1 of 3."));
    // The stamp sits at the configured offset 1,2 and is as big as stamp.png.
    QCOMPARE(changedArea(QImage(path("stamped_a.png"))), QRect(1, 2, 4, 3));

    // The absolute path starts with "/", so without "--" it is still taken as a file, and it
    // exists this time.
    outcome = runBatch({"--config", path("my.config"), path("-b.png")});
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(QFile::exists(path("stamped_-b.png")));
}

void TestBatchCommandLine::startupConfigurationIsTheDefault()
{
    // No --config is passed below, so this file in the program's folder must supply the settings.
    QVERIFY(writeConfigFile(path("program/startup.config"), pictureSettings()));
    writeImage("a.png", QSize(10, 10), Background);

    const Outcome outcome = runBatch({path("a.png")});
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(changedArea(QImage(path("stamped_a.png"))), QRect(1, 2, 4, 3));
}

// A file skipped as configured, or as the answer said, is done: nothing failed.
void TestBatchCommandLine::dryRunSaysWhatWouldHappen()
{
    QVERIFY(writeConfigFile(path("my.config"), pictureSettings()));
    writeImage("a.png", QSize(10, 10), Background);
    // A 3×3 result already exists, so an overwrite would show as a change of size.
    writeImage("stamped_a.png", QSize(3, 3), Background);
    writeImage("b.png", QSize(10, 10), Background);

    // b.png is listed twice: the first is planned as a write, and the second would replace that
    // planned result, so it is planned as a question.
    const Outcome outcome = runBatch(
        {"--dry-run", "--config", path("my.config"), path("a.png"), path("b.png"), path("b.png"), path("gone.png")});
    // A dry run prints one plain "action path" line per file, without timestamps or summary.
    QCOMPARE(outcome.out.split(u'\n', Qt::SkipEmptyParts),
             QStringList({"ask " + path("stamped_a.png"), "write " + path("stamped_b.png"),
                          "ask " + path("stamped_b.png"), "missing " + path("gone.png")}));
    // The missing file alone makes the exit code 1.
    QCOMPARE(outcome.exitCode, 1);
    // Neither the existing result nor a new one is touched by a dry run.
    QCOMPARE(QImage(path("stamped_a.png")).size(), QSize(3, 3));
    QVERIFY(!QFile::exists(path("stamped_b.png")));
}

// A folder stands for the visible files directly inside it, and a list file for the names
// in it; a folder's file of another type is told and counts as not loaded.
void TestBatchCommandLine::foldersAndListsOfFiles()
{
    StampSettings settings = pictureSettings();
    // Overwrite keeps reruns from asking about results left by earlier runs.
    settings.ifExists = IfExists::Overwrite;
    QVERIFY(writeConfigFile(path("my.config"), settings));
    QVERIFY(QDir(m_dir->path()).mkpath("photos/deeper"));
    writeImage("photos/a.png", QSize(10, 10), Background);
    writeImage("photos/b.png", QSize(10, 10), Background);
    writeImage("photos/deeper/c.png", QSize(10, 10), Background);
    // A dot file is hidden, so the folder does not stand for it.
    writeImage("photos/.hidden.png", QSize(10, 10), Background);
    QFile notes(path("photos/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a picture") > 0);
    notes.close();

    const Outcome folder = runBatch({"--config", path("my.config"), path("photos")});
    // notes.txt is reported but left out of the count, which stays 2 of 2; the exit code still
    // becomes 1 because of it.
    QVERIFY2(folder.out.contains("File " + path("photos/notes.txt") + " could not be loaded."), qPrintable(folder.out));
    QVERIFY(folder.out.contains("Finished: saved 2 of 2."));
    QCOMPARE(folder.exitCode, 1);
    QVERIFY(QFile::exists(path("photos/stamped_a.png")) && QFile::exists(path("photos/stamped_b.png")));
    // Without -r the subfolder is not searched, and the hidden file is never stamped.
    QVERIFY(!QFile::exists(path("photos/deeper/stamped_c.png")) && !QFile::exists(path("photos/stamped_.hidden.png")));

    // One name ends in a line break, which only NUL separators can carry.
    writeImage("odd\nname.png", QSize(10, 10), Background);
    QFile list(path("list"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // The list holds absolute paths, each ended by a NUL byte.
    list.write((path("photos/deeper/c.png") + '\0' + path("odd\nname.png") + '\0').toUtf8());
    list.close();
    // -0 makes NUL the separator, so the line break stays part of the second name.
    const Outcome listed = runBatch({"--config", path("my.config"), "-0", "--files-from", path("list")});
    QCOMPARE(listed.exitCode, 0);
    QVERIFY(listed.out.contains("Finished: saved 2 of 2."));
    QVERIFY(QFile::exists(path("photos/deeper/stamped_c.png")) && QFile::exists(path("stamped_odd\nname.png")));

    // A list file that does not exist is an argument error, code 2, not a failed image.
    QCOMPARE(runBatch({"--config", path("my.config"), "--files-from", path("no such list")}).exitCode, 2);
}

void TestBatchCommandLine::askCountsAsNoWithoutTerminal()
{
    QVERIFY(writeConfigFile(path("my.config"), pictureSettings()));
    writeImage("a.png", QSize(10, 10), Background);
    // Standard input from runBatch is a pipe, so the Ask setting cannot get an answer.
    writeImage("stamped_a.png", QSize(3, 3), Background);

    const Outcome outcome = runBatch({"--config", path("my.config"), path("a.png")});
    // A file skipped because of No counts as done, so the exit code is 0 even though nothing was
    // saved.
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(QImage(path("stamped_a.png")).size(), QSize(3, 3));
    // The existing result keeps its 3×3 size, and the summary says 0 saved of 1.
    QVERIFY(outcome.out.contains("Finished: saved 0 of 1."));

    StampSettings skip = pictureSettings();
    skip.ifExists = IfExists::Skip;
    QVERIFY(writeConfigFile(path("skip.config"), skip));
    QCOMPARE(runBatch({"--config", path("skip.config"), path("a.png")}).exitCode, 0);
    // Skipping still gives 0, but the missing file alone makes it 1.
    QCOMPARE(runBatch({"--config", path("skip.config"), path("a.png"), path("missing.png")}).exitCode, 1);
}

// "a" answers yes to all and "N" no to all; the two-job row checks that one answer reaches every
// worker.
void TestBatchCommandLine::terminalAnswersToAll_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("replaced");

    QTest::addRow("a: yes to all") << QByteArray("a\n") << 1 << true;
    QTest::addRow("N: no to all") << QByteArray("N\n") << 1 << false;
    QTest::addRow("a: yes to all, two jobs") << QByteArray("a\n") << 2 << true;
}

void TestBatchCommandLine::terminalAnswersToAll()
{
    QFETCH(QByteArray, typed);
    QFETCH(int, jobs);
    QFETCH(bool, replaced);

    QVERIFY(writeConfigFile(path("my.config"), pictureSettings()));
    QStringList images;
    // Every image starts with a 3×3 result beside it, so each one raises the question.
    for (const QString name : {"a.png", "b.png", "c.png"}) {
        writeImage(name, QSize(10, 10), Background);
        writeImage("stamped_" + name, QSize(3, 3), Background);
        images << path(name);
    }
    // The question is asked only on a terminal: script(1) gives the program one.
    QString command = "'" + m_program + "' --jobs " + QString::number(jobs) + " --config '" + path("my.config") + "'";
    for (const QString &image : images)
        command += " '" + image + "'";
    QProcess process;
    // script -q keeps its own messages out, -e returns the child's exit code, -c runs the command,
    // and /dev/null discards the typescript.
    process.start("script", {"-q", "-e", "-c", command, "/dev/null"});
    QVERIFY(process.waitForStarted());
    // One answer, typed once the first question is up, must do for all three files.
    QByteArray shown;
    // The output may arrive in pieces, so it is gathered until the prompt appears, polling for up
    // to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((shown += process.readAllStandardOutput()).contains("Replace it?"), 20000);
    process.write(typed);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // A replaced result is the 10×10 stamped image; a kept one is still 3×3.
    for (const QString name : {"a.png", "b.png", "c.png"})
        QCOMPARE(QImage(path("stamped_" + name)).size() == QSize(10, 10), replaced);
}

void TestBatchCommandLine::stampPictureThatDoesNotLoad()
{
    StampSettings settings = pictureSettings();
    // The configuration points at a picture that was never written.
    settings.markImagePath = path("missing-stamp.png");
    QVERIFY(writeConfigFile(path("my.config"), settings));
    writeImage("a.png", QSize(10, 10), Background);

    const Outcome outcome = runBatch({"--config", path("my.config"), path("a.png")});
    // A stamp that cannot load ends the run with code 2 before any image is handled, so there is
    // no log line and no summary on standard output.
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(outcome.err.contains("Could not load the stamp picture " + path("missing-stamp.png")),
             qPrintable(outcome.err));
    QVERIFY(outcome.out.isEmpty());
}

void TestBatchCommandLine::relativePlacementUsesTheMarkerOfTheLanguage()
{
    // A language whose marker caption is much longer leaves the marker less travel,
    // which moves the stamp for the same marker position.
    QFile language(path("program/languages/long.ini"));
    QVERIFY(language.open(QIODevice::WriteOnly));
    // The ini gives the language's id, its marker caption under Stamp, and the two words the
    // summary line uses.
    language.write("[language]\nid=Long\n[general]\nStamp=Wide stamp marker\n"
                   "LogFinished=Finished\nof=of\n");
    language.close();

    StampSettings settings = pictureSettings();
    // Relative placement with the marker at (20, 60); where the stamp lands depends on the
    // marker's size, which comes from the caption.
    settings.positionType = PositionType::Relative;
    settings.markLeft = 20;
    settings.markTop = 60;
    settings.languageFile = language.fileName();
    QVERIFY(writeConfigFile(path("my.config"), settings));
    writeImage("a.png", QSize(300, 200), Background);

    QCOMPARE(runBatch({"--config", path("my.config"), path("a.png")}).exitCode, 0);
    TLanguage table;
    table.Load(language.fileName());
    // The expected corner is computed with the library's own stampPosition and markerSize, using
    // the caption as this language table reads it, for a 300×200 image and the 4×3 stamp.
    const auto expected = stampPosition(QSize(300, 200), QSize(4, 3), PositionFields::from(settings),
                                        QRect(QPoint(20, 60), markerSize(table.GetText("Stamp"))));
    // Only the top-left is compared, since it is the point stampPosition returns.
    QCOMPARE(changedArea(QImage(path("stamped_a.png"))).topLeft(), *expected);
}

QStringList TestBatchCommandLine::photoList(int count, QSize size)
{
    // Each pixel gets a colour from its coordinates, so the JPEGs have varied content and take
    // real encoding work.
    QImage photo(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            photo.setPixelColor(x, y, QColor((x * 3) % 256, (y * 5) % 256, (x + y) % 256));
    QStringList list;
    for (int i = 0; i < count; ++i) {
        const QString name = path(QStringLiteral("photos/p%1.jpg").arg(i));
        QDir().mkpath(path("photos"));
        // An existing file is reused, so later calls in one test do not rewrite it; a failed save
        // returns an empty list, which callers test with isEmpty.
        if (!QFile::exists(name) && !photo.save(name, "JPG", 90))
            return {};
        list << name;
    }
    return list;
}

void TestBatchCommandLine::parallelRunMatchesOneJob()
{
    // Results go to a custom folder per run and keep each source's own type.
    StampSettings settings = pictureSettings();
    settings.destMode = DestMode::Custom;
    settings.outputFormat = OutputFormat::Original;
    QDir().mkpath(path("one"));
    QDir().mkpath(path("many"));
    QStringList images = photoList(7, QSize(60, 40));
    QVERIFY(!images.isEmpty());
    QFile bad(path("photos/bad.jpg"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    // The list grows from 7 photos: bad.jpg goes in at index 2, gone.jpg at index 4, then p0.jpg a
    // second time and anim.gif, giving 11. Saved are the 7 photos plus anim.gif, which makes 8.
    images.insert(2, path("photos/bad.jpg"));
    images.insert(4, path("photos/gone.jpg"));
    images.append(images[0]); // listed twice: the second is asked about, and counts as No
    // A type that cannot be written as itself: its result is a PNG, and the log says so.
    QCOMPARE(QProcess::execute("convert", {path("photos/p0.jpg"), path("photos/anim.gif")}), 0);
    images.append(path("photos/anim.gif"));

    QStringList logs;
    // The same list runs once with one job and once with three, each writing to its own folder.
    for (const auto &[folder, jobs] : {std::pair<QString, QString>{"one", "1"}, {"many", "3"}}) {
        settings.customFolder = path(folder);
        QVERIFY(writeConfigFile(path(folder + ".config"), settings));
        const Outcome outcome = runBatch(QStringList{"--config", path(folder + ".config"), "--jobs", jobs} + images);
        QCOMPARE(outcome.exitCode, 1);
        QString log = outcome.out;
        // Timestamps and each run's output folder are replaced, so the two logs can only differ in
        // wording or order.
        log.replace(QRegularExpression(QStringLiteral(R"(\[ [^\]]* \] )")), QString());
        logs << log.replace(path(folder), QStringLiteral("OUT"));
    }
    // Three jobs must log the same messages in the same order as one job.
    QCOMPARE(logs[1], logs[0]);
    // The repeated p0.jpg is not logged: answered No, it counts as done rather than failed.
    QCOMPARE(logs[0], "File " + path("photos/bad.jpg") +
                          " could not be loaded. It is not an image of a type this program reads.\nFile " +
                          path("photos/gone.jpg") + " does not exist.\nFile " + path("photos/anim.gif") +
                          " cannot be written as its own type; saved as PNG: OUT/stamped_anim.png\n"
                          "Finished: saved 8 of 11.\n");

    // Hidden files are listed too, so a leftover dot-named file would change the count of 8.
    const QStringList written = QDir(path("one")).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(written.size(), 8);
    QCOMPARE(QDir(path("many")).entryList(QDir::Files | QDir::Hidden), written);
    for (const QString &name : written) {
        QFile one(path("one/" + name));
        QFile many(path("many/" + name));
        QVERIFY(one.open(QIODevice::ReadOnly) && many.open(QIODevice::ReadOnly));
        // Results from both runs must match byte for byte, not only by name.
        QVERIFY2(one.readAll() == many.readAll(), qPrintable(name));
    }
}

void TestBatchCommandLine::interruptedRunLeavesNoTemporaryFiles_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("toGroup");

    // Ctrl+C goes to the whole process group: the main process and its workers.
    QTest::addRow("ctrl+c, two jobs") << 2 << int(SIGINT) << true;
    QTest::addRow("ctrl+c, one job") << 1 << int(SIGINT) << true;
    QTest::addRow("sigterm, two jobs") << 2 << int(SIGTERM) << false;
    QTest::addRow("sigterm, one job") << 1 << int(SIGTERM) << false;
    QTest::addRow("sigterm to the group, one job") << 1 << int(SIGTERM) << true;
    QTest::addRow("sighup, one job") << 1 << int(SIGHUP) << false;
}

void TestBatchCommandLine::interruptedRunLeavesNoTemporaryFiles()
{
    QFETCH(int, jobs);
    QFETCH(int, signal);
    QFETCH(bool, toGroup);

    StampSettings settings = pictureSettings();
    settings.destMode = DestMode::Custom;
    settings.customFolder = path("out");
    settings.outputFormat = OutputFormat::Tiff; // slow enough to be caught mid-file
    QDir().mkpath(path("out"));
    QVERIFY(writeConfigFile(path("my.config"), settings));
    // Forty 1600×1200 photos keep the run going long enough to be interrupted.
    const QStringList images = photoList(40, QSize(1600, 1200));
    QVERIFY(!images.isEmpty());

    QProcess process;
    process.setProgram(m_program);
    process.setArguments(QStringList{"--config", path("my.config"), "--jobs", QString::number(jobs)} + images);
    // Run in the child before the program starts: setpgid(0, 0) makes it leader of a new process
    // group whose id is its pid, so kill(-pid) reaches the program and its workers but not the
    // test runner.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    QVERIFY(process.waitForStarted());
    // Waiting for two results makes sure the signal arrives mid-run.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(path("out")).entryList(QDir::Files).size() >= 2, 30000);
    ::kill(toGroup ? -pid_t(process.processId()) : pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(30000));

    // Stopped as Ctrl+C stops: after the current files, with the summary.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QRegularExpressionMatch finished =
        QRegularExpression(QStringLiteral(R"(Finished: saved (\d+) of 40\.)")).match(out);
    QVERIFY2(finished.hasMatch(), qPrintable(out));
    const QStringList left = QDir(path("out")).entryList(QDir::Files | QDir::Hidden);
    // The files left must be exactly the saved results, with no temporary or half-written files.
    QCOMPARE(left.size(), finished.captured(1).toInt());
    // Fewer than 40 results shows the run really stopped early.
    QVERIFY(left.size() < 40);
    for (const QString &name : left)
        QVERIFY2(name.startsWith("stamped_p"), qPrintable(name));
}

void TestBatchCommandLine::killedWorkerCostsOnlyItsFile()
{
    StampSettings settings = pictureSettings();
    settings.destMode = DestMode::Custom;
    settings.customFolder = path("out");
    settings.outputFormat = OutputFormat::Tiff;
    QDir().mkpath(path("out"));
    QVERIFY(writeConfigFile(path("my.config"), settings));
    // This photo list is not checked for emptiness, unlike the interrupted-run test.
    const QStringList images = photoList(30, QSize(1600, 1200));

    QProcess process;
    process.setProgram(m_program);
    process.setArguments(QStringList{"--config", path("my.config")} + images);
    process.start();
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QDir(path("out")).entryList(QDir::Files).size() >= 2, 30000);
    // The worker is the program's only child.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(process.processId()));
    QVERIFY(children.open(QIODevice::ReadOnly));
    // If no child is listed, value(0) is empty, toInt gives 0, and the check below fails.
    const pid_t worker = pid_t(children.readAll().trimmed().split(' ').value(0).toInt());
    QVERIFY(worker > 0);
    // SIGKILL cannot be caught, so the worker dies with its file unfinished.
    QCOMPARE(::kill(worker, SIGKILL), 0);
    QVERIFY(process.waitForFinished(60000));

    // A file in progress when the worker died is reported; the run goes on to the end
    // with a fresh worker and leaves no temporary file.
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QRegularExpressionMatch finished =
        QRegularExpression(QStringLiteral(R"(Finished: saved (\d+) of 30\.)")).match(out);
    QVERIFY2(finished.hasMatch(), qPrintable(out));
    const int saved = finished.captured(1).toInt();
    // Only the file in progress may be lost, so at least 29 of 30 are saved.
    QVERIFY(saved >= 29);
    // Each lost file is reported once with the decoder-crash message; with 29 saved there is
    // exactly one such line.
    QCOMPARE(out.count("could not be loaded. Reading it crashed the image decoder."), 30 - saved);
    // The exit code is 0 only if the killed worker's file was saved anyway.
    QCOMPARE(process.exitCode(), saved == 30 ? 0 : 1);
    QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden).size(), saved);
}

QString TestBatchCommandLine::showConfig(const QStringList &arguments)
{
    // Runs in the test's folder, so relative values such as "stamp.png" or "out" resolve there.
    const Outcome outcome = runBatch(QStringList{"--show-config"} + arguments, {}, m_dir->path());
    // On failure the exit code and error text come back instead, so a failing comparison shows
    // why.
    return outcome.exitCode == 0 ? outcome.out : QStringLiteral("exit %1: %2").arg(outcome.exitCode).arg(outcome.err);
}

// Each option set gives the settings --show-config tells; a fresh program folder has no
// configuration, so the rest are the defaults.
void TestBatchCommandLine::optionsMakeTheSettings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines");

    // In the expected lines "@" stands for the test's folder and is replaced when the row runs.
    QTest::addRow("picture at a corner")
        << QStringList{"--stamp", "stamp.png", "--corner", "bottom-right", "--offset", "20,15"}
        << QStringList{"stamp: picture @/stamp.png", "corner: bottom-right", "offset: 20,15",
                       "output-dir: beside each image", "format: original", "existing: ask"};
    // --no-bold after --bold cancels it, so the style lists only italic and underline.
    QTest::addRow("text with a style")
        << QStringList{"--text", "© {year}", "--font", "DejaVu Sans", "--font-size", "30", "--color", "white",
                       "--bold", "--italic", "--no-bold", "--underline"}
        << QStringList{"stamp: text", "text: © {year}", "font: DejaVu Sans", "font-size: 30", "color: #ffffff",
                       "style: italic underline"};
    // Shares are printed with one decimal place.
    QTest::addRow("shares of the room") << QStringList{"--stamp", "stamp.png", "--at", "0%,100%"}
                                        << QStringList{"at: 0.0%,100.0%"};
    QTest::addRow("effects")
        << QStringList{"--text", "x", "--scale", "25%", "--scale-edge", "shorter", "--opacity", "40", "--rotate",
                       "-12.5", "--tile-spacing", "80", "--stagger", "--outline", "#102030", "--outline-width", "4",
                       "--shadow-offset", "2,-3", "--shadow-blur", "0"}
        << QStringList{"scale: 25% of the shorter", "opacity: 40%", "rotate: -12.5",
                       "tile: on, spacing 80%, staggered", "outline: #102030, 4 px",
                       "shadow: #000000, offset 2,-3, blur 0 px"};
    // Each effect is switched on and then off again, and the later option decides.
    QTest::addRow("effects turned off again")
        << QStringList{"--text", "x", "--tile", "--no-tile", "--shadow", "red", "--shadow", "off", "--scale", "10",
                       "--scale", "off"}
        << QStringList{"tile: off", "shadow: off", "scale: off"};
    // "english" is resolved to the english.ini file in the program's languages folder.
    QTest::addRow("results")
        << QStringList{"--stamp", "stamp.png", "-o", "out", "--format", "webp", "--quality", "35", "--lossless",
                       "--existing", "skip", "--language", "english"}
        << QStringList{"output-dir: out", "format: webp", "quality: 35", "lossless: on", "existing: skip",
                       "language: @/program/languages/english.ini"};
    QTest::addRow("quality as the source") << QStringList{"--stamp", "stamp.png", "--quality", "source"}
                                           << QStringList{"quality: source"};
    // --stamp after --text makes it a picture stamp, --format=tiff overrides png, and --corner
    // after --at decides placement.
    QTest::addRow("later option wins") << QStringList{"--text", "x", "--stamp", "stamp.png", "--format", "png",
                                                      "--format=tiff", "--at", "50%,50%", "--corner", "top-right"}
                                       << QStringList{"stamp: picture @/stamp.png", "format: tiff",
                                                      "corner: top-right"};
}

void TestBatchCommandLine::optionsMakeTheSettings()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    // The output is split into lines, so every expected entry must match a whole line.
    const QStringList shown = showConfig(arguments).split(u'\n');
    for (QString line : std::as_const(lines)) {
        line.replace(u'@', m_dir->path()); // the test's folder is made for each row
        // The failure message shows the missing line and all lines shown.
        QVERIFY2(shown.contains(line), qPrintable(line + "\nnot in\n" + shown.join(u'\n')));
    }
}

// Options change single settings of a configuration and keep the rest; the settings they
// make can be saved as a configuration that reads back the same.
void TestBatchCommandLine::optionsChangeAConfiguration()
{
    StampSettings settings = pictureSettings();
    settings.markType = MarkType::Text;
    settings.markText = QStringLiteral("Proof {counter}");
    settings.ifExists = IfExists::Skip;
    settings.outputFormat = OutputFormat::Png;
    settings.destMode = DestMode::Custom;
    settings.customFolder = path("proofs");
    settings.effects.opacity = 50;
    QVERIFY(writeConfigFile(path("my.config"), settings));

    // -c is the short form of --config; the options after it change only what they name.
    const QStringList changes{"-c", path("my.config"), "--existing", "overwrite", "--format", "jpeg", "--quality",
                              "60", "--corner", "bottom-left"};
    const QString shown = showConfig(changes);
    // Each line must be followed by a line break, so a longer value starting with the same text
    // does not match.
    for (const char *line : {"text: Proof {counter}", "existing: overwrite", "format: jpeg", "quality: 60",
                                "corner: bottom-left", "offset: 1,2", "opacity: 50%"})
        QVERIFY2(shown.contains(QString::fromUtf8(line) + u'\n'), qPrintable(shown));
    QVERIFY(shown.contains("output-dir: " + path("proofs") + u'\n'));

    // --save-config writes the combined settings and ends with code 0.
    QCOMPARE(runBatch(changes + QStringList{"--save-config", path("saved.config")}).exitCode, 0);
    const ConfigFileResult saved = readConfigFile(path("saved.config"));
    QVERIFY(saved.ok());
    StampSettings expected = settings;
    expected.ifExists = IfExists::Overwrite;
    expected.outputFormat = OutputFormat::Jpeg;
    expected.jpegQuality = 60;
    // The bottom-left corner becomes offsets measured from the left and the bottom, while the
    // offset values 1,2 stay.
    expected.xOffsetFrom = XOffsetFrom::Left;
    expected.yOffsetFrom = YOffsetFrom::Bottom;
    // The saved file also records the default language file, which the original configuration left
    // unset.
    expected.languageFile = path("program/languages/english.ini");
    QCOMPARE(saved.settings, expected);
    // Reading the saved file back shows exactly the same settings as the options did.
    QCOMPARE(showConfig({"-c", path("saved.config")}), shown);
    // Saving a configuration does not stamp anything, so the custom output folder is never
    // created.
    QVERIFY(!QFile::exists(path("proofs")));
}

void TestBatchCommandLine::badOptionValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addRow("quality past 99") << QStringList{"--quality", "100"} << "--quality needs a quality from 0 to 99";
    QTest::addRow("no such corner") << QStringList{"--corner", "middle"} << "--corner needs top-left, top-right";
    QTest::addRow("share past the room") << QStringList{"--at", "50%,120%"} << "--at needs two shares";
    QTest::addRow("offset with one number") << QStringList{"--offset", "20"} << "--offset needs two whole numbers";
    QTest::addRow("no such colour") << QStringList{"--color", "blurple"} << "--color needs a colour";
    QTest::addRow("no such format") << QStringList{"--format", "gif"} << "--format needs original, jpeg";
    QTest::addRow("no such language") << QStringList{"--language", "klingon"} << "--language needs a language file";
    QTest::addRow("flag with a value") << QStringList{"--bold=yes"} << "--bold takes no value";
    QTest::addRow("value missing") << QStringList{"--text", "x", "--font"} << "--font needs a value (FAMILY)";
    // Names from a list file and names from standard input ("-") cannot both be given.
    QTest::addRow("two lists") << QStringList{"--files-from", "a", "-"} << "cannot be used together";
}

void TestBatchCommandLine::badOptionValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // The image exists, so the bad option is the only possible cause of failure.
    writeImage("a.png", QSize(10, 10), Background);
    const Outcome outcome = runBatch(QStringList{path("a.png")} + arguments);
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    // An option error stops the run before any result is written.
    QVERIFY(!QFile::exists(path("stamped_a.png")));
}

// On a machine with no configuration, options alone stamp a folder tree.
void TestBatchCommandLine::optionsAloneAreEnough()
{
    QVERIFY(QDir(m_dir->path()).mkpath("photos/trip"));
    writeImage("photos/a.png", QSize(40, 30), Background);
    writeImage("photos/trip/b.png", QSize(50, 20), Background);

    // Run from the test's folder with relative paths; -r takes in photos/trip, and its result goes
    // to out/trip.
    const Outcome outcome = runBatch(
        {"--stamp", "stamp.png", "--corner", "bottom-right", "--offset", "20,10", "-o", "out", "-r", "photos/"}, {},
        m_dir->path());
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY2(outcome.out.contains("Finished: saved 2 of 2."), qPrintable(outcome.out + outcome.err));
    // Bottom-right with offset 20,10 and a 4×3 stamp: x = 40 − 20 − 4 = 16 and y = 30 − 10 − 3 =
    // 17, so QRect(16, 17, 4, 3).
    QCOMPARE(changedArea(QImage(path("out/stamped_a.png"))), QRect(40 - 20 - 4, 30 - 10 - 3, 4, 3));
    // The same rule on the 50×20 image puts the stamp at (26, 7).
    QCOMPARE(changedArea(QImage(path("out/trip/stamped_b.png"))), QRect(50 - 20 - 4, 20 - 10 - 3, 4, 3));
}

// With -r a folder's subfolders count too and their results go into the same subfolders
// under the output folder; an output folder inside the tree is never searched.
void TestBatchCommandLine::recursiveFoldersMirrorUnderTheOutputFolder()
{
    StampSettings settings = pictureSettings();
    settings.ifExists = IfExists::Overwrite;
    QVERIFY(writeConfigFile(path("my.config"), settings));
    // .cache is hidden, so its d.png is never searched.
    QVERIFY(QDir(m_dir->path()).mkpath("photos/x/y") && QDir(m_dir->path()).mkpath("photos/.cache"));
    for (const char *name : {"photos/a.png", "photos/x/b.png", "photos/x/y/c.png", "photos/.cache/d.png"})
        writeImage(name, QSize(10, 10), Background);
    // A link from photos/x/loop back to photos would make endless paths if it were followed; the
    // expected plan below has no such entries.
    QVERIFY(QFile::link(path("photos"), path("photos/x/loop")));

    const QStringList arguments{"-c", path("my.config"), "-r", "-o", path("photos/out"), path("photos")};
    // The dry run (-n) plans the folder creation first and then the writes in tree order; the
    // trailing empty string makes join end with a line break.
    QCOMPARE(runBatch({"-n", "-c", path("my.config"), "-r", "-o", path("photos/out"), path("photos")}).out,
             QStringList({"create " + path("photos/out"), "write " + path("photos/out/stamped_a.png"),
                          "write " + path("photos/out/x/stamped_b.png"),
                          "write " + path("photos/out/x/y/stamped_c.png"), ""})
                 .join(u'\n'));
    // Planning alone creates no folder.
    QVERIFY(!QFile::exists(path("photos/out")));
    // In the second round photos/out already exists inside the tree; the count stays 3 only if it
    // is not searched, and Overwrite keeps it from asking.
    for (int round = 0; round < 2; ++round) {
        const Outcome outcome = runBatch(arguments);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.contains("Finished: saved 3 of 3."), qPrintable(outcome.out));
    }
    for (const char *name : {"photos/out/stamped_a.png", "photos/out/x/stamped_b.png", "photos/out/x/y/stamped_c.png"})
        QCOMPARE(changedArea(QImage(path(name))), QRect(1, 2, 4, 3));

    // Without -r, only the images directly inside; without an output folder, each result
    // beside its image.
    QVERIFY(runBatch({"-c", path("my.config"), path("photos")}).out.contains("Finished: saved 1 of 1."));
    // From photos/x with -r, b.png and y/c.png are stamped, each result beside its image since no
    // output folder is given.
    QVERIFY(runBatch({"-c", path("my.config"), "-r", path("photos/x")}).out.contains("Finished: saved 2 of 2."));
    QVERIFY(QFile::exists(path("photos/x/stamped_b.png")) && QFile::exists(path("photos/x/y/stamped_c.png")));
}

void TestBatchCommandLine::twoImagesWithOneResult_data()
{
    QTest::addColumn<QString>("jobs");
    QTest::addRow("one job") << "1";
    QTest::addRow("two jobs") << "2";
}

// Two images of one name from different folders would write one result: the first is
// stamped, the second is told and counts as failed, whatever the existing-file setting.
void TestBatchCommandLine::twoImagesWithOneResult()
{
    QFETCH(QString, jobs);
    QVERIFY(QDir(m_dir->path()).mkpath("x") && QDir(m_dir->path()).mkpath("y"));
    // Red and green sources show which p.png produced the single result.
    writeImage("x/p.png", QSize(10, 10), QColor(255, 0, 0));
    writeImage("y/p.png", QSize(10, 10), QColor(0, 255, 0));
    writeImage("x/q.png", QSize(10, 10), Background);
    // -j is the short form of --jobs; both folders hold a p.png, which gives the same result name
    // in out.
    const QStringList arguments{"--stamp", path("stamp.png"), "--existing", "overwrite", "-o", path("out"),
                                "-j",      jobs,              path("x"),    path("y")};

    const Outcome planned = runBatch(QStringList{"--dry-run"} + arguments);
    QCOMPARE(planned.exitCode, 1);
    // The dry run already reports the clash and exits with 1.
    QVERIFY2(planned.out.contains("clash " + path("out/stamped_p.png")), qPrintable(planned.out));

    const Outcome outcome = runBatch(arguments);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.out.contains("File " + path("y/p.png") + " was not stamped: its result would replace the result of " +
                                  path("x/p.png") + " in this run."),
             qPrintable(outcome.out));
    // x/p.png and x/q.png are saved, and y/p.png is the failure, even with overwrite set.
    QVERIFY(outcome.out.contains("Finished: saved 2 of 3."));
    // Pixel (9, 9) lies outside the stamp, so it keeps the source colour: red from x/p.png.
    QCOMPARE(QImage(path("out/stamped_p.png")).pixelColor(9, 9), QColor(255, 0, 0));
}

void TestBatchCommandLine::namesFromStandardInput()
{
    QVERIFY(writeConfigFile(path("my.config"), pictureSettings()));
    writeImage("a b.png", QSize(10, 10), Background);
    writeImage("c.png", QSize(10, 10), Background);

    const QByteArray lines = (path("a b.png") + u'\n' + path("c.png") + u'\n').toUtf8();
    // "-" reads names one per line from standard input, so a space stays inside a name; -n only
    // prints the plan.
    const Outcome dash = runBatch({"-c", path("my.config"), "-n", "-"}, lines);
    QCOMPARE(dash.out, "write " + path("stamped_a b.png") + "\nwrite " + path("stamped_c.png") + u'\n');
    const QByteArray nul = (path("c.png") + u'\0' + path("a b.png") + u'\0').toUtf8();
    // --files-from - with -0 reads NUL-separated names from standard input instead, here in the
    // other order.
    const Outcome listed = runBatch({"-c", path("my.config"), "--files-from", "-", "-0"}, nul);
    QCOMPARE(listed.exitCode, 0);
    QVERIFY(listed.out.contains("Finished: saved 2 of 2."));
    QVERIFY(QFile::exists(path("stamped_a b.png")) && QFile::exists(path("stamped_c.png")));
}

void TestBatchCommandLine::quietTellsOnlyProblems()
{
    QVERIFY(writeConfigFile(path("my.config"), pictureSettings()));
    writeImage("a.png", QSize(10, 10), Background);
    // -q is the quiet option; one file succeeds and one is missing.
    const Outcome outcome = runBatch({"-c", path("my.config"), "-q", path("a.png"), path("gone.png")});
    QCOMPARE(outcome.exitCode, 1);
    // Exactly one line, the missing file's message: neither the success nor the summary is
    // printed.
    QCOMPARE(outcome.out.count(u'\n'), 1);
    QVERIFY(outcome.out.contains("File " + path("gone.png") + " does not exist."));
    QVERIFY(QFile::exists(path("stamped_a.png")));
}

// The manual page and the completion are made from the table --help comes from; this
// checks they are the ones built, and that the completion works in bash.
void TestBatchCommandLine::manualPageAndCompletionFollowTheOptions()
{
    const QString help = runBatch({"--help"}).out;
    // MARKWELL_DOCS_DIR is a macro supplied by the build and points at the generated
    // documentation.
    QFile manual(QStringLiteral(MARKWELL_DOCS_DIR "/man/man1/markwell-batch.1"));
    QFile completion(QStringLiteral(MARKWELL_DOCS_DIR "/bash-completion/completions/markwell-batch"));
    QVERIFY(manual.open(QIODevice::ReadOnly) && completion.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(manual.readAll());
    const QString script = QString::fromUtf8(completion.readAll());

    // Matches a "--name" not preceded by a word character or a dash, capturing the name without
    // the dashes.
    const QRegularExpression longOption(QStringLiteral(R"((?<![\w-])--([a-z][a-z0-9-]*))"));
    QStringList options;
    for (const QRegularExpressionMatch &match : longOption.globalMatch(help))
        options.append(match.captured(1));
    options.removeDuplicates();
    // A sanity check that the help text was really parsed: known names are present and there are
    // more than 40.
    QVERIFY(options.contains("output-dir") && options.contains("no-lossless") && options.size() > 40);
    for (const QString &option : std::as_const(options)) {
        // The manual page is roff, which writes each hyphen as "\-", so --output-dir appears as
        // \-\-output\-dir.
        QVERIFY2(page.contains("\\-\\-" + QString(option).replace(u'-', QStringLiteral("\\-"))), qPrintable(option));
        QVERIFY2(script.contains("--" + option), qPrintable(option));
    }
    QVERIFY(page.contains(".SH \"EXIT STATUS\""));

    // Bash sources the completion file ($0), splits the words ($1) into COMP_WORDS, sets
    // COMP_CWORD to the last word's index, calls _markwell_batch and prints COMPREPLY one entry
    // per line.
    const auto complete = [&](const QString &words) {
        QProcess bash;
        bash.start("bash", {"-c", "source \"$0\"; COMP_WORDS=($1); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                  "_markwell_batch; printf '%s\\n' \"${COMPREPLY[@]}\"",
                            completion.fileName(), words});
        // The wait's result is not checked; a bash that hangs or fails gives missing output, and
        // the comparisons below catch it.
        bash.waitForFinished(10000);
        return QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    // The word after --corner is completed from its values, and "bottom" fits two of them.
    QCOMPARE(complete("markwell-batch --corner bottom"), QStringList({"bottom-left", "bottom-right"}));
    QCOMPARE(complete("markwell-batch --output-d"), QStringList({"--output-dir"}));
    QCOMPARE(complete("markwell-batch --format w"), QStringList({"webp"}));
}

// Builds main, which runs every private slot; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestBatchCommandLine)
#include "tst_BatchCommandLine.moc"
