// A stamped photo comes out whole: the stamp lands where it was laid on the picture as
// it shows, and the result keeps the source's orientation, metadata, colour profile,
// depth, JPEG make-up and, as WebP, the stamped pixels.

#include "FileStamper.h"
#include "JpegEncoding.h"
#include "MetadataFixtures.h"
#include "Orientation.h"
#include "WebpWriter.h"
#include "tst_ImageOpsSupport.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <webp/decode.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace markwell;
using namespace imagetest;

namespace {

const QSize PhotoSize(48, 32);
const QSize StampSize(8, 6);
// The colour of the plain fixtures; near tells an untouched pixel from a stamped one by it.
const QColor Grey(128, 128, 128);

// ImageMagick's names of the eight orientations.
const char *const OrientationNames[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                        "LeftTop", "RightTop", "RightBottom", "LeftBottom"};

// Succeeds only when the tool ran to a normal end with exit code 0 within 30 seconds.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::unique_ptr<Exiv2::Image> openWithExiv2(const QString &path)
{
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
    image->readMetadata();
    return image;
}

// Rewrites the orientation tag in place and leaves the stored pixels as they are, so the file now
// asks a viewer to turn them.
void setOrientation(const QString &path, int orientation)
{
    const std::unique_ptr<Exiv2::Image> image = openWithExiv2(path);
    image->exifData()["Exif.Image.Orientation"] = std::uint16_t(orientation);
    image->writeMetadata();
}

// `picture` turned by EXIF orientation `orientation`, with Qt's own mirroring and
// rotation.
QImage turned(const QImage &picture, int orientation)
{
    // In Qt's y-down coordinates a positive 90° rotation turns clockwise on screen.
    const QTransform quarter = QTransform().rotate(90);
    // Each case goes from the stored picture to the shown one. For example, 6 turns a quarter
    // clockwise, so 48 × 32 shows as 32 × 48, while 5 and 7 mirror first and then turn.
    switch (orientation) {
    case 2:
        return picture.mirrored(true, false);
    case 3:
        return picture.mirrored(true, true);
    case 4:
        return picture.mirrored(false, true);
    case 5:
        return picture.mirrored(false, true).transformed(quarter);
    case 6:
        return picture.transformed(quarter);
    case 7:
        return picture.mirrored(true, false).transformed(quarter);
    case 8:
        return picture.transformed(QTransform().rotate(270));
    // 1, and any value outside 2..8, leaves the picture as stored.
    default:
        return picture;
    }
}

// The picture as a viewer shows it: turned by ImageMagick, which follows the orientation
// of JPEG and TIFF files; a PNG's by Qt, after the orientation exiv2 reads in it.
QImage shownPicture(const QString &path, const QString &scratch)
{
    if (path.endsWith(QLatin1String(".png"))) {
        const std::unique_ptr<Exiv2::Image> image = openWithExiv2(path);
        const auto tag = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        return turned(QImage(path), tag == image->exifData().end() ? 1 : int(tag->toLong()));
    }
    // PNG48: keeps 16 bits a channel, so the check sees the result's full depth. A failed convert
    // gives an empty image, which fails the caller's size comparison.
    if (!run(QStringLiteral("convert"), {path, QStringLiteral("-auto-orient"), QStringLiteral("PNG48:") + scratch}))
        return {};
    QImage shown(scratch);
    QFile::remove(scratch);
    return shown;
}

// A smooth picture with grain, as photos are; its alpha, when it has one, rises across it.
QImage grainyPicture(QImage::Format format)
{
    QImage picture(PhotoSize, format);
    // A fixed seed, so every run draws the same grain.
    quint32 grain = 2024;
    const auto grainy = [&grain](int value) {
        // A linear congruential step. Bits 16 and up, taken modulo 17 and less 8, give noise of
        // -8..8, which is then clamped to 0..255.
        grain = grain * 1103515245u + 12345u;
        return std::clamp(value + int((grain >> 16) % 17) - 8, 0, 255);
    };
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Alpha rises from 0 at the left column to 255 at the right; with a width of 48,
            // column 24 gets 24 × 255 / 47 = 130.
            const int alpha = picture.hasAlphaChannel() ? x * 255 / (picture.width() - 1) : 255;
            // Red rises about 5 a column, green about 7 a row, and blue stays near 90, each with
            // its grain.
            picture.setPixelColor(x, y, QColor(grainy(x * 5), grainy(y * 7), grainy(90), alpha));
        }
    }
    return picture;
}

