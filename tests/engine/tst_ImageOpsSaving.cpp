/*
 * Saves test images through the library and checks each result on disk. Images are built from the
 * pixel layouts in sources, saved with saveImage, then reread with loadImage or read back through
 * ImageMagick's convert and compared pixel by pixel. The tests also check that the image in memory
 * is unchanged by a save. They check that a failed, refused or disk-full save leaves the folder
 * and any old file exactly as they were. They check that replacing a file keeps its mode and
 * owner. Library lives for the whole run, while init gives every test row a fresh temporary
 * folder.
 */
#include "ImageOps.h"
#include "SmallDisk.h"
#include "tst_ImageOpsSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace markwell;
using namespace imagetest;

namespace {

// One pixel layout that a test image is built in: the channel format, the element type and the
// order its rows are stored in.
struct Source
{
    const char *name;
    ILenum format;
    ILenum type;
    // Rows default to top first; only the last entry of sources overrides it.
    Storage storage = Storage::TopRowFirst;
};

// Tests refer to entries by index (the TGA rows use 0, 1, 3, 5 and 9), so inserting or reordering
// entries changes what those rows test.
const Source sources[] = {
    {"RGB", IL_RGB, IL_UNSIGNED_BYTE},
    {"RGBA", IL_RGBA, IL_UNSIGNED_BYTE},
    {"BGR", IL_BGR, IL_UNSIGNED_BYTE},
    {"grey", IL_LUMINANCE, IL_UNSIGNED_BYTE},
    {"grey+alpha", IL_LUMINANCE_ALPHA, IL_UNSIGNED_BYTE},
    {"palette", IL_COLOUR_INDEX, IL_UNSIGNED_BYTE},
    {"16-bit RGB", IL_RGB, IL_UNSIGNED_SHORT},
    {"16-bit grey", IL_LUMINANCE, IL_UNSIGNED_SHORT},
    {"float RGB", IL_RGB, IL_FLOAT},
    {"RGB bottom row first", IL_RGB, IL_UNSIGNED_BYTE, Storage::BottomRowFirst},
};

QStringList entriesOf(const QString &folder)
{
    // Hidden names are listed so that a leftover dot-named temporary file makes the comparison
    // fail; "." and ".." are left out so an empty folder gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing file never matches non-empty old
    // contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // True only when the file opened and every byte was written; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The permission bits, or -1 when there is no such file.
int modeOf(const QString &path)
{
    struct stat info = {};
    // Masking with 07777 drops the file-type bits, so a directory with mode 0755 gives 0755, not
    // the full st_mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// An image whose pixels don't compress well, so the JPEG quality shows in the size.
QImage noise(int size)
{
    QImage picture(size, size, QImage::Format_RGBA8888);
    // A fixed seed makes the picture, and so the compressed sizes, the same on every run.
    quint32 state = 12345;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            state = state * 1103515245u + 12345u;
            // The top three bytes of the state become red, green and blue; the lowest byte is
            // never used.
            picture.setPixel(x, y, qRgb(int(state >> 24), int((state >> 16) & 0xFF), int((state >> 8) & 0xFF)));
        }
    }
    return picture;
}

} // namespace

class TestImageOpsSaving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void savesEveryFormatReadably_data();
    void savesEveryFormatReadably();
    void targaReadsRightWayUpElsewhere_data();
    void targaReadsRightWayUpElsewhere();
    void jpegQualityApplies();
    void replacesExistingDestination();
    void failedSaveLeavesEverythingAsItWas_data();
    void failedSaveLeavesEverythingAsItWas();
    void replacingKeepsPermissions_data();
    void replacingKeepsPermissions();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();

private:
    // Created in initTestCase and reset in cleanupTestCase, so one Library spans every test
    // function and data row.
    std::optional<Library> m_library;
    // Re-emplaced in init, which destroys, and so removes, the previous folder; each data row
    // starts in an empty folder.
    std::optional<QTemporaryDir> m_folder;
};

