// WebP, HEIF, AVIF and JPEG XL photos are read by our own decoders and stamped like
// any other: their size and depth are kept, their EXIF, XMP and ICC profile reach the
// result, and pixels the decoder turned upright are not turned a second time.
// Fixtures are made by the formats' own tools (and ImageMagick for AVIF).

#include "FileStamper.h"
#include "MetadataFixtures.h"
#include "tst_ImageOpsSupport.h"

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace markwell;
using namespace imagetest;

namespace {

// Wider than tall, so a quarter turn shows as a transposed size, 32 × 48.
const QSize PhotoSize(48, 32);
// Subtracted from the shown size to give the stamp's top-left corner, so that the stamp ends flush
// with the bottom right.
const QSize StampSize(8, 6);

// Succeeds only when the tool finished within a minute, ended normally and returned exit code 0. A
// tool that cannot be started makes waitForFinished return false.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Makes `target` from the picture file `source` with the format's own encoder;
// `deep` asks for more than 8 bits a sample.
bool encode(const QString &source, const QString &target, bool deep = false)
{
    // The target's extension picks the tool. cwebp is asked for lossless coding and to copy all
    // metadata, so the WebP fixture carries the source's EXIF, XMP and ICC profile.
    if (target.endsWith(u".webp"))
        return run(QStringLiteral("cwebp"), {QStringLiteral("-quiet"), QStringLiteral("-lossless"),
                                             QStringLiteral("-metadata"), QStringLiteral("all"), source,
                                             QStringLiteral("-o"), target});
    // heif-enc takes the bit depth with -b: 10 for a deep fixture, 8 otherwise.
    if (target.endsWith(u".heic"))
        return run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-b"),
                                                deep ? QStringLiteral("10") : QStringLiteral("8"), source,
                                                QStringLiteral("-o"), target});
    // AVIF goes through ImageMagick's convert, which picks the output format from the target's
    // extension.
    if (target.endsWith(u".avif"))
        return run(QStringLiteral("convert"), {source, QStringLiteral("-quality"), QStringLiteral("90"), target});
    if (target.endsWith(u".jxl"))
        return run(QStringLiteral("cjxl"), {source, target, QStringLiteral("--quiet")});
    // Any other extension has no encoder here, so the fixture is never made and the caller's
    // QVERIFY2 fails.
    return false;
}

std::unique_ptr<Exiv2::Image> openWithExiv2(const QString &path)
{
    // The exiv2 object is moved from exiv2's own pointer into a std::unique_ptr. readMetadata has
    // to run before exifData, xmpData or iccProfile hold anything.
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
    image->readMetadata();
    return image;
}

// A missing tag reads as an empty string, so it compares unequal to any expected number or text.
QString exifText(const Exiv2::ExifData &exif, const char *key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? QString() : QString::fromStdString(found->toString());
}

// True when each of red, green and blue lies within tolerance of 128, the fixtures' grey. Alpha is
// not looked at.
bool nearGrey(QColor colour, int tolerance)
{
    return std::abs(colour.red() - 128) <= tolerance && std::abs(colour.green() - 128) <= tolerance &&
           std::abs(colour.blue() - 128) <= tolerance;
}

