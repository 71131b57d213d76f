#include "MarkerSize.h"

#include "StampSettings.h"

#include <QFontMetrics>

namespace markwell {

namespace {

// One axis: `start` is the marker's near side, `before` and `after` its extent before
// and after the change; the box spans `boxStart` and `boxExtent`. The travel keeps one
// pixel clear of the box's border on both sides, as dragging does.
qint64 placeOnAxis(qint64 start, qint64 before, qint64 after, qint64 boxStart, qint64 boxExtent)
{
    const qint64 first = boxStart + 1;
    const qint64 travelBefore = boxExtent - before - 2;
    const qint64 travelAfter = boxExtent - after - 2;
    const qint64 offset = start - first;
    if (travelAfter <= 0 || travelBefore <= 0 || offset <= 0)
        return first;
    if (offset >= travelBefore)
        return first + travelAfter;
    return first + (2 * offset * travelAfter + travelBefore) / (2 * travelBefore);
}

} // namespace

QFont markerFont()
{
    QFont font(defaultFontFace());
    font.setPixelSize(17);
    return font;
}

QSize markerSize(const QString &caption)
{
    const QFontMetrics metrics(markerFont());
    return {metrics.horizontalAdvance(caption), metrics.height()};
}

QPoint markerPlaceForSize(const QRect &marker, QSize size, const QRect &box)
{
    return {int(placeOnAxis(marker.left(), marker.width(), size.width(), box.left(), box.width())),
            int(placeOnAxis(marker.top(), marker.height(), size.height(), box.top(), box.height()))};
}

} // namespace markwell