// A WebP result decoded by libwebp, RGBA at 8 bits.
QImage decodedWebp(const QString &path)
{
    const QByteArray bytes = test::readBytes(path);
    int width = 0;
    int height = 0;
    // libwebp allocates the pixel buffer. It is copied into a QImage that owns its data before
    // WebPFree releases the buffer.
    std::uint8_t *pixels = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                          std::size_t(bytes.size()), &width, &height);
    // A failed decode gives a null image, which never compares equal to a stamped picture.
    if (!pixels)
        return {};
    const QImage decoded = QImage(pixels, width, height, width * 4, QImage::Format_RGBA8888).copy();
    WebPFree(pixels);
    return decoded;
}

// Compares red, green and blue, each within tolerance; alpha is ignored.
bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestPhotoIntegrity : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void stampSitsAtTheCornerOfTheUprightPicture_data();
    void stampSitsAtTheCornerOfTheUprightPicture();
    void metadataAndProfileComeAlong_data();
    void metadataAndProfileComeAlong();
    void stampKeepsItsColourOnAWideGamutPhoto_data();
    void stampKeepsItsColourOnAWideGamutPhoto();
    void cmykPhotoComesOutInSrgb();
    void sixteenBitsStaySixteen_data();
    void sixteenBitsStaySixteen();
    void jpegResultsFollowTheirSource_data();
    void jpegResultsFollowTheirSource();
    void keptCompressionLeavesThePhotoAsItWas();
    void webpKeepsTheStampedPicture_data();
    void webpKeepsTheStampedPicture();
    void tooLargeForWebpIsToldAndNothingWritten();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Stamps `source` with an opaque red square at the bottom right of the picture as it
    // shows; the result's path, or empty when that failed.
    QString stampBottomRight(const QString &source, const QString &result, StampSettings settings = {});

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPhotoIntegrity::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QImage red(StampSize, QImage::Format_RGB888);
    red.fill(Qt::red);
    QVERIFY(red.save(path(QStringLiteral("stamp.png"))));
}

// settings is taken by value, so the caller's WebP or JPEG choices are kept while the mark is
// forced to be the picture at stamp.png.
QString TestPhotoIntegrity::stampBottomRight(const QString &source, const QString &result, StampSettings settings)
{
    const Library library;
    settings.markType = MarkType::Picture;
    settings.markImagePath = path(QStringLiteral("stamp.png"));
    const std::unique_ptr<FileStamper> stamper = FileStamper::prepare(settings);
    if (!stamper)
        return {};
    // Called without a failure out-parameter, so a failed load shows only as an empty return.
    const std::optional<QSize> shown = stamper->load(source, result);
    if (!shown)
        return {};
    // For the 48 × 32 photo the corner is (40, 26); for 96 × 64 it is (88, 58).
    const QPoint corner(shown->width() - StampSize.width(), shown->height() - StampSize.height());
    return stamper->stampAndSave(corner, settings, result) == FileStamper::Outcome::Saved ? result : QString();
}

// JPEG sources are saved by Qt and given their orientation through exiv2, then stamped into each
// output type. TIFF sources are made by ImageMagick with the orientation already in the file.
void TestPhotoIntegrity::stampSitsAtTheCornerOfTheUprightPicture_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const char *result : {"jpg", "png", "tif", "bmp", "webp"})
            QTest::addRow("%d, JPEG to %s", orientation, result) << orientation << "jpg" << result;
    }
    // The TIFF reader under the image library does part of the turn itself.
    for (int orientation : {2, 3, 6, 7, 8})
        QTest::addRow("%d, TIFF to TIFF", orientation) << orientation << "tif"
                                                       << "tif";
    // A single TIFF source with a quarter turn is stamped into a JPEG.
    QTest::addRow("6, TIFF to JPEG") << 6 << "tif"
                                     << "jpg";
}

