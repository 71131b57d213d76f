#pragma once

#include "ImageOps.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace markwell {

// EXIF orientation: how a picture's stored pixels are turned or mirrored to show it the
// right way up. 1 is as stored; 2 mirrored left to right; 3 turned half round; 4
// mirrored top to bottom; 5 mirrored along the main diagonal; 6 turned a quarter
// clockwise; 7 mirrored along the other diagonal; 8 turned a quarter anticlockwise.
// Anything outside 1..8 counts as 1.
int validOrientation(int orientation);

// The size the picture shows at.
QSize uprightSize(QSize stored, int orientation);

// Where stored pixel `stored` of a picture of size `storedSize` shows.
QPoint uprightPoint(QPoint stored, QSize storedSize, int orientation);

// The stored pixels a rectangle of the upright picture covers.
QRect storedRect(QRect upright, QSize storedSize, int orientation);

// A stamp laid at `position` on the upright picture, turned into the stored pixels:
// the returned stamp at the returned position gives, once the picture is shown, the
// stamp as it was laid. Only the part that falls on the picture is kept.
PlacedStamp stampInStoredPixels(const StampPicture &stamp, QPoint position, QSize storedSize, int orientation);

// Turns the bound image the right way up.
bool turnUpright(DevilImage &image, int orientation);

} // namespace markwell
