/*
 * Turns a range of a raster's rows into PNG image-data rows. Each row is copied into file byte
 * order, run through all five filters, and the output with the smallest signed sum is appended
 * after its type byte. Two row buffers swap roles, so each row's file-order bytes become `prior`
 * for the next. When the range starts below row 0, the row above it is read first, so a piece is
 * filtered exactly as it would be inside the whole picture.
 */
#include "PngRowFilters.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace markwell {

namespace {

enum Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// The row's bytes as the file holds them: 16-bit samples big-endian.
void fileOrderRow(const RasterView &picture, int y, std::uint8_t *row)
{
    const std::uint8_t *source = picture.data + std::size_t(y) * picture.rowBytes;
    const std::size_t length = std::size_t(picture.width) * std::size_t(picture.channels) *
                               std::size_t(picture.bitsPerSample / 8);
    if (picture.bitsPerSample == 8) {
        std::memcpy(row, source, length);
        return;
    }
    // Each 16-bit sample is read in host order through memcpy, which needs no alignment, and
    // written high byte first: 0x1234 becomes 0x12, 0x34.
    for (std::size_t i = 0; i < length; i += 2) {
        std::uint16_t sample;
        std::memcpy(&sample, source + i, 2);
        row[i] = std::uint8_t(sample >> 8);
        row[i + 1] = std::uint8_t(sample);
    }
}

// Ties go to a, then b, then c. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c is returned.
inline std::uint8_t paethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

// The filter's output for one row. The first `bpp` bytes have no left neighbour; the
// loops over the rest have no branches, so the compiler can vectorise them.
void filterRow(Filter filter, const std::uint8_t *row, const std::uint8_t *prior, std::size_t length,
               std::size_t bpp, std::uint8_t *out)
{
    // Capped at `length`, so a zero-width row writes nothing.
    const std::size_t head = std::min(bpp, length);
    switch (filter) {
    case None:
        std::memcpy(out, row, length);
        break;
    case Sub:
        std::memcpy(out, row, head);
        for (std::size_t i = head; i < length; ++i)
            out[i] = std::uint8_t(row[i] - row[i - bpp]);
        break;
    case Up:
        for (std::size_t i = 0; i < length; ++i)
            out[i] = std::uint8_t(row[i] - prior[i]);
        break;
    case Average:
        // With no left neighbour, taken as zero, the predictor is half the byte above.
        for (std::size_t i = 0; i < head; ++i)
            out[i] = std::uint8_t(row[i] - prior[i] / 2);
        for (std::size_t i = head; i < length; ++i)
            out[i] = std::uint8_t(row[i] - (unsigned(row[i - bpp]) + prior[i]) / 2);
        break;
    case Paeth:
        for (std::size_t i = 0; i < head; ++i)
            out[i] = std::uint8_t(row[i] - prior[i]); // with a and c zero, Paeth picks b
        for (std::size_t i = head; i < length; ++i)
            out[i] = std::uint8_t(row[i] - paethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
        break;
    }
}

// The sum of the bytes taken as signed, the measure libpng picks filters by.
std::uint64_t signedSum(const std::uint8_t *bytes, std::size_t length)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Reading the byte as signed makes 0xFF count as 1 and 0x80 as 128, so outputs close to
        // zero in either direction score low.
        const int value = std::int8_t(bytes[i]);
        sum += unsigned(value < 0 ? -value : value);
    }
    return sum;
}

} // namespace

void appendFilteredRows(const RasterView &picture, int first, int count, std::vector<std::uint8_t> &out)
{
    const std::size_t bpp = std::size_t(picture.channels) * std::size_t(picture.bitsPerSample / 8);
    const std::size_t length = std::size_t(picture.width) * bpp;
    // Zero-filled, so for the top row `prior` is all zeros, as PNG defines the row above the
    // first.
    std::vector<std::uint8_t> rows(2 * length, 0);
    std::uint8_t *prior = rows.data();
    std::uint8_t *row = rows.data() + length;
    if (first > 0)
        fileOrderRow(picture, first - 1, prior);

    std::array<std::vector<std::uint8_t>, 2> candidates{std::vector<std::uint8_t>(length),
                                                        std::vector<std::uint8_t>(length)};
    out.reserve(out.size() + std::size_t(count) * (length + 1));
    for (int y = first; y < first + count; ++y) {
        fileOrderRow(picture, y, row);
        // The best so far stays in one buffer while the next filter is tried in the other.
        int best = 0;
        Filter bestFilter = None;
        filterRow(None, row, prior, length, bpp, candidates[0].data());
        std::uint64_t bestSum = signedSum(candidates[0].data(), length);
        // Only a strictly smaller sum replaces the best, so on a tie the earlier filter stays, and
        // None wins when all sums are equal.
        for (const Filter filter : {Sub, Up, Average, Paeth}) {
            std::uint8_t *candidate = candidates[std::size_t(1 - best)].data();
            filterRow(filter, row, prior, length, bpp, candidate);
            const std::uint64_t sum = signedSum(candidate, length);
            if (sum < bestSum) {
                bestSum = sum;
                bestFilter = filter;
                best = 1 - best;
            }
        }
        out.push_back(bestFilter);
        out.insert(out.end(), candidates[std::size_t(best)].begin(), candidates[std::size_t(best)].end());
        // The old prior's buffer is overwritten by the next row.
        std::swap(prior, row);
    }
}

} // namespace markwell
