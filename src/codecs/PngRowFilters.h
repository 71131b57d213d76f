#pragma once

#include "RasterView.h"

#include <cstdint>
#include <vector>

namespace markwell {

// Appends rows [first, first + count) of `picture` to `out` as a PNG's image data holds
// them before compression: each row its filter type byte, then its bytes filtered, 16-bit
// samples big-endian. Each row takes the filter whose output has the smallest sum of
// absolute values, the choice libpng makes by default.
void appendFilteredRows(const RasterView &picture, int first, int count, std::vector<std::uint8_t> &out);

} // namespace markwell
