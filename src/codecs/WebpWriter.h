#pragma once

#include "EmbeddedMetadata.h"
#include "RasterView.h"

#include <QString>

#include <cstdio>

namespace markwell {

// The largest width and height a WebP file holds.
inline constexpr int maxWebpSide = 16383;

// How a WebP result is encoded: lossless, or lossy at a quality of 0..100.
struct WebpEncoding
{
    bool lossless = false;
    int quality = 80;
};

// Writes the picture as a single-image WebP file: lossy at the quality asked for, or
// lossless with every sample kept, the colours under clear pixels too. WebP holds 8-bit
// RGB with or without alpha: grey is spread to the three colours, 16-bit samples are
// rounded to 8 bits, and alpha that is opaque everywhere is left out. The ICC profile
// (ICCP), EXIF and XMP go in as chunks of their own; a profile that is not of RGB colours
// is left out, since the file holds RGB. IPTC has no place in a WebP file and is left out.
// The orientation is not written: the EXIF, when there is any, says what it says. Returns
// false with the reason when the picture is larger than the format allows, cannot be
// encoded, or the stream refuses the bytes.
bool writeWebp(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata,
               const WebpEncoding &encoding, QString *error);

} // namespace markwell
