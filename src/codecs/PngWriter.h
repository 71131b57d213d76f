#pragma once

#include "EmbeddedMetadata.h"
#include "RasterView.h"

#include <QString>

#include <cstdio>

namespace markwell {

// The zlib level libpng uses when it is not told otherwise.
inline constexpr int defaultPngCompressionLevel = 6;

// Writes the picture as a PNG of its own depth and channels to the stream, the metadata in
// chunks ahead of the pixels: ICC profile (iCCP), EXIF (eXIf), XMP (iTXt) and IPTC (zTXt
// raw profile). No other text goes in. A profile libpng refuses is left out; the picture is
// still written. Returns false with the reason when the picture cannot be written or the
// stream refuses the bytes; the stream then holds no usable file.
bool writePng(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata, QString *error,
              int compressionLevel = defaultPngCompressionLevel);

} // namespace markwell
