#include "TileLayout.h"

#include <algorithm>
#include <cmath>

namespace markwell {

namespace {

qint64 floorDiv(qint64 a, qint64 b) // b > 0
{
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The steps k (a whole number) for which a copy of length `length` at
// origin + k × step overlaps [0, extent): origin + k·step < extent and
// origin + k·step + length > 0.
struct StepRange
{
    qint64 first = 0;
    qint64 last = -1; // empty when last < first
    qint64 count() const { return std::max<qint64>(0, last - first + 1); }
};

StepRange stepsTouching(qint64 origin, qint64 step, qint64 length, qint64 extent)
{
    return {floorDiv(-length - origin, step) + 1, floorDiv(extent - 1 - origin, step)};
}

struct Grid
{
    qint64 stepX;
    qint64 stepY;
};

qint64 shiftOf(qint64 row, const Grid &grid, bool staggered)
{
    return staggered && (row & 1) != 0 ? grid.stepX / 2 : 0;
}

qint64 copiesOf(const Grid &grid, QSize image, QSize stamp, QPoint start, bool staggered)
{
    const StepRange rows = stepsTouching(start.y(), grid.stepY, stamp.height(), image.height());
    if (rows.count() == 0)
        return 0;
    // At most two kinds of rows, shifted or not.
    const qint64 plain = stepsTouching(start.x(), grid.stepX, stamp.width(), image.width()).count();
    if (!staggered)
        return plain * rows.count();
    const qint64 shifted =
        stepsTouching(start.x() + grid.stepX / 2, grid.stepX, stamp.width(), image.width()).count();
    // Rows alternate: of n rows from `first`, ceil(n / 2) share first's parity.
    const qint64 firstKind = (rows.count() + 1) / 2;
    const qint64 otherKind = rows.count() / 2;
    const bool firstIsOdd = (rows.first & 1) != 0;
    return firstIsOdd ? firstKind * shifted + otherKind * plain : firstKind * plain + otherKind * shifted;
}

} // namespace

std::vector<QPoint> tilePositions(QSize image, QSize stamp, QPoint start, int spacingPercent, bool staggered)
{
    if (image.isEmpty() || stamp.isEmpty())
        return {};
    const qint64 spacing = std::clamp(spacingPercent, 0, 1000);
    Grid grid{std::max<qint64>(1, qint64(stamp.width()) * (100 + spacing) / 100),
              std::max<qint64>(1, qint64(stamp.height()) * (100 + spacing) / 100)};

    qint64 copies = copiesOf(grid, image, stamp, start, staggered);
    while (copies > MaxTileCopies) {
        // The count falls roughly with the square of the factor.
        const double factor = std::max(1.01, std::sqrt(double(copies) / double(MaxTileCopies)));
        grid.stepX = std::max(grid.stepX + 1, qint64(std::ceil(double(grid.stepX) * factor)));
        grid.stepY = std::max(grid.stepY + 1, qint64(std::ceil(double(grid.stepY) * factor)));
        copies = copiesOf(grid, image, stamp, start, staggered);
    }

    std::vector<QPoint> positions;
    positions.reserve(std::size_t(copies));
    const StepRange rows = stepsTouching(start.y(), grid.stepY, stamp.height(), image.height());
    for (qint64 row = rows.first; row <= rows.last; ++row) {
        const qint64 y = start.y() + row * grid.stepY;
        const qint64 originX = start.x() + shiftOf(row, grid, staggered);
        const StepRange columns = stepsTouching(originX, grid.stepX, stamp.width(), image.width());
        for (qint64 column = columns.first; column <= columns.last; ++column)
            positions.emplace_back(int(originX + column * grid.stepX), int(y));
    }
    return positions;
}

} // namespace markwell