// A HEIC whose stored picture is `picture` and whose "irot" box turns it a quarter
// clockwise to show it; its EXIF says the same. Made with libheif's own encoder.
bool writeTurnedHeic(const QString &path, const QImage &picture)
{
    // Every libheif object is freed at the end whether or not a step failed. The encoder and image
    // start null so that the release calls can tell whether they were made.
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *image = nullptr;
    heif_encoding_options *options = heif_encoding_options_alloc();
    // The && chain stops at the first failing call, so no later step runs on an object that was
    // never made.
    bool written = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
                   heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB,
                                     heif_chroma_interleaved_RGB, &image)
                           .code == heif_error_Ok &&
                   heif_image_add_plane(image, heif_channel_interleaved, picture.width(), picture.height(), 8).code ==
                       heif_error_Ok;
    if (written) {
        int stride = 0;
        // The plane's rows lie stride bytes apart and may be padded past 3 bytes a pixel, so each
        // scan line is copied on its own.
        std::uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Converted to RGB888 so that each Qt scan line has the same 3-byte interleaved layout as
        // the plane.
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + y * stride, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
        heif_encoder_set_lossy_quality(encoder, 95);
        // The turn goes into the encoding options, so the stored pixels stay as given and the file
        // only says to turn them. A 48 × 32 picture shows as 32 × 48.
        options->image_orientation = heif_orientation_rotate_90_cw;
        heif_image_handle *handle = nullptr;
        written = heif_context_encode_image(context, image, encoder, options, &handle).code == heif_error_Ok;
        if (written) {
            Exiv2::ExifData exif;
            // Orientation 6 is also a quarter turn clockwise, so the EXIF agrees with the irot
            // box. The Artist tag is a further entry in the same block.
            exif["Exif.Image.Orientation"] = std::uint16_t(6);
            exif["Exif.Image.Artist"] = "Turned";
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            written = heif_context_add_exif_metadata(context, handle, blob.data(), int(blob.size())).code ==
                          heif_error_Ok &&
                      heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
            // Released inside the success branch, since a handle exists only when encoding
            // succeeded.
            heif_image_handle_release(handle);
        }
    }
    heif_encoding_options_free(options);
    if (image != nullptr)
        heif_image_release(image);
    if (encoder != nullptr)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return written;
}

} // namespace

class TestPhoneAndWebFormats : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void eachFormatIsStamped_data();
    void eachFormatIsStamped();
    void metadataReachesAJpegResult_data();
    void metadataReachesAJpegResult();
    void turnedPicturesAreTurnedOnce_data();
    void turnedPicturesAreTurnedOnce();

private:
    // A path inside the current test function's temporary folder, valid only after init has made
    // it.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Stamps `source` with an opaque red square at the bottom right of the picture as it
    // shows; the shown size, or nothing when that failed.
    std::optional<QSize> stampBottomRight(const QString &source, const QString &result);

    // Replaced in init before each test function, so each one starts with a folder that holds only
    // the stamp. Destroying the old QTemporaryDir removes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPhoneAndWebFormats::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // An 8 × 6 opaque red PNG that every stamping reads as its mark picture.
    QImage red(StampSize, QImage::Format_RGB888);
    red.fill(Qt::red);
    QVERIFY(red.save(path(QStringLiteral("stamp.png"))));
}

std::optional<QSize> TestPhoneAndWebFormats::stampBottomRight(const QString &source, const QString &result)
{
    // A local that lives until stampAndSave has returned.
    const Library library;
    StampSettings settings;
    settings.markType = MarkType::Picture;
    settings.markImagePath = path(QStringLiteral("stamp.png"));
    // A null stamper ends the stamping with no result.
    const std::unique_ptr<FileStamper> stamper = FileStamper::prepare(settings);
    if (!stamper)
        return std::nullopt;
    std::optional<FileFailure> why;
    // load gives the picture's size as it shows, after any orientation, and fills why when it
    // fails. The failure key is logged so that a failing row says which step broke.
    const std::optional<QSize> shown = stamper->load(source, result, &why);
    if (!shown) {
        qWarning() << "not loaded:" << (why ? why->key : QString());
        return std::nullopt;
    }
    // In shown coordinates: for a 48 × 32 photo and an 8 × 6 stamp the corner is (40, 26), so the
    // stamp covers 40..47 × 26..31.
    const QPoint corner(shown->width() - StampSize.width(), shown->height() - StampSize.height());
    // Any outcome other than Saved counts as failure.
    if (stamper->stampAndSave(corner, settings, result) != FileStamper::Outcome::Saved)
        return std::nullopt;
    return shown;
}

void TestPhoneAndWebFormats::eachFormatIsStamped_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("deep");
    QTest::addColumn<bool>("alpha");
    // Only WebP is tried with alpha. deep asks heif-enc for 10 bits, while a JPEG XL fixture takes
    // its depth from the 16-bit PNG it is made from.
    QTest::addRow("WebP") << "photo.webp" << false << false;
    QTest::addRow("WebP with alpha") << "photo.webp" << false << true;
    QTest::addRow("HEIC") << "photo.heic" << false << false;
    QTest::addRow("HEIC, 10 bits") << "photo.heic" << true << false;
    QTest::addRow("AVIF") << "photo.avif" << false << false;
    QTest::addRow("JPEG XL") << "photo.jxl" << false << false;
    QTest::addRow("JPEG XL, 16 bits") << "photo.jxl" << true << false;
}