void TestPhotoIntegrity::stampSitsAtTheCornerOfTheUprightPicture()
{
    QFETCH(int, orientation);
    QFETCH(QString, source);
    QFETCH(QString, result);

    const QString photo = path(QStringLiteral("photo.") + source);
    if (source == u"jpg") {
        QImage grey(PhotoSize, QImage::Format_RGB888);
        grey.fill(Grey);
        QVERIFY(grey.save(photo, "JPG", 95));
        setOrientation(photo, orientation);
    } else {
        // ImageMagick's name for the orientation is looked up from the 1-based number.
        QVERIFY(run(QStringLiteral("convert"),
                    {QStringLiteral("-size"), QStringLiteral("48x32"), QStringLiteral("xc:rgb(128,128,128)"),
                     QStringLiteral("-orient"), QLatin1String(OrientationNames[orientation - 1]), photo}));
    }

    const QString stamped = stampBottomRight(photo, path(QStringLiteral("stamped.") + result));
    QVERIFY(!stamped.isEmpty());
    // The result is checked as a viewer shows it, not as it is stored.
    const QImage shown = shownPicture(stamped, path(QStringLiteral("shown.png")));
    // For orientations 5 to 8 the shown size is 32 × 48.
    QCOMPARE(shown.size(), uprightSize(PhotoSize, orientation));

    const int right = shown.width() - 1;
    const int bottom = shown.height() - 1;
    // Lossy JPEG and WebP results get 40 levels of slack; the other results must match exactly.
    const int tolerance = result == u"jpg" || result == u"webp" ? 40 : 0;
    // One pixel in from the bottom-right corner lies in the stamp.
    QVERIFY2(near(shown.pixelColor(right - 1, bottom - 1), Qt::red, tolerance), "the stamp is at the bottom right");
    // (right - 6, bottom - 4) is one pixel in from the stamp's top-left corner, so the whole 8 × 6
    // square is present and not shifted.
    QVERIFY(near(shown.pixelColor(right - StampSize.width() + 2, bottom - StampSize.height() + 2), Qt::red, tolerance));
    // The other corners get a quarter of the tolerance plus 2: 12 for JPEG and WebP, 2 for the
    // rest.
    for (const QPoint corner : {QPoint(1, 1), QPoint(right - 1, 1), QPoint(1, bottom - 1)})
        QVERIFY2(near(shown.pixelColor(corner), Grey, tolerance / 4 + 2), "no stamp at another corner");
}

void TestPhotoIntegrity::metadataAndProfileComeAlong_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    // Results that cannot say how to show their pixels have them turned upright.
    QTest::addColumn<bool>("upright");
    QTest::addColumn<bool>("holdsIptc");
    QTest::addRow("JPEG to JPEG") << "jpg"
                                  << "jpg" << false << true;
    QTest::addRow("JPEG to PNG") << "jpg"
                                 << "png" << false << true;
    QTest::addRow("JPEG to TIFF") << "jpg"
                                  << "tif" << false << true;
    QTest::addRow("PNG to JPEG") << "png"
                                 << "jpg" << false << true;
    QTest::addRow("PNG to PNG") << "png"
                                << "png" << false << true;
    QTest::addRow("TIFF to TIFF") << "tif"
                                  << "tif" << false << true;
    QTest::addRow("JPEG to WebP") << "jpg"
                                  << "webp" << true << false;
    QTest::addRow("PNG to WebP") << "png"
                                 << "webp" << true << false;
}

