#pragma once

#include "EmbeddedMetadata.h"
#include "JpegEncoding.h"
#include "WebpWriter.h"

namespace markwell {

// What a result carries over from its source besides the stamped pixels: how a JPEG
// result is encoded (its markers carry the metadata), how a WebP result is encoded, and
// the metadata every other format that holds it embeds.
struct ResultExtras
{
    JpegEncoding jpeg;
    WebpEncoding webp;
    EmbeddedMetadata metadata;
};

} // namespace markwell
