#pragma once

#include <QPoint>
#include <QSize>

#include <vector>

namespace markwell {

// The most copies tilePositions gives.
inline constexpr qint64 MaxTileCopies = 100'000;

// The top-left corners of the copies of a stamp tiled over an image: a grid through
// `start` (one copy sits there; it may lie anywhere, even outside the image), stepping
// stamp.width() × (100 + spacing) / 100 across and stamp.height() × (100 + spacing) / 100
// down (integer division, at least 1; spacingPercent clamped to 0..1000). With
// `staggered`, every other row (the rows an odd number of steps from start's row, above
// or below) is shifted right by half the step across (rounded down).
//
// Only the copies that touch the image, even partly, are listed: none lies wholly
// outside. Row by row from the top, left to right within a row.
//
// Were there more than MaxTileCopies, both steps are raised by the same factor (in
// proportion, rounded up, until the count is within it), so the copies spread evenly
// and sparser over the whole image, rather than covering only part of it; the grid
// still passes through `start`. That happens only with tiny stamps on huge images
// (a 1 × 1 stamp on 30000 × 30000 would be 900 million copies).
//
// An empty image or stamp gives no copies.
std::vector<QPoint> tilePositions(QSize image, QSize stamp, QPoint start, int spacingPercent, bool staggered);

} // namespace markwell
