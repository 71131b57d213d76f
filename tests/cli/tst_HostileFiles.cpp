// Damaged and hostile files handed to markwell-batch: each is refused with its reason,
// promptly and within a memory bound, while the good file beside it is still stamped.

#include "ConfigFile.h"
#include "FileNames.h"
#include "ImageBytes.h"
#include "ProgramCopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace markwell;
using namespace markwell::test;

namespace {

// Generous bounds: a row that comes near them has hung or is decoding what it claims.
constexpr int RowSeconds = 45;
constexpr long MemoryBoundKilobytes = 1024 * 1024;

long childrenPeakKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // On Linux ru_maxrss is in kilobytes, and for RUSAGE_CHILDREN it is the largest peak resident
    // set of any child already waited for. That includes runs from earlier rows and the encoder
    // tools, so the value only grows over the test run.
    return usage.ru_maxrss;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure as well as a failed open, so the caller never works from a
    // partly written file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// `picture` as a file of `type` (webp, heic, avif, jxl), made by the format's own
// encoder (ImageMagick for AVIF); empty when that failed.
QByteArray encodedByTool(const QImage &picture, const QString &type)
{
    // The directory and both files are removed when this function returns, which is why the
    // encoded bytes are read into memory first.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.png"));
    const QString target = dir.filePath(QStringLiteral("encoded.") + type);
    // Alpha is dropped before saving, so every tool gets a plain 8-bit RGB PNG as input.
    if (!picture.convertToFormat(QImage::Format_RGB888).save(source))
        return {};
    QProcess tool;
    if (type == u"webp")
        tool.start(QStringLiteral("cwebp"), {QStringLiteral("-quiet"), source, QStringLiteral("-o"), target});
    else if (type == u"heic")
        tool.start(QStringLiteral("heif-enc"), {source, QStringLiteral("-o"), target});
    else if (type == u"jxl")
        tool.start(QStringLiteral("cjxl"), {source, target, QStringLiteral("--quiet")});
    else
        tool.start(QStringLiteral("convert"), {source, target});
    // A tool that is missing or cannot start also fails here, because waitForFinished returns
    // false when nothing is running. A nonzero exit gives empty bytes, and the data function
    // checks for that.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return {};
    QFile file(target);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void refusedWithReason_data();
    void refusedWithReason();
    void wholeSetUnderTwoJobs();
    void awkwardNamesAreStampedAndShownEscaped();
    void pixelLimitIsSettable();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void writeConfig(OutputFormat format);
    // Holds the outcome of one batch run. If the run timed out or crashed, exitCode stays -1 and
    // milliseconds stays 0.
    struct Run
    {
        int exitCode = -1;
        QStringList lines;
        qint64 milliseconds = 0;
    };
    Run runBatch(const QStringList &arguments);
    QStringList leftoverTemporaries() const;

    // init runs before every test function and every data row, so each row gets a fresh folder,
    // program copy, stamp and good file.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
};

void TestHostileFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Every row runs its own copy of the program, and an empty path means the copy failed.
    m_program = copyProgram(m_dir->path());
    QVERIFY(!m_program.isEmpty());
    // A 6 × 4 mark is stamped onto the 40 × 30 good file, so at offset 1,1 the mark fits well
    // inside it.
    QVERIFY(gradient(QSize(6, 4)).save(path("stamp.png")));
    QVERIFY(gradient(QSize(40, 30)).save(path("good.png")));
}

void TestHostileFiles::writeConfig(OutputFormat format)
{
    StampSettings settings;
    settings.markImagePath = path("stamp.png");
    settings.positionType = PositionType::Absolute;
    settings.xOffsetText = QStringLiteral("1");
    settings.yOffsetText = QStringLiteral("1");
    // With Overwrite set, a good file listed more than once is stamped again over the same output
    // rather than refused.
    settings.ifExists = IfExists::Overwrite;
    settings.outputFormat = format;
    settings.languageFile = path("program/languages/english.ini");
    QVERIFY(writeConfigFile(path("run.config"), settings));
}