void TestPhotoIntegrity::metadataAndProfileComeAlong()
{
    QFETCH(QString, source);
    QFETCH(QString, result);
    QFETCH(bool, upright);
    QFETCH(bool, holdsIptc);

    const QString photo = path(QStringLiteral("photo.") + source);
    // A gradient, saved as TIFF by the test helper or as JPEG or PNG by Qt. The sample metadata
    // and the Adobe RGB profile are added afterwards.
    const QImage pixels = test::gradient(PhotoSize);
    if (source == u"tif")
        QVERIFY(test::writeTiff(photo, pixels, false));
    else
        QVERIFY(pixels.save(photo, source == u"jpg" ? "JPG" : "PNG"));
    const QByteArray profile = test::adobeRgbProfile();
    const QString added = test::addSampleMetadata(photo, PhotoSize, profile);
    QVERIFY2(added.isEmpty(), qPrintable(added));

    const QString stamped = stampBottomRight(photo, path(QStringLiteral("stamped.") + result));
    QVERIFY(!stamped.isEmpty());

    const std::unique_ptr<Exiv2::Image> image = openWithExiv2(stamped);
    const Exiv2::ExifData &exif = image->exifData();
    const auto exifText = [&exif](const char *key) {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        return found == exif.end() ? QString() : QString::fromStdString(found->toString());
    };
    QCOMPARE(exifText("Exif.Image.Make"), QString::fromLatin1(test::sample::make));
    QCOMPARE(exifText("Exif.Image.Model"), QString::fromLatin1(test::sample::model));
    QCOMPARE(exifText("Exif.Image.Artist"), QString::fromLatin1(test::sample::artist));
    QCOMPARE(exifText("Exif.Photo.DateTimeOriginal"), QString::fromLatin1(test::sample::dateTimeOriginal));
    QCOMPARE(exifText("Exif.GPSInfo.GPSLatitude"), QString::fromLatin1(test::sample::gpsLatitude));
    // The pixel dimensions are the result's, also once it is turned a quarter round.
    const int orientation = upright ? 1 : test::sample::orientation;
    // A WebP result is stored upright, so its stored size is the shown one: 32 × 48 when the
    // sample orientation turns a quarter. Every other result keeps the source's 48 × 32 and its
    // orientation.
    const QSize stored = upright ? uprightSize(PhotoSize, test::sample::orientation) : PhotoSize;
    QCOMPARE(exifText("Exif.Image.Orientation"), QString::number(orientation));
    QCOMPARE(exifText("Exif.Photo.PixelXDimension"), QString::number(stored.width()));
    QCOMPARE(exifText("Exif.Photo.PixelYDimension"), QString::number(stored.height()));
    // An empty thumbnail buffer means the result holds no thumbnail at all.
    QVERIFY2(Exiv2::ExifThumbC(exif).copy().size_ == 0, "no thumbnail of the unstamped photo");

    const Exiv2::IptcData &iptc = image->iptcData();
    const auto copyright = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Copyright"));
    QCOMPARE(copyright != iptc.end(), holdsIptc);
    if (holdsIptc)
        QCOMPARE(QString::fromStdString(copyright->toString()), QString::fromLatin1(test::sample::copyright));
    const auto rights = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.rights"));
    QVERIFY(rights != image->xmpData().end());
    // The check uses contains rather than equality, because exiv2 prints a language alternative
    // with its language qualifier before the text.
    QVERIFY(QString::fromStdString(rights->toString()).contains(QLatin1String(test::sample::rights)));

    QVERIFY(image->iccProfileDefined());
    const Exiv2::DataBuf *kept = image->iccProfile();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(kept->pData_), int(kept->size_)), profile);

    const QByteArray bytes = test::readBytes(stamped);
    // The whole file is searched, so these library names must not appear anywhere in it.
    for (const char *library : {"DevIL", "Developer's Image Library", "libtiff", "LIBTIFF"})
        QVERIFY2(!bytes.contains(library), library);
}

void TestPhotoIntegrity::stampKeepsItsColourOnAWideGamutPhoto_data()
{
    QTest::addColumn<bool>("wideGamut");
    QTest::addRow("sRGB photo") << false;
    QTest::addRow("Adobe RGB photo") << true;
}

