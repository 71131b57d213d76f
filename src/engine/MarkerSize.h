#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace markwell {

// The font of the relative position marker: the window's face at 17 pixels.
QFont markerFont();

// The size of the relative position marker for a caption: the marker sizes itself to
// its text. The window and the command line both take it from here, so a relative
// position puts the stamp on the same pixel in both. Needs a QGuiApplication.
QSize markerSize(const QString &caption);

// Where the marker goes when its size changes (a new caption) while its place should
// still stand for the same place of the stamp. `marker` is its rectangle before the
// change and `box` the square it moves in. On each axis a marker against the near or
// far edge of its travel stays against that edge, one in between keeps its fraction of
// the travel to the nearest pixel, and one that was outside the travel is brought to
// the edge it passed. A marker too big to move at all goes to the near edge, where the
// stamp goes too. Returns the new top-left corner.
QPoint markerPlaceForSize(const QRect &marker, QSize size, const QRect &box);

} // namespace markwell