void TestPhoneAndWebFormats::eachFormatIsStamped()
{
    QFETCH(QString, source);
    QFETCH(bool, deep);
    QFETCH(bool, alpha);
    // A deep fixture starts as a 16-bit PNG so that the encoder has more than 8 bits to keep.
    // Alpha 200 makes the picture partly see-through rather than merely carrying an alpha channel.
    QImage grey(PhotoSize, deep ? QImage::Format_RGBX64 : alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    grey.fill(QColor(128, 128, 128, alpha ? 200 : 255));
    const QString png = path(QStringLiteral("grey.png"));
    QVERIFY(grey.save(png));
    const QString photo = path(source);
    QVERIFY2(encode(png, photo, deep), "the encoder made the fixture");

    // The result is a PNG on every row, so its depth and alpha can be read back with Qt.
    const QString stamped = path(QStringLiteral("stamped.png"));
    const std::optional<QSize> shown = stampBottomRight(photo, stamped);
    QVERIFY(shown);
    QCOMPARE(*shown, PhotoSize);

    QImageReader reader(stamped);
    const QImage result = reader.read();
    QCOMPARE(result.size(), PhotoSize);
    // Depth 64 is Qt's 16-bit-a-channel layout: deep sources must come out deep, and 8-bit ones
    // must not.
    QCOMPARE(result.depth() == 64, deep);
    QCOMPARE(result.hasAlphaChannel(), alpha);
    // (46, 30) lies inside the stamp at 40..47 × 26..31.
    QCOMPARE(result.pixelColor(PhotoSize.width() - 2, PhotoSize.height() - 2).rgb(), QColor(Qt::red).rgb());
    // The three other corners, one pixel in from the edge, must stay grey within 6 levels, which
    // leaves room for lossy coding.
    for (const QPoint corner : {QPoint(1, 1), QPoint(PhotoSize.width() - 2, 1), QPoint(1, PhotoSize.height() - 2)})
        QVERIFY2(nearGrey(result.pixelColor(corner), 6), "the photo outside the stamp is as it was");
}

void TestPhoneAndWebFormats::metadataReachesAJpegResult_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("orientation");
    // A WebP is shown by its EXIF orientation, as a JPEG is; HEIF and JPEG XL pixels
    // come upright from their decoders.
    QTest::addRow("WebP") << "photo.webp" << 6;
    QTest::addRow("HEIC") << "photo.heic" << 1;
    QTest::addRow("JPEG XL") << "photo.jxl" << 1;
}

void TestPhoneAndWebFormats::metadataReachesAJpegResult()
{
    QFETCH(QString, source);
    QFETCH(int, orientation);
    // The fixture starts as a JPEG carrying the sample EXIF, XMP and Adobe RGB profile, and each
    // format's encoder then makes the photo from it.
    const QString jpeg = path(QStringLiteral("original.jpg"));
    QVERIFY(test::gradient(PhotoSize).save(jpeg, "JPG", 95));
    const QByteArray profile = test::adobeRgbProfile();
    // An empty string means the metadata was added; otherwise it holds the reason, which QVERIFY2
    // prints.
    const QString added = test::addSampleMetadata(jpeg, PhotoSize, profile, false);
    QVERIFY2(added.isEmpty(), qPrintable(added));
    const QString photo = path(source);
    QVERIFY2(encode(jpeg, photo), "the encoder made the fixture");

    // The result is a JPEG on every row, so every source's metadata is checked in the same
    // container.
    const QString stamped = path(QStringLiteral("stamped.jpg"));
    QVERIFY(stampBottomRight(photo, stamped));
    const std::unique_ptr<Exiv2::Image> image = openWithExiv2(stamped);
    const Exiv2::ExifData &exif = image->exifData();
    QCOMPARE(exifText(exif, "Exif.Image.Artist"), QString::fromLatin1(test::sample::artist));
    QCOMPARE(exifText(exif, "Exif.GPSInfo.GPSLatitude"), QString::fromLatin1(test::sample::gpsLatitude));
    // Compared as text: exiv2 prints a SHORT tag as its number.
    QCOMPARE(exifText(exif, "Exif.Image.Orientation"), QString::number(orientation));
    QVERIFY(image->iccProfileDefined());
    const Exiv2::DataBuf *kept = image->iccProfile();
    // The profile must come back byte for byte, not merely be present.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(kept->pData_), int(kept->size_)), profile);
    const auto rights = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.rights"));
    QVERIFY(rights != image->xmpData().end());
}

