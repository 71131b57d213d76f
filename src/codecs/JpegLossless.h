#pragma once

#include "EmbeddedMetadata.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace markwell {

enum class LosslessOutcome {
    Saved,
    NotLoaded,  // the source is damaged or no JPEG at all: nothing was written
    Unsuitable, // a JPEG this mode cannot take (colours, precision, size): nothing was written, the general way may
    NotSaved,   // the destination failed, or a marker cannot be written; what was written is not to be kept
};

// Blends the stamp into `width` pixels of one row: `pixels` holds `components` (1 grey or 3 RGB) 8-bit samples per
// pixel, the first of them at image column `firstColumn` of image row `row` (coordinates of the stored picture).
using RowBlender = std::function<void(std::uint8_t *pixels, int firstColumn, int width, int components, int row)>;

struct LosslessStamp
{
    QRect area; // the stamp's bounding rectangle in stored coordinates; it may reach past the edges
    RowBlender blend;
};

// Writes the JPEG read from `source` to `destination` with the stamp blended in, touching only the 8 x 8 blocks of
// the minimum coded units that the stamp's area covers: those are decoded, blended and coded again with the
// source's own quantisation tables and sampling, every other block is copied as it was, so it keeps its coefficients
// however often the picture is stamped (a decoder's colour upsampling may still carry a trace of the stamp a pixel
// into the next unit, as it smooths colour across any block edge). The blender is called once for each row of the
// covered units, with all of their columns that lie in the picture, and never outside them. `markers` follow the
// file header in their order; there is no JFIF segment when they hold an Exif one.
// Takes 8-bit YCbCr and grey JPEGs, Huffman or arithmetic coded, sequential or progressive; the result is Huffman
// coded, progressive when the source was, with the source's restart interval. Both streams are used from where
// they stand; neither is closed nor synced. On anything but Saved, `reason` (if given) says why.
LosslessOutcome stampJpegLosslessly(std::FILE *source, std::FILE *destination, const LosslessStamp &stamp,
                                    const std::vector<JpegMarker> &markers, QString *reason);

} // namespace markwell
