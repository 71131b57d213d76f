#pragma once

#include "RasterView.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace markwell {

// How a picture's rows become the strips of a Deflate TIFF with the horizontal predictor.
struct TiffStripLayout
{
    std::uint32_t rowsPerStrip = 1;
    bool bigEndian = false; // the file's byte order, which its 16-bit samples take
    int level = 6;          // libdeflate's scale, 0 (stored) to 12
};

// Takes one finished strip: its index and its zlib stream. Called on the thread that
// called deflateTiffStrips, strip after strip in order. False stops the work.
using TiffStripSink = std::function<bool(std::uint32_t strip, const std::uint8_t *bytes, std::size_t size)>;

// Compresses the picture's strips on up to `threads` threads (0: `encoderThreads()`, at most
// eight), each strip its own zlib stream of the predicted rows, and hands them to the sink
// in order. Only a few strips more than there are threads wait in memory at once. False
// when the sink refused a strip (the reason is the sink's to give) or, with the reason,
// when memory ran out. The picture must have passed checkRaster.
bool deflateTiffStrips(const RasterView &picture, const TiffStripLayout &layout, const TiffStripSink &sink, int threads,
                       QString *error);

} // namespace markwell
