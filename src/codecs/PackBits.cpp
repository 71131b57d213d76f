#include "PackBits.h"

#include <algorithm>

namespace markwell {

namespace {

constexpr std::size_t maxPacket = 128;

std::size_t runLength(const std::uint8_t *in, std::size_t size, std::size_t at)
{
    const std::size_t end = std::min(size, at + maxPacket);
    std::size_t next = at + 1;
    while (next < end && in[next] == in[at])
        ++next;
    return next - at;
}

} // namespace

std::size_t packBits(const std::uint8_t *in, std::size_t size, std::uint8_t *out)
{
    std::size_t written = 0;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t run = runLength(in, size, at);
        if (run >= 2) {
            out[written++] = std::uint8_t(257 - run);
            out[written++] = in[at];
            at += run;
            continue;
        }
        // A pair inside a literal stays in it: ending the literal for a repeat of two costs
        // as much as it saves, and would let a row grow by a third instead of 1/128.
        const std::size_t start = at;
        ++at;
        while (at < size && at - start < maxPacket && runLength(in, size, at) < 3)
            ++at;
        const std::size_t length = at - start;
        out[written++] = std::uint8_t(length - 1);
        std::copy(in + start, in + at, out + written);
        written += length;
    }
    return written;
}

} // namespace markwell
