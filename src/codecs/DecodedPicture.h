#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace markwell {

// How a decoder hands over its pixels: rows top first and tightly packed, `channels`
// samples a pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), 8 or 16 bits a sample;
// 16-bit samples span the whole range and are in the machine's byte order.
struct DecodedLayout
{
    int width = 0;
    int height = 0;
    int channels = 0;
    int bitsPerSample = 8;

    std::int64_t bytes() const;
};

// Gives the buffer for the pixels of `layout`, or nullptr to refuse them (past the
// limits, no memory). A decoder asks once it knows the real size from the file, and
// before it decodes anything large.
using PixelSink = std::function<std::uint8_t *(const DecodedLayout &layout)>;

// What a source carries besides its pixels, as stored in it.
struct SourceBlocks
{
    QByteArray exif; // TIFF-structured, from its byte-order mark
    QByteArray xmp;
    QByteArray iccProfile;
    // The decoder showed the pixels the way the file says they show (HEIF's rotation
    // and mirroring, JPEG XL's orientation): any EXIF orientation is already applied.
    bool upright = false;
};

enum class DecodeOutcome {
    Decoded,
    Refused, // the sink turned the pixels down
    Damaged, // not a whole, sound file of the format
};

// The TIFF structure of an EXIF block as the formats store it: raw, after "Exif\0\0",
// or after a 4-byte offset to the TIFF header (HEIF, JPEG XL: `offsetFirst`). Empty
// when no TIFF header is found there.
QByteArray tiffExif(const QByteArray &block, bool offsetFirst);

} // namespace markwell
