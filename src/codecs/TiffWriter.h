#pragma once

#include "EmbeddedMetadata.h"
#include "RasterView.h"

#include <QString>

#include <cstdio>

namespace markwell {

// Writes the picture as a TIFF of its own depth and channels to the stream: Deflate with
// the horizontal predictor, strips of about 256 kB compressed on every core, alpha as
// unassociated alpha. The ICC
// profile, orientation, XMP and IPTC go into their tags; EXIF is not written here (it is
// added to the finished file afterwards). No Software tag. The stream must be open for
// reading too, as libtiff may read back what it wrote, and is left open. Returns false
// with the reason when the picture cannot be written or the stream refuses the bytes.
bool writeTiff(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata, QString *error);

} // namespace markwell