void TestImageOpsSaving::initTestCase()
{
    m_library.emplace();
}

void TestImageOpsSaving::cleanupTestCase()
{
    m_library.reset();
}

void TestImageOpsSaving::init()
{
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
}

void TestImageOpsSaving::savesEveryFormatReadably_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("tolerance");

    for (const char *extension : {"jpg", "tif", "psd", "tga", "png", "bmp", "JPG", "webp"}) {
        const QByteArray lower = QByteArray(extension).toLower();
        // Lower-casing makes "JPG" take the lossy tolerance of 24 as well; every lossless format
        // must match within 1.
        const int tolerance = lower == "jpg" || lower == "webp" ? 24 : 1;
        // Every extension is paired with every source: 8 extensions × 10 sources give 80 rows.
        for (int s = 0; s < int(std::size(sources)); ++s)
            QTest::newRow(
                qPrintable(QStringLiteral("%1 to .%2").arg(QLatin1String(sources[s].name), QLatin1String(extension))))
                << s << QString::fromLatin1(extension) << tolerance;
    }
}

void TestImageOpsSaving::savesEveryFormatReadably()
{
    QFETCH(int, source);
    QFETCH(QString, extension);
    QFETCH(int, tolerance);
    const Source &kind = sources[source];

    DevilImage image;
    makeImage(image, quadrants(16, 16), kind.format, kind.type, kind.storage);
    const QImage before = toQImage(image);
    // The origin is read before saving, so the check after the save can show the save left it
    // alone.
    const ILint origin = ilGetInteger(IL_IMAGE_ORIGIN);
    const QString path = m_folder->filePath(QStringLiteral("out.") + extension);

    QVERIFY(saveImage(image, path));
    // Exactly one entry must remain: the saved file, with no temporary file beside it.
    QCOMPARE(entriesOf(m_folder->path()), QStringList{QStringLiteral("out.") + extension});
    // The image in memory is as it was, for whatever comes next.
    image.bind();
    // ilGetInteger reports on whichever image is bound, which is why this image is bound again
    // just before these checks.
    QCOMPARE(ilGetInteger(IL_IMAGE_FORMAT), ILint(kind.format));
    QCOMPARE(ilGetInteger(IL_IMAGE_TYPE), ILint(kind.type));
    QCOMPARE(ilGetInteger(IL_IMAGE_ORIGIN), origin);
    QCOMPARE(toQImage(image), before);

    DevilImage reread;
    QVERIFY(loadImage(reread, path));
    const QImage after = toQImage(reread);
    QCOMPARE(after.size(), before.size());
    // Transparency is not compared: JPEG, BMP and PSD as DevIL writes them keep none.
    for (const QPoint centre : {QPoint(4, 4), QPoint(12, 4), QPoint(4, 12), QPoint(12, 12)}) {
        // Forcing alpha to opaque on both sides compares colour only. Each point is the middle of
        // one 8×8 quarter of the 16×16 picture, away from where the quarters meet.
        const QRgb got = after.pixel(centre) | 0xFF000000u;
        const QRgb want = before.pixel(centre) | 0xFF000000u;
        QVERIFY2(near(got, want, tolerance), qPrintable(QStringLiteral("%1 at (%2,%3), expected %4")
                                                            .arg(describe(got))
                                                            .arg(centre.x())
                                                            .arg(centre.y())
                                                            .arg(describe(want))));
    }
}

void TestImageOpsSaving::targaReadsRightWayUpElsewhere_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QStringList>("readOptions");

    // Indices 0, 1, 3, 5 and 9 are RGB, RGBA, grey, palette and bottom-row-first RGB; each is read
    // twice, giving 10 rows.
    for (int s : {0, 1, 3, 5, 9}) {
        QTest::addRow("%s, rows as stored", sources[s].name) << s << QStringList();
        QTest::addRow("%s, rows as the header says", sources[s].name)
            << s << QStringList{QStringLiteral("-auto-orient")};
    }
}

