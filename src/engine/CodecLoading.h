#pragma once

#include "DecodedPicture.h"
#include "FileWork.h"
#include "ImageCheck.h"

#include <QString>

#include <optional>

namespace markwell {

// Whether files the probe names `format` are read by our own decoders (WebP, HEIF,
// AVIF, JPEG XL) rather than by the image library.
bool readByOwnDecoder(const QString &format);

// Decodes `path`, whose probe named `format`, into the bound image: top row first, 8
// or 16 bits a sample. The real size the decoder finds is held to `limits` before the
// pixels are allocated. `blocks` gets what the file carries besides its pixels. False,
// with `why`, when the file is refused or cannot be decoded.
bool loadWithOwnDecoder(const QString &path, const QString &format, const ImageLimits &limits, SourceBlocks &blocks,
                        std::optional<FileFailure> &why);

} // namespace markwell
