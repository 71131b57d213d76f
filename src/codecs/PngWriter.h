#pragma once

#include "EmbeddedMetadata.h"
#include "RasterView.h"

#include <QString>

#include <cstdio>

namespace markwell {

// Compression levels run from 0 (stored) to 12 on libdeflate's scale. At 1 a photo comes
// out a few per cent smaller than libpng's default makes it, in a fraction of the time;
// parts of a picture that pack to under a quarter of their size (drawings, flat areas)
// are packed again at 6, which keeps drawings the size libpng's default gives them.
inline constexpr int defaultPngCompressionLevel = 1;
inline constexpr int maxPngCompressionLevel = 12;

// Writes the picture as a PNG of its own depth and channels to the stream, its rows
// filtered and compressed in pieces on all cores, the metadata in chunks ahead of the
// pixels: ICC profile (iCCP), EXIF (eXIf), XMP (iTXt) and IPTC (zTXt
// raw profile). No other text goes in. A profile libpng refuses is left out; the picture is
// still written. Returns false with the reason when the picture cannot be written or the
// stream refuses the bytes; the stream then holds no usable file.
bool writePng(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata, QString *error,
              int compressionLevel = defaultPngCompressionLevel);

} // namespace markwell