// ImageMagick keeps a TGA's rows in file order unless told to follow the header;
// either way the picture has to come out the right way up.
void TestImageOpsSaving::targaReadsRightWayUpElsewhere()
{
    QFETCH(int, source);
    QFETCH(QStringList, readOptions);
    // The test is skipped rather than failed when convert is not on PATH.
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        QSKIP("ImageMagick's convert is not installed");

    const Source &kind = sources[source];
    DevilImage image;
    makeImage(image, quadrants(8, 6), kind.format, kind.type, kind.storage);
    const QImage expected = toQImage(image);
    const QString path = m_folder->filePath(QStringLiteral("out.tga"));
    QVERIFY(saveImage(image, path));

    // Asks convert for raw 8-bit RGBA on standard output, with the extra reading options placed
    // between the input path and the output options.
    QProcess process;
    process.start(convert, QStringList{path} + readOptions +
                               QStringList{QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("RGBA:-")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray pixels = process.readAllStandardOutput();
    // 8 × 6 pixels × 4 bytes gives exactly 192 bytes; any other count means convert read the file
    // differently.
    QCOMPARE(pixels.size(), qsizetype(8 * 6 * 4));
    // The QImage wraps the bytes of pixels without copying, so pixels must outlive actual, as both
    // locals do here.
    const QImage actual(reinterpret_cast<const uchar *>(pixels.constData()), 8, 6, QImage::Format_RGBA8888);
    // Tolerance 0: the TGA is lossless, so every pixel must match exactly.
    const QString difference = firstDifference(actual, expected, 0);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestImageOpsSaving::jpegQualityApplies()
{
    DevilImage image;
    makeImage(image, noise(64), IL_RGB, IL_UNSIGNED_BYTE);
    const QString low = m_folder->filePath(QStringLiteral("low.jpg"));
    const QString high = m_folder->filePath(QStringLiteral("high.jpg"));

    // The quality is a DevIL setting read at save time, so it has to be set before each save; it
    // is not restored afterwards.
    ilSetInteger(IL_JPG_QUALITY, 10);
    QVERIFY(saveImage(image, low));
    ilSetInteger(IL_JPG_QUALITY, 95);
    QVERIFY(saveImage(image, high));
    // Quality 10 must give less than half the bytes of quality 95.
    QVERIFY(QFileInfo(low).size() * 2 < QFileInfo(high).size());
}

void TestImageOpsSaving::replacesExistingDestination()
{
    const QString path = m_folder->filePath(QStringLiteral("out.png"));
    {
        // The block closes the old file before the save, so the save replaces a complete file on
        // disk.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }
    DevilImage image;
    makeImage(image, quadrants(8, 6), IL_RGB, IL_UNSIGNED_BYTE);

    QVERIFY(saveImage(image, path));
    // The old name is reused rather than joined by a second file or a temporary one.
    QCOMPARE(entriesOf(m_folder->path()), QStringList{QStringLiteral("out.png")});
    DevilImage reread;
    QVERIFY(loadImage(reread, path));
    // PNG is lossless, so the reread image must equal the source picture exactly.
    QCOMPARE(toQImage(reread), quadrants(8, 6));
}

void TestImageOpsSaving::failedSaveLeavesEverythingAsItWas_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("existing"); // "file", "read-only file", "folder" or empty
    QTest::addColumn<QString>("reason");

    const QString cannotWrite = QStringLiteral("cannot write this format");
    QTest::addRow("folder missing") << QStringLiteral("missing/out.png") << QString() << systemText(ENOENT);
    QTest::addRow("destination is a folder")
        << QStringLiteral("out.png") << QStringLiteral("folder") << systemText(EISDIR);
    QTest::addRow("read-only destination")
        << QStringLiteral("out.png") << QStringLiteral("read-only file") << systemText(EACCES);
    // 300 characters plus ".png" give one name of 304 characters, longer than a single name may be
    // on common filesystems.
    QTest::addRow("name too long") << QString(300, u'n') + QStringLiteral(".png") << QString()
                                   << systemText(ENAMETOOLONG);
    QTest::addRow("format DevIL can't write, old file kept")
        << QStringLiteral("out.gif") << QStringLiteral("file") << cannotWrite;
    // Both refusal rows put a file in place first to show it is left untouched when nothing can be
    // written.
    QTest::addRow("no extension, old file kept") << QStringLiteral("out") << QStringLiteral("file") << cannotWrite;
}

void TestImageOpsSaving::failedSaveLeavesEverythingAsItWas()
{
    QFETCH(QString, destination);
    QFETCH(QString, existing);
    QFETCH(QString, reason);
    const QString path = m_folder->filePath(destination);
    const QByteArray oldContents = "the file that was there";
    // The destination is created as a folder here, so the save finds a directory where its file
    // should go.
    if (existing == QLatin1String("folder")) {
        QVERIFY(QDir(m_folder->path()).mkdir(destination));
    } else if (!existing.isEmpty()) {
        QVERIFY(writeFile(path, oldContents));
        // Read-only on purpose; as root, the system alone would let the file be replaced.
        if (existing == QLatin1String("read-only file"))
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    }
    // Both listings are taken after the setup, so the comparison after the failed save sees only
    // what the save itself changed.
    const QStringList entriesBefore = entriesOf(m_folder->path());
    // -1 when nothing is there, so the rows with no file check that none appears.
    const int modeBefore = modeOf(path);

    DevilImage image;
    makeImage(image, quadrants(8, 6), IL_RGB, IL_UNSIGNED_BYTE);
    QString why;
    // The reason string must be given, and it must be the system's text for the errno the row
    // names.
    QVERIFY(!saveImage(image, path, &why));
    QCOMPARE(why, reason);

    QCOMPARE(entriesOf(m_folder->path()), entriesBefore);
    // Mode is compared too, so a read-only file that was made writable and then replaced would
    // fail here.
    QCOMPARE(modeOf(path), modeBefore);
    if (existing == QLatin1String("folder"))
        QVERIFY(QFileInfo(path).isDir());
    else if (!existing.isEmpty())
        QCOMPARE(contentsOf(path), oldContents);
}

void TestImageOpsSaving::replacingKeepsPermissions_data()
{
    QTest::addColumn<int>("oldMode");  // -1: no file there yet
    QTest::addColumn<int>("oldOwner"); // -1: ours
    QTest::addColumn<int>("expectedMode");

    QTest::addRow("private file stays private") << 0600 << -1 << 0600;
    QTest::addRow("group may read") << 0640 << -1 << 0640;
    QTest::addRow("executable bits kept") << 0755 << -1 << 0755;
    QTest::addRow("someone else's file keeps its owner") << 0644 << 4242 << 0644;
    // Only this row has no old file; 0644 is the mode a new file gets with the umask fixed at 022
    // below.
    QTest::addRow("a new file gets the usual mode") << -1 << -1 << 0644;
}

void TestImageOpsSaving::replacingKeepsPermissions()
{
    QFETCH(int, oldMode);
    QFETCH(int, oldOwner);
    QFETCH(int, expectedMode);
    // Changing the owner needs root, so that row is skipped for other users instead of failing at
    // chown.
    if (oldOwner >= 0 && ::geteuid() != 0)
        QSKIP("only root can give a file to someone else");

    const QString path = m_folder->filePath(QStringLiteral("out.png"));
    const QByteArray encoded = QFile::encodeName(path);
    if (oldMode >= 0) {
        QVERIFY(writeFile(path, "an older file"));
        QVERIFY(::chmod(encoded.constData(), mode_t(oldMode)) == 0);
        // The group is set to the owner id plus one so a swap of uid and gid would show in the
        // checks below.
        if (oldOwner >= 0)
            QVERIFY(::chown(encoded.constData(), uid_t(oldOwner), gid_t(oldOwner + 1)) == 0);
    }
    // Fixing the mask makes the expected 0644 for a new file independent of the runner's own
    // umask.
    const mode_t oldMask = ::umask(022);
    DevilImage image;
    makeImage(image, quadrants(8, 6), IL_RGB, IL_UNSIGNED_BYTE);
    QString why;
    // The mask is restored before any check can return early, so a failing row does not leave the
    // process with mask 022.
    const bool saved = saveImage(image, path, &why);
    ::umask(oldMask);
    QVERIFY2(saved, qPrintable(why));

    // The replaced file must carry the old file's mode, not the one a new file would get.
    QCOMPARE(modeOf(path), expectedMode);
    if (oldOwner >= 0) {
        struct stat info = {};
        QVERIFY(::stat(encoded.constData(), &info) == 0);
        QCOMPARE(int(info.st_uid), oldOwner);
        QCOMPARE(int(info.st_gid), oldOwner + 1);
    }
    // Only out.png may remain, so a temporary file left beside it fails the test.
    QCOMPARE(entriesOf(m_folder->path()), QStringList{QStringLiteral("out.png")});
    DevilImage reread;
    QVERIFY(loadImage(reread, path));
    QCOMPARE(toQImage(reread), quadrants(8, 6));
}

void TestImageOpsSaving::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("extension");
    for (const char *extension : {"png", "tif", "bmp", "psd", "tga", "jpg"})
        QTest::addRow("%s", extension) << QString::fromLatin1(extension);
}

// DevIL goes on writing after a write has failed and calls the save a success; the
// result cut short must never take the old file's place.
void TestImageOpsSaving::fullDiskKeepsTheOldFile()
{
    QFETCH(QString, extension);
    // 8 KiB of space is left on the small disk; the roomy save must be more than twice that.
    constexpr qint64 LeftFree = 8 * 1024;
    DevilImage image;
    makeImage(image, noise(128), IL_RGB, IL_UNSIGNED_BYTE);
    ilSetInteger(IL_JPG_QUALITY, 95);
    // With room to spare the result is more than twice what the full disk has left, so
    // the save starts and runs out of space part way through.
    const QString roomy = m_folder->filePath(QStringLiteral("roomy.") + extension);
    QVERIFY(saveImage(image, roomy));
    // The size is shown on failure, so a format whose output came out too small is easy to spot.
    QVERIFY2(QFileInfo(roomy).size() > 2 * LeftFree, qPrintable(QString::number(QFileInfo(roomy).size())));

    // If the small disk cannot be mounted, the test is skipped with its error message.
    SmallDisk disk(m_folder->filePath(QStringLiteral("small")), 48);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.error()));
    const QString destination = disk.filePath(QStringLiteral("stamped_big.") + extension);
    // 8192 bytes of the pattern i × 7, wrapping in char, so a truncated, zeroed or partly
    // overwritten file cannot match.
    QByteArray oldContents(8 * 1024, '\0');
    for (qsizetype i = 0; i < oldContents.size(); ++i)
        oldContents[i] = char(i * 7);
    QVERIFY(writeFile(destination, oldContents));
    // The space is filled only after the old file is written, so the old file itself fits.
    QVERIFY(disk.fillLeaving(LeftFree));
    // Taken after filling, so any filler files are part of the expected list and only new entries
    // would differ.
    const QStringList entriesBefore = entriesOf(disk.filePath(QString()));

    QString why;
    // The save must report failure with ENOSPC's text even though, as noted above, DevIL itself
    // calls it a success.
    QVERIFY(!saveImage(image, destination, &why));
    QCOMPARE(why, systemText(ENOSPC));
    QCOMPARE(contentsOf(destination), oldContents);
    // No partial output or temporary file may be left on the small disk.
    QCOMPARE(entriesOf(disk.filePath(QString())), entriesBefore);
}

QTEST_MAIN(TestImageOpsSaving)
#include "tst_ImageOpsSaving.moc"