// Shown with colour management, the red stamp is the same red on either photo.
void TestPhotoIntegrity::stampKeepsItsColourOnAWideGamutPhoto()
{
    QFETCH(bool, wideGamut);
    const QString photo = path(QStringLiteral("photo.png"));
    QImage grey(PhotoSize, QImage::Format_RGB888);
    grey.fill(Grey);
    QVERIFY(grey.save(photo));
    // The sRGB row adds no profile, so that photo has none.
    const QByteArray profile = wideGamut ? test::adobeRgbProfile() : QByteArray();
    if (wideGamut) {
        QVERIFY(test::addSampleMetadata(photo, PhotoSize, profile, false).isEmpty());
        // Orientation is reset to 1 after the sample metadata, so the stored pixel (46, 30) is the
        // shown bottom right and lies in the stamp.
        setOrientation(photo, 1);
    }

    const QString stamped = stampBottomRight(photo, path(QStringLiteral("stamped.png")));
    QVERIFY(!stamped.isEmpty());
    const QImage result(stamped);
    // (46, 30) lies inside the stamp.
    const QColor stored = result.pixelColor(PhotoSize.width() - 2, PhotoSize.height() - 2);

    // The stored red, shown through the photo's profile in sRGB.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // On the sRGB row the transform goes from sRGB to sRGB, so the stored red must already be red.
    cmsHPROFILE photoSpace = wideGamut ? cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()))
                                       : cmsCreate_sRGBProfile();
    // An 8-bit RGB transform, relative colorimetric with black-point compensation.
    cmsHTRANSFORM show = cmsCreateTransform(photoSpace, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                            cmsFLAGS_BLACKPOINTCOMPENSATION);
    const std::uint8_t in[3] = {std::uint8_t(stored.red()), std::uint8_t(stored.green()), std::uint8_t(stored.blue())};
    std::uint8_t out[3] = {};
    // A single pixel is transformed, and the transform and both profiles are freed right after.
    cmsDoTransform(show, in, out, 1);
    cmsDeleteTransform(show);
    cmsCloseProfile(photoSpace);
    cmsCloseProfile(srgb);

    QVERIFY2(near(QColor(out[0], out[1], out[2]), Qt::red, 2),
             qPrintable(QStringLiteral("shows as %1 %2 %3").arg(out[0]).arg(out[1]).arg(out[2])));
    // sRGB red lies inside Adobe RGB's gamut, so in the photo's own colours its red channel must
    // be below full, here under 240.
    if (wideGamut)
        QVERIFY2(stored.red() < 240, "stored in the photo's own colours");
}

// The inks go through the photo's CMYK profile into sRGB, and the RGB result goes
// without that profile, which would be untrue of it.
void TestPhotoIntegrity::cmykPhotoComesOutInSrgb()
{
    const QString photo = path(QStringLiteral("cmyk.jpg"));
    // cmyk(0,255,255,0) is full magenta and yellow, which is red. -colorspace CMYK makes the JPEG
    // store four inks.
    QVERIFY(run(QStringLiteral("convert"),
                {QStringLiteral("-size"), QStringLiteral("48x32"), QStringLiteral("xc:cmyk(0,255,255,0)"),
                 QStringLiteral("-colorspace"), QStringLiteral("CMYK"), photo}));
    // The photo is given a CMYK profile to be read through, and its orientation is then reset to
    // 1.
    QVERIFY(test::addSampleMetadata(photo, PhotoSize, test::simpleCmykProfile(), false).isEmpty());
    setOrientation(photo, 1);

    const QString stamped = stampBottomRight(photo, path(QStringLiteral("stamped.png")));
    QVERIFY(!stamped.isEmpty());
    // The PNG result carries no ICC profile at all.
    QVERIFY(!openWithExiv2(stamped)->iccProfileDefined());
    const QImage result(stamped);
    // (3, 3) is far from the stamp, so it shows the converted inks; 12 levels allow for the
    // profile's conversion.
    QVERIFY2(near(result.pixelColor(3, 3), Qt::red, 12), qPrintable(result.pixelColor(3, 3).name()));
}