void TestPhoneAndWebFormats::turnedPicturesAreTurnedOnce_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    QTest::addRow("HEIC to JPEG") << "turned.heic" << "stamped.jpg";
    QTest::addRow("HEIC to PNG") << "turned.heic" << "stamped.png";
    QTest::addRow("JPEG XL to JPEG") << "turned.jxl" << "stamped.jpg";
}

// The stored picture has red on its left half; shown a quarter turned clockwise, the
// red is the top half. The result is the picture as shown, saying so.
void TestPhoneAndWebFormats::turnedPicturesAreTurnedOnce()
{
    QFETCH(QString, source);
    QFETCH(QString, result);
    // The left 24 columns are filled with (0, 0, 255) and the right half stays white.
    QImage stored(PhotoSize, QImage::Format_RGB888);
    stored.fill(Qt::white);
    for (int y = 0; y < PhotoSize.height(); ++y) {
        for (int x = 0; x < PhotoSize.width() / 2; ++x)
            stored.setPixelColor(x, y, QColor(0, 0, 255));
    }
    const QString photo = path(source);
    if (source.endsWith(u".heic")) {
        // Written through libheif, so the quarter turn sits in the HEIC's irot box and in its
        // EXIF.
        QVERIFY(writeTurnedHeic(photo, stored));
    } else {
        // cjxl moves a JPEG's EXIF orientation into the codestream and keeps the EXIF.
        const QString jpeg = path(QStringLiteral("turned.jpg"));
        // Quality 98 keeps the blue and white halves far from the thresholds checked below.
        QVERIFY(stored.save(jpeg, "JPG", 98));
        // The sample EXIF brings an orientation with it; the transposed size checked below needs
        // that orientation to be a quarter turn.
        QVERIFY(test::addSampleMetadata(jpeg, PhotoSize, QByteArray(), false).isEmpty());
        QVERIFY(encode(jpeg, photo));
    }

    const QString stamped = path(result);
    const std::optional<QSize> shown = stampBottomRight(photo, stamped);
    QVERIFY(shown);
    // A quarter turn shows the 48 × 32 stored picture as 32 × 48.
    QCOMPARE(*shown, PhotoSize.transposed());
    const QImage saved(stamped);
    QCOMPARE(saved.size(), PhotoSize.transposed());
    const std::unique_ptr<Exiv2::Image> image = openWithExiv2(stamped);
    const QString orientation = exifText(image->exifData(), "Exif.Image.Orientation");
    // The result must not ask for a second turn: it either has no orientation tag or has 1.
    QVERIFY2(orientation.isEmpty() || orientation == u"1", qPrintable(orientation));
    // The middle of the top rows must show the stored blue half, strong in blue and weak in red.
    QVERIFY2(saved.pixelColor(saved.width() / 2, 2).blue() > 200 && saved.pixelColor(saved.width() / 2, 2).red() < 60,
             "the stored left half shows at the top");
    // Twelve rows above the bottom, clear of the 6-row stamp, the stored white half shows, so red
    // is high.
    QVERIFY2(saved.pixelColor(saved.width() / 2, saved.height() - 12).red() > 200, "the bottom is white");
    // The bottom-right pixel lies in the stamp, so it is red with little blue.
    QVERIFY(saved.pixelColor(saved.width() - 2, saved.height() - 2).red() > 200 &&
            saved.pixelColor(saved.width() - 2, saved.height() - 2).blue() < 60);
}

QTEST_GUILESS_MAIN(TestPhoneAndWebFormats)
#include "tst_PhoneAndWebFormats.moc"
