#pragma once

#include "EmbeddedMetadata.h"

#include <vector>

namespace markwell {

// The APP segments a JPEG result carries for its metadata, in the order they are to be
// written: EXIF (APP1), XMP (APP1), IPTC (APP13, in a Photoshop resource) and the ICC
// profile (APP2, in as many numbered chunks as it takes). A part too large for its
// segments is left out. The orientation travels inside the EXIF.
std::vector<JpegMarker> jpegMetadataMarkers(const EmbeddedMetadata &metadata);

} // namespace markwell
