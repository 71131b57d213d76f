#pragma once

#include "DecodedPicture.h"
#include "EmbeddedMetadata.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace markwell {

// Reads what a photo carries besides its pixels, with exiv2 (JPEG, PNG, TIFF, PSD, WebP
// and the other formats exiv2 reads), ready for a result of `storedSize` stored pixels:
//  - orientation: the EXIF Orientation when it is 1..8; 1 when the file has EXIF without a
//    valid Orientation (the result then keeps no Orientation tag, which shows the same);
//    0 when the file has no EXIF at all. Orientation in XMP alone is not taken (viewers do
//    not follow it either).
//  - iccProfile: the embedded ICC profile (JPEG APP2, PNG iCCP, TIFF InterColorProfile,
//    PSD resource 1039, WebP ICCP), left out when it is not a credible profile (shorter than
//    128 bytes, longer than its header says is cut down to that length, shorter is dropped,
//    no 'acsp' signature).
//  - exif: the EXIF as a TIFF-structured blob in the source's byte order, made right for the
//    result: no thumbnail (it would show the unstamped photo), PixelXDimension and
//    PixelYDimension set to `storedSize` when the source has them (removed when `storedSize`
//    is empty), no tags that describe the source's own pixel layout (a TIFF source's strips,
//    tiles, sample format and so on), no extra IFDs (other pages, sub-images), and none of
//    the ICC profile, XMP and IPTC that travel in their own parts. GPS and maker notes stay
//    (exiv2 re-encodes known maker notes; one that does not fit in 64 KB with the rest may
//    be dropped by exiv2, as for any JPEG it writes). An invalid Orientation is removed.
//  - iptc: the IPTC-IIM records.
//  - xmp: the XMP packet as stored; re-encoded only when exiv2 has the XMP but not the packet.
// Reads only the metadata: for a JPEG, the markers before the image data; for a TIFF, the
// file mapped into memory, not copied. Never throws and never asks the user anything. A file
// that exiv2 cannot read gives an empty result; a damaged one what could be read before the
// damage. `warning`, when given, says in a few words what went wrong or was dropped (empty
// when nothing did).
EmbeddedMetadata readPhotoMetadata(const QString &path, QSize storedSize, QString *warning = nullptr);

// The same for a source whose decoder handed over its metadata blocks (WebP, HEIF, AVIF,
// JPEG XL): the EXIF made right for the result, the ICC profile when credible, the XMP as
// stored. A decoder that showed the pixels upright leaves nothing to turn: the
// orientation is then 1 (0 without EXIF) and the EXIF's Orientation says 1.
EmbeddedMetadata photoMetadataFromBlocks(const SourceBlocks &blocks, QSize storedSize, QString *warning = nullptr);

// The Orientation (1..8) in a TIFF-structured EXIF blob such as EmbeddedMetadata::exif;
// 0 when the blob has none, an invalid one or cannot be read.
int exifOrientation(const QByteArray &exifBlob);

// True when `profile` looks like a whole ICC profile: at least 128 bytes, exactly the size
// its header says, and the 'acsp' signature.
bool isCredibleIccProfile(const QByteArray &profile);

// The colour space an ICC profile describes, from its header: "RGB ", "GRAY", "CMYK"…;
// empty when the profile is too short to say.
QByteArray iccColourSpace(const QByteArray &profile);

} // namespace markwell
