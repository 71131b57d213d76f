#pragma once

#include "EmbeddedMetadata.h"

#include <QString>

#include <cstdio>
#include <functional>

namespace markwell {

// Adds the EXIF of `metadata` to the finished TIFF in `file` (open for reading and
// writing, positioned anywhere), with exiv2: the Exif and GPS IFDs, maker notes, and the
// IFD0 tags that came from the source (Make, Model, DateTime, Artist, Copyright...). The
// file's own tags always win: its structure (size, samples, strips, compression...), and
// whatever else it has already (Orientation, ICC profile, XMP, IPTC, resolution) are kept
// as they are; of the source's IFD0 only the tags the file lacks are added, never a
// structure tag, never a thumbnail. The pixels are not decoded nor touched: exiv2 copies the
// strips or tiles as they are, and that they read back byte for byte the same is checked
// before anything is written back.
// The whole file is read into memory (and exiv2 makes one more copy of it), then written
// back from offset 0 and the file truncated to its new length; the stream is left at its end.
// Returns true when the file is whole: with the EXIF added, or untouched when `metadata` has
// no EXIF or one that cannot be read (then `error`, when given, says so). Returns false with
// the reason when the EXIF could not be added. The file is then untouched when the failure
// came before the rewrite (it cannot be read back, it is not a TIFF exiv2 0.27 can write -
// a BigTIFF, or one over 2 GB -, exiv2 failed or changed what it must not), and cut to
// nothing when the rewrite itself failed half way, so that no one takes it for whole.
// `truncate` cuts the file to a length; by default through the stream's descriptor, which
// a stream of its own kind may not have.
using FileTruncation = std::function<bool(std::FILE *file, qint64 size)>;
bool embedMetadataInTiff(std::FILE *file, const EmbeddedMetadata &metadata, QString *error,
                         const FileTruncation &truncate = {});

} // namespace markwell
