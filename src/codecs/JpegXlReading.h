#pragma once

#include "DecodedPicture.h"

namespace markwell {

// Decodes the JPEG XL file held in `file` into the buffer `sink` gives: grey or RGB,
// with alpha when it has it; 16 bits a sample when it was coded with more than 8. The
// file's orientation is applied, so the pixels come upright. `blocks` gets the "Exif"
// and "xml " boxes and the ICC profile of the pixels (none when they are sRGB).
DecodeOutcome decodeJpegXl(const QByteArray &file, const PixelSink &sink, SourceBlocks &blocks);

} // namespace markwell
