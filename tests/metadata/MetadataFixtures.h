#pragma once

// Small photos with metadata, made in code for the metadata tests: pixels written with Qt
// or libtiff, then EXIF, IPTC, XMP and an ICC profile added with exiv2's API.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace markwell::test {

// What addSampleMetadata writes, for the checks.
namespace sample {
inline constexpr const char *make = "Markwell Test Camera";
inline constexpr const char *model = "Model 7";
inline constexpr const char *artist = "Jane Doe";
inline constexpr const char *dateTimeOriginal = "2023:04:05 06:07:08";
inline constexpr const char *gpsLatitude = "48/1 51/1 2959/100";
inline constexpr const char *copyright = "(c) Jane Doe 2023";
inline constexpr const char *keywordA = "alpha";
inline constexpr const char *keywordB = "beta";
inline constexpr const char *rights = "Rights reserved by Jane";
inline constexpr int orientation = 6;
} // namespace sample

QByteArray readBytes(const QString &path);
bool writeBytes(const QString &path, const QByteArray &bytes);

// A picture whose pixels all differ from their neighbours.
QImage gradient(QSize size);

// `image` encoded by Qt ("JPEG", "PNG").
QByteArray encoded(const QImage &image, const char *format);

// `image` as an 8-bit RGB TIFF written with libtiff in the given byte order, in strips of
// `rowsPerStrip` rows (or tiles of 16×16 when `tiled`).
bool writeTiff(const QString &path, const QImage &image, bool bigEndian, int rowsPerStrip = 2, bool tiled = false);

// A minimal Photoshop file (RGB, 8 bits, raw pixels), with an ICC profile resource when
// `iccProfile` is not empty.
QByteArray photoshopFile(const QImage &image, const QByteArray &iccProfile);

// Profiles made with Little CMS.
QByteArray srgbProfile();
QByteArray adobeRgbProfile();
QByteArray greyProfile(double gamma = 2.2);
// A valid RGB profile over 64 KB (a long description), which a JPEG stores in two chunks.
QByteArray largeRgbProfile();
// A CMYK output profile whose colours follow the naive formula R = (1 - C)(1 - K)... in Lab.
QByteArray simpleCmykProfile();

// Adds the sample EXIF (Make, Model, Artist, DateTimeOriginal, GPS, Orientation 6,
// PixelX/YDimension of `pixelSize`, and a JPEG thumbnail when `thumbnail`), IPTC
// (Copyright, two Keywords), XMP (dc:rights) and `iccProfile` (when not empty) to the file
// with exiv2. EXIF in `bigEndian` byte order when the format lets exiv2 choose. Returns an
// error text, empty on success.
QString addSampleMetadata(const QString &path, QSize pixelSize, const QByteArray &iccProfile, bool thumbnail = true,
                          bool bigEndian = false);

// A JPEG file: SOI, then the given APP segments (each marker code and payload), then the
// rest of `jpeg` after its SOI.
QByteArray jpegWithSegments(const QByteArray &jpeg, const QList<QPair<int, QByteArray>> &segments);

} // namespace markwell::test
