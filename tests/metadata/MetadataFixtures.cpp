/*
 * Builds fixture data for metadata tests. It provides raw file read and write, a fixed gradient
 * image, Qt encoding, a libtiff writer with strip or tile layout in either byte order, a
 * hand-assembled photoshopFile, and ICC profiles made with lcms. Every profile builder hands its
 * handle to savedProfile, which serialises and closes it, and callers treat an empty array as
 * failure. addSampleMetadata writes Exif, IPTC, XMP and an optional profile into an existing image
 * file through Exiv2. jpegWithSegments splices marker segments in after the start marker of an
 * encoded JPEG.
 */
#include "MetadataFixtures.h"

#include <QBuffer>
#include <QFile>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace markwell::test {

namespace {

// Most significant byte first: 0x01020304 appends 01 02 03 04. Each char cast keeps only the low
// eight bits of the shifted value.
void appendBig32(QByteArray &bytes, quint32 value)
{
    bytes.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void appendBig16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8)).append(char(value));
}

// Uses two passes: a first call with a null buffer reports the size, and a second fills the
// resized array. The function takes over the handle and closes it on every path. It returns an
// empty array for a null profile or any failed save.
QByteArray savedProfile(cmsHPROFILE profile)
{
    QByteArray bytes;
    cmsUInt32Number size = 0;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile != nullptr)
        cmsCloseProfile(profile);
    return bytes;
}

// The description is stored as an ASCII entry for en/US, and the temporary MLU is freed on every
// path. Callers ignore the returned flag, so a failed write just leaves the profile without a
// description.
bool setDescription(cmsHPROFILE profile, const char *text)
{
    cmsMLU *description = cmsMLUalloc(nullptr, 1);
    const bool done = description != nullptr && cmsMLUsetASCII(description, "en", "US", text)
                      && cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    if (description != nullptr)
        cmsMLUfree(description);
    return done;
}

// One gamma curve is shared by all three channels and freed right after creation. A null profile
// from lcms is passed back unchanged.
cmsHPROFILE rgbProfile(const cmsCIExyY &white, const cmsCIExyYTRIPLE &primaries, double gamma)
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// Samplers for the simple CMYK profile, through sRGB: to Lab (A2B0) and from Lab (B2A0).
struct CmykCargo
{
    // Both transforms are created and deleted in simpleCmykProfile and must stay alive until both
    // tables have been sampled.
    cmsHTRANSFORM srgbToLab = nullptr;
    cmsHTRANSFORM labToSrgb = nullptr;
};

// Converts CMYK to RGB naively, with each channel as (1 − ink)(1 − k). With cyan 0 and k 0.5, red
// is 0.5. The result goes through sRGB to Lab and is encoded to 16 bits; returning 1 lets sampling
// continue.
cmsInt32Number cmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const auto *transforms = static_cast<const CmykCargo *>(cargo);
    const double k = in[3] / 65535.0;
    const double rgb[3] = {(1 - in[0] / 65535.0) * (1 - k), (1 - in[1] / 65535.0) * (1 - k),
                           (1 - in[2] / 65535.0) * (1 - k)};
    cmsCIELab lab;
    cmsDoTransform(transforms->srgbToLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

// Inverts cmykToLab: RGB is clamped to 0..1, k = 1 − max, and each ink = (1 − v − k)/(1 − k). For
// RGB (0.5, 0.25, 0.5), k = 0.5, cyan 0 and magenta 0.5. Pure black (k = 1) sets the inks to 0 and
// so avoids dividing by zero. The +0.5 rounds to the nearest step.
cmsInt32Number labToCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const auto *transforms = static_cast<const CmykCargo *>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(transforms->labToSrgb, &lab, rgb, 1);
    for (double &value : rgb)
        value = std::clamp(value, 0.0, 1.0);
    const double k = 1 - std::max({rgb[0], rgb[1], rgb[2]});
    for (int i = 0; i < 3; ++i)
        out[i] = k >= 1 ? 0 : cmsUInt16Number((1 - rgb[i] - k) / (1 - k) * 65535.0 + 0.5);
    out[3] = cmsUInt16Number(k * 65535.0 + 0.5);
    return 1;
}

} // namespace

// An unreadable file gives an empty array, which looks the same as an empty file.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fails if the file cannot be opened or fewer bytes are written than given.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A deterministic pattern, so encoded output repeats across runs; each channel is masked to
// 0..255. At (1, 1) the pixel is (48, 58, 97).
QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xff, (x * 5 + y * 53) & 0xff, (x * y * 7 + 90) & 0xff));
    return image;
}

