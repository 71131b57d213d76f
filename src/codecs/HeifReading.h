#pragma once

#include "DecodedPicture.h"

namespace markwell {

// Decodes the primary image of the HEIF or AVIF file held in `file` into the buffer
// `sink` gives: RGB, or RGBA when it has alpha; 16 bits a sample when it was coded with
// more than 8. The file's rotation, mirroring and crop are applied, so the pixels come
// upright. `blocks` gets the EXIF and XMP blocks of the primary image and its ICC
// profile (none for a colour space given only by code points: taken as sRGB).
DecodeOutcome decodeHeif(const QByteArray &file, const PixelSink &sink, SourceBlocks &blocks);

} // namespace markwell
