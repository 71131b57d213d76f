#pragma once

#include <QIODevice>
#include <QString>

#include <cstdint>

namespace markwell {

// What an image file's header says about it, read before any decoder sees the file.
struct ImageHeader
{
    enum class Status {
        Known,   // a format we know, with the size its header claims
        Unknown, // not a format recognised here; a decoder may still try it
        Damaged, // a known format whose header or structure is broken or cut short
    };
    Status status = Status::Unknown;
    QString format;          // "jpeg", "png", "bmp", "tga", "tiff", "psd", "gif", "webp", "heif" (also HEIC),
                             // "avif", "jxl"; empty when unknown
    std::int64_t width = 0;  // as claimed (also for a damaged file whose header could be read); may be absurd
    std::int64_t height = 0;
    int channels = 0;         // samples per pixel as decoded, 0 when the header does not say
    int bitsPerSample = 0;    // 0 when the header does not say
    QString problem;          // for Damaged: what is wrong, in a few words

    // Bytes a decoder needs for the pixels (width × height × channels × bytes per
    // sample, at least 4 bytes per pixel when the header does not say); saturates
    // instead of overflowing.
    std::int64_t decodedBytes() const;
};

// `suffix` (the file name's extension, lower case) only matters for TGA, which has no
// signature of its own.
// Reads the header of the file open in `file` (positioned anywhere; reads from the
// start) and, where a format's structure can be checked cheaply without decoding
// (a PNG's chunk chain, an uncompressed BMP's or TGA's pixel data length), checks it.
// Never allocates more than a few kilobytes, whatever the file claims.
ImageHeader probeImageHeader(QIODevice &file, const QString &suffix = QString());

} // namespace markwell