// Quality 95 is passed to Qt's writer for the named format; a failed save returns an empty array.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, 95))
        return {};
    return bytes;
}

bool writeTiff(const QString &path, const QImage &source, bool bigEndian, int rowsPerStrip, bool tiled)
{
    // RGB888 stores each pixel as three bytes, and rows are fetched one scanline at a time, so any
    // row padding never reaches the file.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    // The mode letter after w picks the byte order: b for big-endian, l for little-endian.
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), bigEndian ? "wb" : "wl");
    if (tiff == nullptr)
        return false;
    const auto width = quint32(image.width());
    const auto height = quint32(image.height());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    bool ok = true;
    // Tiles are 16 × 16, and the buffer is zeroed before each one so edge tiles are padded. At
    // width 20, the tile at x = 16 copies four columns (12 bytes) per row.
    if (tiled) {
        constexpr quint32 tile = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
        std::vector<uchar> buffer(tile * tile * 3);
        for (quint32 y = 0; y < height && ok; y += tile) {
            for (quint32 x = 0; x < width && ok; x += tile) {
                std::fill(buffer.begin(), buffer.end(), 0);
                for (quint32 row = 0; row < tile && y + row < height; ++row) {
                    const quint32 columns = std::min(tile, width - x);
                    std::memcpy(buffer.data() + row * tile * 3, image.constScanLine(int(y + row)) + x * 3, columns * 3);
                }
                ok = TIFFWriteTile(tiff, buffer.data(), x, y, 0, 0) >= 0;
            }
        }
    } else {
        // rowsPerStrip applies only to the strip layout; writing stops at the first failed row.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, quint32(rowsPerStrip));
        for (quint32 y = 0; y < height && ok; ++y)
            ok = TIFFWriteScanline(tiff, const_cast<uchar *>(image.constScanLine(int(y))), y, 0) >= 0;
    }
    // The file is closed on every path once opened, and the result reports only write failures.
    TIFFClose(tiff);
    return ok;
}

// The header holds version 1, six reserved zero bytes, three channels, height before width, depth
// 8, colour mode 3 and an empty colour-mode section. The optional resource is a signature, the id,
// an empty name padded to two bytes, the length, then the profile padded to even size. A 3145-byte
// profile gets one pad byte but keeps length 3145. After the empty layer section and compression
// 0, pixels are planar: every red byte row by row, then green, then blue.
QByteArray photoshopFile(const QImage &source, const QByteArray &iccProfile)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes("8BPS");
    appendBig16(bytes, 1);
    bytes.append(6, '\0');
    appendBig16(bytes, 3); // channels
    appendBig32(bytes, quint32(image.height()));
    appendBig32(bytes, quint32(image.width()));
    appendBig16(bytes, 8); // depth
    appendBig16(bytes, 3); // RGB
    appendBig32(bytes, 0); // colour mode data
    QByteArray resources;
    if (!iccProfile.isEmpty()) {
        resources.append("8BIM");
        appendBig16(resources, 0x040f);
        resources.append(2, '\0'); // empty name, padded
        appendBig32(resources, quint32(iccProfile.size()));
        resources.append(iccProfile);
        if (iccProfile.size() % 2 != 0)
            resources.append('\0');
    }
    appendBig32(bytes, quint32(resources.size()));
    bytes.append(resources);
    appendBig32(bytes, 0); // layer and mask information
    appendBig16(bytes, 0); // raw image data, planar
    for (int channel = 0; channel < 3; ++channel)
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                bytes.append(char(image.constScanLine(y)[x * 3 + channel]));
    return bytes;
}

QByteArray srgbProfile()
{
    return savedProfile(cmsCreate_sRGBProfile());
}

QByteArray adobeRgbProfile()
{
    // D65 white with a gamma of 563/256 ≈ 2.199; a failed description is ignored.
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsHPROFILE profile = rgbProfile(d65, primaries, 563.0 / 256.0);
    if (profile != nullptr)
        setDescription(profile, "Adobe RGB (1998) compatible, for tests");
    return savedProfile(profile);
}

QByteArray greyProfile(double gamma)
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    // A grey profile with a D50 white point and the caller's gamma.
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return savedProfile(profile);
}

QByteArray largeRgbProfile()
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsHPROFILE profile = rgbProfile(d65, primaries, 2.2);
    if (profile == nullptr)
        return {};
    // A 70,000-character description makes the saved profile larger than 70,000 bytes when the tag
    // is written. Unlike the other builders, this one returns empty at once if profile creation
    // fails.
    const std::string text(70000, 'x');
    setDescription(profile, text.c_str());
    return savedProfile(profile);
}