void TestPhotoIntegrity::sixteenBitsStaySixteen_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    QTest::addRow("PNG to PNG") << "png"
                                << "png";
    QTest::addRow("PNG to TIFF") << "png"
                                 << "tif";
    QTest::addRow("TIFF to PNG") << "tif"
                                 << "png";
    QTest::addRow("TIFF to TIFF") << "tif"
                                  << "tif";
}

void TestPhotoIntegrity::sixteenBitsStaySixteen()
{
    QFETCH(QString, source);
    QFETCH(QString, result);

    // Samples that 8 bits can't hold: none is a multiple of 257.
    QImage deep(PhotoSize, QImage::Format_RGBX64);
    for (int y = 0; y < deep.height(); ++y) {
        auto *row = reinterpret_cast<QRgba64 *>(deep.scanLine(y));
        // Red runs from 3 to 47003 across the picture and green from 5 to 62005 down it; blue is
        // fixed at 30001 and every pixel is opaque.
        for (int x = 0; x < deep.width(); ++x)
            row[x] = QRgba64::fromRgba64(quint16(1000 * x + 3), quint16(2000 * y + 5), quint16(30001), 65535);
    }
    const QString png = path(QStringLiteral("deep.png"));
    QVERIFY(deep.save(png));
    // A TIFF source is made by ImageMagick from the same 16-bit PNG.
    QString photo = png;
    if (source == u"tif") {
        photo = path(QStringLiteral("deep.tif"));
        QVERIFY(run(QStringLiteral("convert"), {png, photo}));
    }

    const QString stamped = stampBottomRight(photo, path(QStringLiteral("stamped.") + result));
    QVERIFY(!stamped.isEmpty());
    QString readable = stamped;
    // A TIFF result is turned into a 16-bit PNG by ImageMagick before Qt reads it.
    if (result == u"tif") {
        readable = path(QStringLiteral("check.png"));
        QVERIFY(run(QStringLiteral("convert"), {stamped, QStringLiteral("PNG48:") + readable}));
    }
    QImageReader reader(readable);
    const QImage back = reader.read();
    // Depth 64 means 16 bits a channel came back.
    QCOMPARE(back.depth(), 64);
    // These points lie outside the stamp at 40..47 × 26..31; (40, 25) is the row just above it.
    // Their 16-bit values must be exact.
    for (const QPoint at : {QPoint(0, 0), QPoint(17, 9), QPoint(40, 25)}) {
        const QRgba64 was = deep.pixelColor(at).rgba64();
        const QRgba64 is = back.pixelColor(at).rgba64();
        QCOMPARE(is.red(), was.red());
        QCOMPARE(is.green(), was.green());
        QCOMPARE(is.blue(), was.blue());
    }
    // The bottom-right pixel is stamp red at full 16-bit scale.
    const QRgba64 red = back.pixelColor(PhotoSize.width() - 1, PhotoSize.height() - 1).rgba64();
    QCOMPARE(red.red(), quint16(65535));
    QCOMPARE(red.green(), quint16(0));
}

void TestPhotoIntegrity::jpegResultsFollowTheirSource_data()
{
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<int>("components");
    QTest::addColumn<int>("lumaSampling");
    QTest::addColumn<bool>("progressive");
    // make holds the convert options that shape the source JPEG. lumaSampling is the first
    // component's factor, expected in both directions: 1 for 4:4:4 and grey, 2 for 4:2:0.
    QTest::addRow("4:4:4") << QStringList{"-sampling-factor", "1x1"} << 3 << 1 << false;
    QTest::addRow("4:2:0") << QStringList{"-sampling-factor", "2x2"} << 3 << 2 << false;
    QTest::addRow("progressive") << QStringList{"-interlace", "JPEG", "-sampling-factor", "2x2"} << 3 << 2 << true;
    QTest::addRow("grey") << QStringList{"-colorspace", "Gray"} << 1 << 1 << false;
}

