#pragma once

#include "DecodedPicture.h"

namespace markwell {

// Decodes the WebP file held in `file` (the whole file) into the buffer `sink` gives:
// RGB, or RGBA when it has alpha; of an animation, its first frame on the canvas.
// `blocks` gets the EXIF, XMP and ICC chunks; the EXIF orientation is left to the
// caller, as for a JPEG.
DecodeOutcome decodeWebp(const QByteArray &file, const PixelSink &sink, SourceBlocks &blocks);

} // namespace markwell
