#pragma once

#include <cstddef>
#include <cstdint>

namespace markwell {

// A picture in memory as the writers take it: top row first, channels interleaved,
// 16-bit samples in the machine's byte order.
struct RasterView
{
    int width = 0;
    int height = 0;
    int channels = 0;       // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int bitsPerSample = 8;  // 8 or 16
    const std::uint8_t *data = nullptr;
    std::size_t rowBytes = 0;
};

} // namespace markwell
