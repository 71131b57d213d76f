/*
 * Holds the single list of readable suffixes and tests the last suffix of a path against it.
 */
#include "ReadableImages.h"

namespace markwell {

const QStringList &readableImageSuffixes()
{
    // The list is built on the first call and returned by reference after that.
    static const QStringList suffixes = {
        QStringLiteral("bmp"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("jpe"),
        QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("png"),  QStringLiteral("tga"),
        QStringLiteral("psd"),  QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("avif"), QStringLiteral("jxl")};
    return suffixes;
}

bool isReadableImageName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A path with no dot after its last slash has no suffix, so "photos.d/readme" is refused.
    // "a.JPG" matches once it is lower-cased.
    if (dot <= slash)
        return false;
    return readableImageSuffixes().contains(path.mid(dot + 1).toLower());
}

} // namespace markwell
