#pragma once

#include "StampSettings.h"

#include <QString>

#include <optional>

namespace markwell {

inline const QString OutputPrefix = QStringLiteral("stamped_");

// Where a run writes the stamped copy of `sourcePath`: "stamped_" + the source's file
// name, next to the source or in the custom folder exactly as typed, with the output
// format's extension in place of the source's (appended when the name has none).
// With OutputFormat::Original, a source of a type we read but cannot write gets the
// format convertedOutputFormat() names.
QString outputPath(const QString &sourcePath, DestMode destMode, const QString &customFolder,
                   OutputFormat outputFormat);

// The format the result of `sourcePath` is written in instead of the source's own type:
// with OutputFormat::Original, a lossless PNG for a GIF and a JPEG for a HEIC, HEIF, AVIF
// or JPEG XL source (told by the file name's extension, in any letter case). Nothing when
// the result keeps the source's type or `outputFormat` names a format.
std::optional<OutputFormat> convertedOutputFormat(const QString &sourcePath, OutputFormat outputFormat);

} // namespace markwell