QByteArray simpleCmykProfile()
{
    CmykCargo cargo;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cargo.srgbToLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cargo.labToSrgb = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    setDescription(profile, "Simple CMYK, for tests");
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    cmsPipeline *toLab = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage *toLabTable = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(toLabTable, cmykToLab, &cargo, 0);
    // lcms saves a v4 LUT as A curves, CLUT, B curves: the curves are identities.
    cmsPipelineInsertStage(toLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(toLab, cmsAT_END, toLabTable);
    cmsPipelineInsertStage(toLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, toLab);
    cmsPipelineFree(toLab);

    cmsPipeline *fromLab = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage *fromLabTable = cmsStageAllocCLut16bit(nullptr, 17, 3, 4, nullptr);
    cmsStageSampleCLut16bit(fromLabTable, labToCmyk, &cargo, 0);
    cmsPipelineInsertStage(fromLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(fromLab, cmsAT_END, fromLabTable);
    cmsPipelineInsertStage(fromLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsWriteTag(profile, cmsSigBToA0Tag, fromLab);
    cmsPipelineFree(fromLab);

    // Safe to delete here because both cmsStageSampleCLut16bit calls have already run.
    cmsDeleteTransform(cargo.srgbToLab);
    cmsDeleteTransform(cargo.labToSrgb);
    return savedProfile(profile);
}

// Exiv2 reports failures by throwing. Any std::exception becomes its message, and an empty string
// means success. Existing metadata is read first, so it is edited rather than replaced.
QString addSampleMetadata(const QString &path, QSize pixelSize, const QByteArray &iccProfile, bool thumbnail,
                          bool bigEndian)
{
    try {
        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString(), false).release());
        image->readMetadata();
        if (bigEndian)
            image->setByteOrder(Exiv2::bigEndian);

        Exiv2::ExifData &exif = image->exifData();
        exif["Exif.Image.Make"] = std::string(sample::make);
        exif["Exif.Image.Model"] = std::string(sample::model);
        exif["Exif.Image.Artist"] = std::string(sample::artist);
        exif["Exif.Image.Orientation"] = std::uint16_t(sample::orientation);
        exif["Exif.Photo.DateTimeOriginal"] = std::string(sample::dateTimeOriginal);
        // The X dimension is written as a 16-bit value and the Y dimension as a 32-bit one.
        exif["Exif.Photo.PixelXDimension"] = std::uint16_t(pixelSize.width());
        exif["Exif.Photo.PixelYDimension"] = std::uint32_t(pixelSize.height());
        exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 3 0 0");
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
        exif["Exif.GPSInfo.GPSLatitude"] = std::string(sample::gpsLatitude);
        if (thumbnail) {
            const QByteArray jpeg = encoded(gradient(QSize(8, 6)), "JPEG");
            // The thumbnail is an 8 × 6 gradient JPEG at 72 × 72 with resolution unit 2.
            Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()),
                                                    long(jpeg.size()), Exiv2::URational(72, 1),
                                                    Exiv2::URational(72, 1), 2);
        }

        Exiv2::IptcData &iptc = image->iptcData();
        iptc["Iptc.Application2.Copyright"] = std::string(sample::copyright);
        Exiv2::StringValue keyword(sample::keywordA);
        // add appends rather than replacing, so reusing the same value object yields two Keywords
        // entries, keywordA then keywordB.
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &keyword);
        keyword.read(sample::keywordB);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &keyword);

        // The lang=x-default prefix makes Exiv2 read the text as the default-language entry of
        // rights.
        image->xmpData()["Xmp.dc.rights"] = std::string("lang=x-default ") + sample::rights;

        if (!iccProfile.isEmpty()) {
            Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte *>(iccProfile.constData()),
                                   long(iccProfile.size()));
            image->setIccProfile(profile, true);
        }
        image->writeMetadata();
        return {};
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

// Writes the start marker, then for each segment 0xFF, the code, a big-endian length that counts
// its own two bytes plus the payload, and the payload itself. A 14-byte payload gets length 16.
// The input JPEG's own first two bytes are dropped so that only one start marker remains.
QByteArray jpegWithSegments(const QByteArray &jpeg, const QList<QPair<int, QByteArray>> &segments)
{
    QByteArray bytes("\xff\xd8", 2);
    for (const auto &[code, payload] : segments) {
        bytes.append(char(0xff)).append(char(code));
        appendBig16(bytes, quint16(payload.size() + 2));
        bytes.append(payload);
    }
    bytes.append(jpeg.mid(2));
    return bytes;
}

} // namespace markwell::test