void TestPhotoIntegrity::jpegResultsFollowTheirSource()
{
    QFETCH(QStringList, make);
    QFETCH(int, components);
    QFETCH(int, lumaSampling);
    QFETCH(bool, progressive);

    const QString photo = path(QStringLiteral("photo.jpg"));
    // plasma: gives a colourful 96 × 64 fixture, a whole number of 16 × 16 units.
    QVERIFY(run(QStringLiteral("convert"),
                QStringList{QStringLiteral("-size"), QStringLiteral("96x64"), QStringLiteral("plasma:"),
                            QStringLiteral("-quality"), QStringLiteral("90")} +
                    make + QStringList{photo}));
    // A grey stamp keeps a grey photo grey.
    QImage grey(StampSize, QImage::Format_RGB888);
    // Saved over stamp.png, the path stampBottomRight always reads, so this test stamps with grey.
    grey.fill(Qt::darkGray);
    const QString stamped = path(QStringLiteral("stamped.jpg"));
    {
        QVERIFY(grey.save(path(QStringLiteral("stamp.png"))));
        QVERIFY(!stampBottomRight(photo, stamped).isEmpty());
    }
    // The result is read for its component count, its sampling factors and whether it is
    // progressive, and each must match the source's.
    const std::optional<JpegSourceFacts> facts = readJpegSourceFacts(stamped);
    QVERIFY(facts);
    QCOMPARE(facts->components, components);
    // sampling[0] is the first component's horizontal and vertical factor pair.
    QCOMPARE(facts->sampling[0], std::make_pair(lumaSampling, lumaSampling));
    QCOMPARE(facts->progressive, progressive);

    // Huffman tables made for the picture: a lossless re-optimisation gains nothing.
    const QString optimised = path(QStringLiteral("optimised.jpg"));
    // -copy all keeps every marker, so the two sizes differ only in their entropy coding;
    // -progressive keeps a progressive file progressive.
    QStringList optimise{QStringLiteral("-optimize"), QStringLiteral("-copy"), QStringLiteral("all")};
    if (progressive)
        optimise << QStringLiteral("-progressive");
    QVERIFY(run(QStringLiteral("jpegtran"), optimise + QStringList{QStringLiteral("-outfile"), optimised, stamped}));
    QVERIFY(QFileInfo(stamped).size() <= QFileInfo(optimised).size());
}

// Outside the units the stamp touches, the decoded result is the decoded source.
void TestPhotoIntegrity::keptCompressionLeavesThePhotoAsItWas()
{
    const QString photo = path(QStringLiteral("photo.jpg"));
    QVERIFY(run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("96x64"), QStringLiteral("plasma:"),
                                            QStringLiteral("-quality"), QStringLiteral("70"), photo}));
    StampSettings settings;
    // The stamped JPEG takes its quality from the source, which is the case this test is about.
    settings.jpegQualityFromSource = true;
    const QString stamped = stampBottomRight(photo, path(QStringLiteral("stamped.jpg")), settings);
    QVERIFY(!stamped.isEmpty());
    const QImage before(photo);
    const QImage after(stamped);
    QCOMPARE(after.size(), before.size());
    // The stamp covers 88..95 × 58..63, within the last 16 × 16 unit; a decoder's colour
    // upsampling blends each unit's edge pixels with its neighbour's.
    const QRect touched = QRect(80, 48, 16, 16).adjusted(-1, -1, 0, 0);
    // touched is 79..95 × 47..63: the last unit plus the column and row before it. Every pixel
    // outside it must decode exactly the same.
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (!touched.contains(x, y))
                QCOMPARE(after.pixel(x, y), before.pixel(x, y));
    // (94, 62) lies in the stamp.
    QVERIFY(near(after.pixelColor(94, 62), Qt::red, 40));
}

void TestPhotoIntegrity::webpKeepsTheStampedPicture_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("format");
    // The format travels as an int and is cast back to QImage::Format.
    QTest::addRow("RGB JPEG") << "jpg" << int(QImage::Format_RGB888);
    QTest::addRow("RGBA PNG") << "png" << int(QImage::Format_RGBA8888);
    QTest::addRow("grey PNG") << "png" << int(QImage::Format_Grayscale8);
    QTest::addRow("16-bit RGBA PNG") << "png" << int(QImage::Format_RGBA64);
}

