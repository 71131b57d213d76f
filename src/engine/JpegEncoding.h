#pragma once

#include "EmbeddedMetadata.h"

#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

namespace markwell {

// How a JPEG source was made, as far as its result should follow it.
struct JpegSourceFacts
{
    QSize size;
    int components = 0; // 1 grey, 3 YCbCr, at 8 bits; other kinds (CMYK, 12 bits) are not described
    bool progressive = false;
    // Horizontal and vertical sampling factors of each component, luma first.
    std::array<std::pair<int, int>, 3> sampling{};
};

// Reads a JPEG file's header; nothing when it is not a JPEG or its header is damaged.
std::optional<JpegSourceFacts> readJpegSourceFacts(const QString &path);

// How a JPEG result is written.
struct JpegEncoding
{
    int quality = 80; // 0..99
    // The source the result is made from, when it was a JPEG: its chroma sampling and
    // progressive order are kept.
    std::optional<JpegSourceFacts> source;
    // Marker segments that carry the source's metadata, written after the start of the
    // file.
    std::vector<JpegMarker> markers;
};

// Sets up `info` (with its image size, components and colour space already set) for
// `encoding` and starts compressing: quality, the source's sampling where the
// components match, Huffman tables made for the picture and a progressive order where
// the memory that takes is reasonable, then the marker segments.
void startJpegCompression(jpeg_compress_struct &info, const JpegEncoding &encoding);

} // namespace markwell
