#pragma once

#include <cstddef>
#include <cstdint>

namespace markwell {

// The most bytes packBits() makes of `size` bytes: one header byte per literal of 128.
constexpr std::size_t packBitsBound(std::size_t size)
{
    return size + (size + 127) / 128;
}

// PackBits run-length coding as Photoshop and TIFF read it: a run of equal bytes becomes a
// repeat packet, other bytes go into literals of up to 128. Writes to `out`, which holds
// packBitsBound(size) bytes, and returns the bytes written.
std::size_t packBits(const std::uint8_t *in, std::size_t size, std::uint8_t *out);

} // namespace markwell
