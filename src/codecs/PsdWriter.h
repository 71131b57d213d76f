#pragma once

#include "EmbeddedMetadata.h"
#include "RasterView.h"

#include <QString>

#include <cstdio>

namespace markwell {

// The largest width and height a Photoshop file of version 1 holds.
inline constexpr int maxPsdSide = 30000;

// Writes the picture as a flat Photoshop file of its own depth: grey or RGB, the alpha as
// an extra channel, each channel's rows PackBits-coded at 8 bits and raw at 16. The ICC profile, IPTC, XMP and EXIF
// go in as image resources. The stream must be seekable: the table of row lengths ahead of
// the rows is filled in once they are written. Returns false with the reason when the
// picture is larger than the format allows, cannot be written, or the stream refuses the
// bytes.
bool writePsd(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata, QString *error);

} // namespace markwell
