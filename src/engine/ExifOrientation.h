#pragma once

#include <QByteArray>

namespace markwell {

// Sets the Orientation tag in the first directory of a TIFF-structured EXIF block, in
// place. False, the block unchanged, when it has no such tag or is not sound enough to
// find it.
bool setExifOrientation(QByteArray &exif, int orientation);

} // namespace markwell
