#pragma once

#include "JpegEncoding.h"

#include <QString>

#include <cstdio>

namespace markwell {

// Writes the bound DevIL image to `file` as a JPEG made as `encoding` says: the same
// encoder, settings and bytes as the streamed way from a JPEG source. Pictures with
// alpha, a palette or deeper samples are written from an 8-bit grey or RGB copy.
bool writeBoundImageAsJpeg(std::FILE *file, const JpegEncoding &encoding, QString *reason);

} // namespace markwell