TestHostileFiles::Run TestHostileFiles::runBatch(const QStringList &arguments)
{
    Run run;
    QProcess process;
    process.setProgram(m_program);
    // The config option comes first, and the files follow in the order the log is expected to
    // report them.
    process.setArguments(QStringList{"--config", path("run.config")} + arguments);
    QElapsedTimer clock;
    clock.start();
    process.start();
    // Closing stdin means any read the program makes from it ends at once instead of waiting.
    process.closeWriteChannel();
    // The kill deadline is twice the per-row bound, 90 s. A killed run returns exitCode -1, which
    // fails the exit-code check even though its milliseconds of 0 would pass the timing check.
    if (!process.waitForFinished(RowSeconds * 2 * 1000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.milliseconds = clock.elapsed();
    // A crash or kill reports -1, so only a normal exit with status 1 counts as the expected
    // partial failure.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Log lines without their time stamps.
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
        run.lines << line.section(QStringLiteral(" ] "), 1);
    return run;
}

QStringList TestHostileFiles::leftoverTemporaries() const
{
    // The Hidden flag is needed because the names start with a dot. System is included so that
    // non-regular entries left behind are found too.
    return QDir(m_dir->path()).entryList({QStringLiteral(".markwell-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

void TestHostileFiles::refusedWithReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("reason");

    const QString damaged = QStringLiteral("The file is damaged.");
    // A decoder that dies on the file is as good a refusal as one that notices the damage.
    const QString damagedOrCrashed = QStringLiteral("The file is damaged.|Reading it crashed the image decoder.");
    // The format is carried as an int column and cast back to OutputFormat in refusedWithReason.
    const auto png = int(OutputFormat::Png);
    const auto original = int(OutputFormat::Original);

    const QByteArray goodPng = pngWithText();
    // A PNG opens with an 8-byte signature and a 25-byte IHDR chunk, so a cut at 34 leaves only
    // the header plus one byte. Later cuts fall in the following chunks.
    for (int cut : {34, 60, 100, 140})
        QTest::addRow("png cut at %d", cut) << "cut.png" << goodPng.left(cut) << png << damaged;
    // Chopping 5 bytes lands inside the 12-byte IEND chunk, so every pixel chunk is present but
    // the file does not end properly.
    QTest::addRow("png cut in its end chunk") << "cut.png" << goodPng.chopped(5) << png << damaged;

    const QByteArray goodPsd = psd(32, 24);
    for (int cut : {20, 30, 40})
        QTest::addRow("psd cut at %d", cut) << "cut.psd" << goodPsd.left(cut) << png << damagedOrCrashed;
    QTest::addRow("psd cut in half") << "cut.psd" << goodPsd.left(goodPsd.size() / 2) << png << damagedOrCrashed;
    QTest::addRow("psd with broken run lengths") << "runs.psd" << psd(32, 24, 0, 1) << png << damagedOrCrashed;

    const QByteArray goodBmp = encoded(gradient(QSize(40, 30)), "BMP");
    for (int cut : {10, 40, 200})
        QTest::addRow("bmp cut at %d", cut) << "cut.bmp" << goodBmp.left(cut) << png << damaged;
    QTest::addRow("bmp cut near its end") << "cut.bmp" << goodBmp.chopped(3) << png << damaged;

    const QByteArray goodTga = tga(40, 30, false);
    QTest::addRow("tga cut in its header") << "cut.tga" << goodTga.left(10) << png << damaged;
    QTest::addRow("tga cut in its pixels") << "cut.tga" << goodTga.left(goodTga.size() / 2) << png << damaged;
    const QByteArray runLengthTga = tga(40, 30, true);
    QTest::addRow("run-length tga cut") << "cut.tga" << runLengthTga.left(runLengthTga.size() / 2) << png << damaged;

    const QByteArray goodJpeg = encoded(gradient(QSize(64, 48)), "JPEG");
    // The same truncated JPEG is run with Original and with Png output, so both the JPEG-to-JPEG
    // path and the converting path must refuse it.
    QTest::addRow("jpeg cut, to jpeg") << "cut.jpg" << goodJpeg.left(goodJpeg.size() * 2 / 3) << original << damaged;
    QTest::addRow("jpeg cut, to png") << "cut.jpg" << goodJpeg.left(goodJpeg.size() * 2 / 3) << png << damaged;
    QTest::addRow("jpeg byte-flipped, to jpeg") << "flip.jpg" << byteFlipped(goodJpeg) << original << damaged;
    QTest::addRow("jpeg byte-flipped, to png") << "flip.jpg" << byteFlipped(goodJpeg) << png << damaged;

    const auto tooLarge = [](qint64 width, qint64 height) {
        return QStringLiteral("Its header claims %1 × %2 pixels, more than the limit of 300 megapixels.")
            .arg(width)
            .arg(height);
    };
    // 60000 × 60000 is 3600 megapixels, twelve times the 300 limit. The refusal must come from the
    // header alone, before any pixel memory is taken.
    QTest::addRow("bmp claiming 60000 squared") << "bomb.bmp" << bmpClaiming(60000, 60000, 24) << png
                                                << tooLarge(60000, 60000);
    QTest::addRow("bmp claiming 65536 squared, 32-bit")
        << "bomb.bmp" << bmpClaiming(65536, 65536, 32) << png << tooLarge(65536, 65536);
    QTest::addRow("bmp claiming 2^31-1 by 1")
        << "bomb.bmp" << bmpClaiming(0x7FFFFFFF, 1, 24) << png << tooLarge(0x7FFFFFFF, 1);
    QTest::addRow("progressive jpeg claiming 60000 squared, to jpeg")
        << "bomb.jpg" << progressiveJpegClaiming(60000, 60000) << original << tooLarge(60000, 60000);
    QTest::addRow("progressive jpeg claiming 60000 squared, to png")
        << "bomb.jpg" << progressiveJpegClaiming(60000, 60000) << png << tooLarge(60000, 60000);
    QTest::addRow("png claiming 100000 squared") << "bomb.png" << pngClaiming(100000, 100000) << png
                                                 << tooLarge(100000, 100000);
    QTest::addRow("tiff claiming 70000 squared") << "bomb.tif" << tiffClaiming(70000, 70000) << png
                                                 << tooLarge(70000, 70000);
    QTest::addRow("psd claiming 30000 squared") << "bomb.psd" << psd(30000, 2, 30000) << png
                                                << tooLarge(30000, 30000);
    QTest::addRow("gif claiming 65535 squared") << "bomb.gif" << gifClaiming(65535, 65535) << png
                                                << tooLarge(65535, 65535);
    // 16000 × 16000 is 256 megapixels, under the pixel limit. At 16-bit RGBA each pixel takes 8
    // bytes: 256,000,000 × 8 = 2,048,000,000 bytes, or 2048 MB counting a million bytes per MB,
    // which is above 1800.
    QTest::addRow("16-bit png past the decoded size")
        << "deep.png" << [] {
               QByteArray bytes = pngClaiming(16000, 16000);
               // Offsets 24 and 25 are the IHDR bit depth and colour type: 8 signature bytes, 8
               // bytes of chunk length and type, then 4 bytes each of width and height.
               bytes[24] = 16; // bit depth
               bytes[25] = 6;  // RGBA
               return bytes;
           }() << png
        << QStringLiteral("Decoded, it would take 2048 MB, more than the limit of 1800 MB.");

    // These values pass through tooLarge as qint64. The largest claim here, 2^30 squared or 2^60
    // pixels, still fits in the signed 64-bit range.
    QTest::addRow("webp claiming 2^24 squared") << "bomb.webp" << webpClaiming(1 << 24, 1 << 24) << png
                                                << tooLarge(1 << 24, 1 << 24);
    QTest::addRow("heic claiming 100000 squared") << "bomb.heic" << heifClaiming(100000, 100000) << png
                                                  << tooLarge(100000, 100000);
    QTest::addRow("avif claiming 2^32-1 by 2") << "bomb.avif" << heifClaiming(0xFFFFFFFF, 2, true) << png
                                               << tooLarge(0xFFFFFFFF, 2);
    QTest::addRow("jpeg xl claiming 2^30 squared") << "bomb.jxl" << jxlClaiming(1 << 30, 1 << 30) << png
                                                   << tooLarge(1 << 30, 1 << 30);
    // Within the limits, yet with no picture behind the claim.
    QTest::addRow("webp claiming 4000 squared") << "empty.webp" << webpClaiming(4000, 4000) << png << damaged;
    QTest::addRow("heic claiming 4000 squared") << "empty.heic" << heifClaiming(4000, 4000) << png << damaged;
    QTest::addRow("jpeg xl claiming 4000 squared") << "empty.jxl" << jxlClaiming(4000, 4000) << png << damaged;
    // Real files of each format, made by their own tools, cut short or garbled.
    for (const QString &type : {QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("avif"),
                                QStringLiteral("jxl")}) {
        const QByteArray good = encodedByTool(gradient(QSize(64, 48)), type);
        // A missing encoder tool aborts the data function, so the whole test fails instead of
        // silently dropping these rows.
        QVERIFY2(!good.isEmpty(), qPrintable(type));
        const QString name = QStringLiteral("cut.") + type;
        QTest::addRow("%s cut in half", qPrintable(type)) << name << good.left(good.size() / 2) << png << damaged;
        QTest::addRow("%s cut near its end", qPrintable(type)) << name << good.chopped(3) << png << damaged;
        // A flipped byte in these formats may crash the decoder instead of being reported, so
        // either reason is accepted.
        QTest::addRow("%s byte-flipped", qPrintable(type)) << name << byteFlipped(good) << png << damagedOrCrashed;
    }

    QTest::addRow("empty file") << "empty.png" << QByteArray() << png
                                << QStringLiteral("It is not an image of a type this program reads.");
    // The word "fifo" is a marker. refusedWithReason creates a named pipe in its place instead of
    // writing these bytes.
    QTest::addRow("fifo named like a jpeg") << "x.jpg" << QByteArray("fifo") << original
                                            << QStringLiteral("It is not a regular file.");
}

void TestHostileFiles::refusedWithReason()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(QString, reason);

    writeConfig(OutputFormat(format));
    const QString hostile = path(name);
    // Reading a FIFO that has no writer blocks, so a pass requires the program to reject it by
    // file type before opening it. If it blocks, the 90 s kill in runBatch ends the run.
    if (bytes == "fifo")
        QCOMPARE(::mkfifo(encodeFileName(hostile).constData(), 0644), 0);
    else
        QVERIFY(writeBytes(hostile, bytes));

    // The hostile file comes first and the good file second, so a refusal must not stop the rest
    // of the list.
    const Run run = runBatch({hostile, path("good.png")});
    QVERIFY2(run.exitCode == 1, qPrintable(run.lines.join(u'\n')));
    QVERIFY2(run.milliseconds < RowSeconds * 1000, qPrintable(QString::number(run.milliseconds)));
    QVERIFY(childrenPeakKilobytes() < MemoryBoundKilobytes);
    // Exactly two lines are expected: the refusal and the summary. A successfully stamped file
    // adds no line of its own.
    QCOMPARE(run.lines.size(), 2);
    const QString expectedStart = QStringLiteral("File ") + hostile + QStringLiteral(" could not be loaded. ");
    QVERIFY2(run.lines[0].startsWith(expectedStart), qPrintable(run.lines[0]));
    // The text after the fixed start must match one of the '|'-separated reasons exactly, not just
    // begin with it.
    QVERIFY2(reason.split(u'|').contains(run.lines[0].mid(expectedStart.size())), qPrintable(run.lines[0]));
    QCOMPARE(run.lines[1], QStringLiteral("Finished: saved 1 of 2."));
    const QString good = format == int(OutputFormat::Png) ? "stamped_good.png" : "stamped_good.png";
    QVERIFY(!QImage(path(good)).isNull());
    // A refused or finished run must leave no hidden .markwell- files in the folder.
    QVERIFY(leftoverTemporaries().isEmpty());
}

void TestHostileFiles::wholeSetUnderTwoJobs()
{
    // Every kind at once, with two workers: the log keeps list order and the good files
    // between the bad ones are stamped.
    writeConfig(OutputFormat::Png);
    // Seven bad files, each followed by good.png, make 14 arguments. The log should show seven
    // refusals in list order and then "saved 7 of 14."
    const QList<QPair<QString, QByteArray>> files = {
        {"a.png", pngWithText().left(60)},
        {"b.psd", psd(32, 24).left(40)},
        {"c.psd", psd(32, 24, 0, 1)},
        {"d.bmp", bmpClaiming(65536, 65536, 32)},
        {"e.jpg", progressiveJpegClaiming(60000, 60000)},
        {"f.jpg", byteFlipped(encoded(gradient(QSize(64, 48)), "JPEG"))},
        {"g.tga", tga(40, 30, true).left(100)},
    };
    QStringList arguments{"--jobs", "2"};
    for (const auto &[name, bytes] : files) {
        QVERIFY(writeBytes(path(name), bytes));
        arguments << path(name) << path("good.png");
    }

    const Run run = runBatch(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.milliseconds < RowSeconds * 1000);
    // One line per bad file plus the summary. Any line for a good file, or a missing refusal,
    // changes the count.
    QCOMPARE(run.lines.size(), files.size() + 1);
    for (qsizetype i = 0; i < files.size(); ++i)
        QVERIFY2(run.lines[i].startsWith("File " + path(files[i].first) + " could not be loaded. "),
                 qPrintable(run.lines[i]));
    QCOMPARE(run.lines.last(), QStringLiteral("Finished: saved %1 of %2.").arg(files.size()).arg(files.size() * 2));
    QVERIFY(leftoverTemporaries().isEmpty());
}

void TestHostileFiles::awkwardNamesAreStampedAndShownEscaped()
{
    // A name that is not UTF-8 is a name all the same; one with a newline in it must
    // not forge a log line of its own.
    writeConfig(OutputFormat::Original);
    // The folder is taken as raw file-name bytes so it can be joined with names that are not valid
    // UTF-8.
    const QByteArray folder = encodeFileName(m_dir->path()) + '/';
    const QByteArray latin1Name = "caf\xE9.png";
    const QByteArray forgingName = "evil\nFile x could not be loaded.png";
    const QByteArray image = encoded(gradient(QSize(20, 10)), "PNG");
    for (const QByteArray &name : {latin1Name, forgingName}) {
        // The image is written under a plain ASCII name and then renamed with raw bytes. A QString
        // path could not carry the 0xE9 byte or produce exactly these bytes.
        QFile file(QString::fromUtf8(folder + "tmp"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
        file.close();
        QCOMPARE(::rename((folder + "tmp").constData(), (folder + name).constData()), 0);
    }
    // A file that is not there shows how the log writes such bytes.
    const QByteArray gone = "gone\x01\xFF.png";

    // Arguments go through the shell, which hands the program these bytes unchanged.
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    // In the script, $1 is the folder, $2 the program and $3 the config, with "sh" as $0. The
    // octal printf escapes 351, 001 and 377 give the bytes 0xE9, 0x01 and 0xFF, and exec passes
    // the program's exit status straight through.
    process.setArguments({QStringLiteral("-c"),
                          QStringLiteral("cd \"$1\" && exec \"$2\" --config \"$3\" \"$(printf 'caf\\351.png')\" "
                                         "\"$(printf 'evil\\nFile x could not be loaded.png')\" "
                                         "\"$(printf 'gone\\001\\377.png')\""),
                          QStringLiteral("sh"), m_dir->path(), m_program, path("run.config")});
    process.start();
    QVERIFY(process.waitForFinished(RowSeconds * 1000));
    QCOMPARE(process.exitCode(), 1);
    QStringList lines;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        lines << line.section(QStringLiteral(" ] "), 1);
    // Only the missing file is logged, with its control and non-UTF-8 bytes written as \x escapes.
    // The newline name adds no line, so two stamped files leave just two lines.
    QCOMPARE(lines, (QStringList{"File gone\\x01\\xFF.png does not exist.", "Finished: saved 2 of 3."}));
    struct stat status{};
    // The stamped output keeps the source name's raw bytes behind the "stamped_" prefix.
    QCOMPARE(::stat((folder + "stamped_" + latin1Name).constData(), &status), 0);
    QCOMPARE(::stat((folder + "stamped_" + forgingName).constData(), &status), 0);
    // Qt cannot name these files to remove them with the folder.
    for (const QByteArray &name : {latin1Name, forgingName})
        for (const QByteArray &prefix : {QByteArray(), QByteArray("stamped_")})
            ::unlink((folder + prefix + name).constData());
}

void TestHostileFiles::pixelLimitIsSettable()
{
    writeConfig(OutputFormat::Png);
    QVERIFY(gradient(QSize(1200, 1000)).save(path("large.png")));
    // The 1200 × 1000 image is 1.2 megapixels, so a limit of 1 refuses it by its header while
    // good.png at 0.0012 megapixels is still stamped, giving exit 1.
    const Run refused = runBatch({"--max-megapixels", "1", path("large.png"), path("good.png")});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.lines[0], "File " + path("large.png") +
                                   " could not be loaded. Its header claims 1200 × 1000 pixels, more than the limit "
                                   "of 1 megapixels.");
    // With the limit at 2 both files fit, so the run exits 0, this time with two workers.
    QCOMPARE(runBatch({"--max-megapixels", "2", "--jobs", "2", path("large.png"), path("good.png")}).exitCode, 0);
}

QTEST_MAIN(TestHostileFiles)
#include "tst_HostileFiles.moc"
