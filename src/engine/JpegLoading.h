#pragma once

#include "ImageLibrary.h"

#include <QString>

namespace markwell {

enum class JpegLoad { Loaded, Damaged, Unsupported };

// Decodes a JPEG file into the bound DevIL image as 8-bit grey or RGB, top row first.
// Any warning from the decoder (data cut short, a corrupt marker) counts as damage: the
// decoder would fill in grey and carry on. CMYK files are turned into RGB the way Adobe's
// inverted ink values are meant.
JpegLoad loadJpegInto(DevilImage &image, const QString &path);

} // namespace markwell
