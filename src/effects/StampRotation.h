#pragma once

#include <QImage>

namespace markwell {

// The stamp turned `degrees` clockwise about its centre, in Format_RGBA8888 with
// straight alpha, on a layer exactly the size of the turned picture's bounding box.
//
// Quarter turns (0, 90, 180, 270 and their equivalents, within a millionth of a degree)
// are exact: every pixel moved, none changed; 90 and 270 swap width and height, and 0
// gives the stamp itself. Other angles give a layer of
//     ceil(w·|cos θ| + h·|sin θ|) × ceil(w·|sin θ| + h·|cos θ|)
// (less a hair, so a box that is whole up to rounding error is not grown a pixel), with
// the picture centred on it, sampled bilinearly on premultiplied alpha with transparency
// around the picture, so its edges are anti-aliased and bring no dark fringe.
//
// A non-finite angle counts as 0. A null stamp, or a layer beyond the limits of
// EffectImage.h, gives a null image.
QImage rotateStamp(const QImage &stamp, double degrees);

} // namespace markwell
