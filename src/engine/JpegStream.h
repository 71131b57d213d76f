#pragma once

#include "ImageOps.h"
#include "JpegEncoding.h"
#include "StampLayout.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace markwell {

class CheckedFile;

// The fast way from a JPEG to a stamped JPEG: the picture is decoded, stamped and
// encoded a few rows at a time, so only those rows are ever in memory and only the rows
// under the stamp are touched, with decoding and encoding on two threads. It takes
// 8-bit YCbCr and grey JPEGs; everything else goes the general way through DevIL.
class JpegStream
{
public:
    enum class Outcome { Saved, NotLoaded, NotSaved };

    // Whether a result with this name is a JPEG.
    static bool writesJpeg(const QString &destination);

    // The picture's size when the file is a JPEG this way can take, read from its header.
    static std::optional<QSize> probe(const QString &source);

    // Stamps `source` with the copies of `layout` and writes it to `destination` as
    // `encoding` says, through a temporary file (`temporary`, or a fresh
    // hidden name when empty) that replaces the destination only once every byte of it
    // is on disk, as saveImage does. A damaged source is not loaded; when the result is
    // not saved, `reason` says why.
    // With `deferredCommit`, a result written whole is handed over there instead of being
    // moved into place, for the caller to commit.
    static Outcome stampAndSave(const QString &source, const StampLayout &layout, const JpegEncoding &encoding,
                                const QString &destination, QString *reason = nullptr, const QString &temporary = {},
                                std::unique_ptr<CheckedFile> *deferredCommit = nullptr);
};

} // namespace markwell
