#pragma once

#include "StampEffects.h"

#include <QImage>
#include <QSize>

namespace markwell {

// The stamp's size when it follows an edge of the image, keeping its aspect ratio.
//
// "N % of an edge" sizes the stamp's extent along that same axis: with Width the stamp's
// width is N % of the image's width, with Height its height is N % of the image's
// height. ShorterEdge and LongerEdge pick that axis from the image: on a landscape image
// the shorter edge is the height, so the stamp's height becomes N % of the image's
// height; on a portrait image the stamp's width becomes N % of the image's width. (The
// stamp's own shape plays no part in the choice, so a stamp keeps the same share of the
// image, whatever its shape, across a batch of mixed orientations.) A square image's
// edges are equal: both choices then size the width, as Width does.
//
// The other side follows the aspect ratio. Both are rounded to the nearest whole pixel
// (halves up), never below 1 and never above the largest int. `percent` is clamped to
// 1..100. Off gives the stamp's own size, and so does a stamp or an image with no pixels
// (nothing to scale, or nothing to scale to).
QSize scaledStampSize(QSize stamp, QSize image, StampScale edge, int percent);

// The stamp resampled to `size` (the aspect ratio is the caller's business), in
// Format_RGBA8888 with straight alpha. Each axis is done on its own: shrinking averages
// the source area each target pixel covers, weighted by coverage; enlarging uses
// Catmull-Rom bicubic, with each result clamped to the range of the source pixels it
// was made from, so edges stay sharp without the kernel's overshoot (no halo). Both
// work on premultiplied alpha, so transparent pixels bring no dark fringe.
//
// The same size gives the stamp itself (converted to RGBA8888 if it is in another
// format). A null stamp, an empty size, or a result or working buffer beyond the limits
// of EffectImage.h gives a null image.
QImage resampleStamp(const QImage &stamp, QSize size);

} // namespace markwell
