#pragma once

#include <QByteArray>

namespace markwell {

// Sets the Orientation tag in the first directory of a TIFF-structured EXIF block, in
// place. False, the block unchanged, when it has no such tag or is not sound enough to
// find it.
bool setExifOrientation(QByteArray &exif, int orientation);

// Swaps PixelXDimension and PixelYDimension in the EXIF directory of a TIFF-structured
// EXIF block, in place, for pixels turned a quarter round; one of them alone becomes
// the other. False, the block unchanged, when it has neither or is not sound enough to
// find them.
bool swapExifPixelDimensions(QByteArray &exif);

} // namespace markwell
