/*
 * Keeps the copies' positions sorted by top row, so that blendRow can binary-search for the copies
 * that cross one row. overlay instead lays each copy on the whole bound image.
 */
#include "StampLayout.h"

#include <algorithm>

namespace markwell {

StampLayout::StampLayout(const StampPicture &stamp, QPoint position)
    : m_stamp(&stamp)
    , m_positions{position}
{
}

StampLayout::StampLayout(const StampPicture &stamp, std::vector<QPoint> positions)
    : m_stamp(&stamp)
    , m_positions(std::move(positions))
{
    // The stable sort keeps copies on the same row in the order given, so overlapping copies blend
    // in the caller's order.
    std::stable_sort(m_positions.begin(), m_positions.end(), [](QPoint a, QPoint b) { return a.y() < b.y(); });
}

QRect StampLayout::bounds() const
{
    // Starts from a null rectangle, so an empty layout gives a null rectangle.
    QRect covered;
    for (const QPoint position : m_positions)
        covered |= QRect(position, m_stamp->size);
    return covered;
}

bool StampLayout::blendRow(std::uint8_t *pixels, int firstColumn, int width, int format, int y) const
{
    // The copies whose rows include y: those that begin at most a stamp's height above it.
    const qint64 earliest = qint64(y) - m_stamp->size.height() + 1;
    auto copy = std::lower_bound(m_positions.begin(), m_positions.end(), earliest,
                                 [](QPoint position, qint64 row) { return position.y() < row; });
    for (; copy != m_positions.end() && copy->y() <= y; ++copy) {
        // Shifting the position left by firstColumn puts the copy into the coordinates of the
        // pixel buffer. The first failure stops the row.
        if (!blendStampRow(pixels, width, format, *m_stamp, *copy - QPoint(firstColumn, 0), y))
            return false;
    }
    return true;
}

bool StampLayout::overlay(DevilImage &image) const
{
    // all_of stops at the first copy that fails, leaving the later copies unlaid.
    return std::all_of(m_positions.begin(), m_positions.end(),
                       [&](QPoint position) { return overlayStamp(image, *m_stamp, position); });
}

} // namespace markwell
