#pragma once

#include "FileWork.h"
#include "ImageHeader.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace markwell {

// How large an image we agree to decode. The image library sizes its buffers in 32
// bits, so no decoded image may come near 2 GiB whatever the pixel limit says.
struct ImageLimits
{
    static constexpr std::int64_t DefaultMaxPixels = 300'000'000;
    static constexpr std::int64_t MaxDecodedBytes = 1'800'000'000;

    std::int64_t maxPixels = DefaultMaxPixels;
};

// What a file's check found: its header, and the reason not to decode it, if any.
struct ImageCheck
{
    ImageHeader header;
    std::optional<FileFailure> refusal;
};

// Opens `path` without blocking, refuses anything but a regular file, reads its header
// and refuses a damaged one or one whose claimed size passes the limits, all before a
// decoder sees it.
ImageCheck checkImageFile(const QString &path, const ImageLimits &limits);

} // namespace markwell