void TestPhotoIntegrity::webpKeepsTheStampedPicture()
{
    QFETCH(QString, source);
    QFETCH(int, format);
    const QString photo = path(QStringLiteral("photo.") + source);
    // The grey and 16-bit rows check that a WebP result is made from sources that are not 8-bit
    // RGB or RGBA.
    QVERIFY(grainyPicture(QImage::Format(format)).save(photo, source == u"jpg" ? "JPG" : "PNG", 90));

    // The same stamping as a PNG shows what a WebP result has to hold.
    const QString reference = stampBottomRight(photo, path(QStringLiteral("stamped.png")));
    // Converted to RGBA8888 below so that it can be compared pixel for pixel with libwebp's
    // decode.
    QVERIFY(!reference.isEmpty());
    const QImage stamped = QImage(reference).convertToFormat(QImage::Format_RGBA8888);
    StampSettings settings;
    settings.webpLossless = true;
    const QString lossless = stampBottomRight(photo, path(QStringLiteral("lossless.webp")), settings);
    QVERIFY(!lossless.isEmpty());
    // A lossless WebP must decode to exactly the PNG result, alpha included.
    QCOMPARE(decodedWebp(lossless), stamped);

    settings.webpLossless = false;
    // Lossy WebP takes its quality, 85 here, from jpegQuality.
    settings.jpegQuality = 85;
    const QString lossy = stampBottomRight(photo, path(QStringLiteral("lossy.webp")), settings);
    QVERIFY(!lossy.isEmpty());
    // The lossy file must be smaller than the lossless one.
    QVERIFY(QFileInfo(lossy).size() < QFileInfo(lossless).size());
    const QImage decoded = decodedWebp(lossy);
    QCOMPARE(decoded.size(), stamped.size());
    double colourError = 0;
    for (int y = 0; y < stamped.height(); ++y) {
        for (int x = 0; x < stamped.width(); ++x) {
            const QColor want = stamped.pixelColor(x, y);
            const QColor got = decoded.pixelColor(x, y);
            // Alpha must match exactly, even when coding is lossy.
            QCOMPARE(got.alpha(), want.alpha());
            // The mean absolute difference over the three channels is weighted by the reference
            // alpha, so nearly transparent pixels count for little.
            colourError += (std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                            std::abs(got.blue() - want.blue())) *
                           want.alphaF() / 3.0;
        }
    }
    // Averaged over all 48 × 32 pixels; the result must stay under 6 levels.
    colourError /= stamped.width() * stamped.height();
    QVERIFY2(colourError < 6, qPrintable(QString::number(colourError)));
}

void TestPhotoIntegrity::tooLargeForWebpIsToldAndNothingWritten()
{
    const QString photo = path(QStringLiteral("wide.png"));
    // One pixel wider than maxWebpSide and two rows high.
    QImage wide(maxWebpSide + 1, 2, QImage::Format_RGB888);
    wide.fill(Grey);
    QVERIFY(wide.save(photo));
    const Library library;
    StampSettings settings;
    settings.markImagePath = path(QStringLiteral("stamp.png"));
    const std::unique_ptr<FileStamper> stamper = FileStamper::prepare(settings);
    QVERIFY(stamper);
    const QString result = path(QStringLiteral("wide.webp"));
    // Loading succeeds; the size limit only shows when saving.
    QVERIFY(stamper->load(photo, result));
    std::optional<FileFailure> why;
    // The failure key comes with width, height and limit as its arguments, in that order.
    QCOMPARE(stamper->stampAndSave(QPoint(0, 0), settings, result, &why), FileStamper::Outcome::NotSaved);
    QCOMPARE(why, (FileFailure{QStringLiteral("LogTooLargeForWebp"),
                               {QString::number(maxWebpSide + 1), QStringLiteral("2"), QString::number(maxWebpSide)}}));
    // Only the two input files remain, hidden files included, so neither the WebP nor any partial
    // file was left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("stamp.png"), QStringLiteral("wide.png")}));
}

QTEST_GUILESS_MAIN(TestPhotoIntegrity)
#include "tst_PhotoIntegrity.moc"
