#pragma once

#include "RasterView.h"

#include <QString>

#include <cstddef>

namespace markwell {

// The bytes of one row without padding: width × channels × bytes per sample.
std::size_t packedRowBytes(const RasterView &picture);

// Whether a picture can be written as it claims to be: a known layout, a size that
// does not overflow, and rows that hold all their samples. Gives the reason when not.
bool checkRaster(const RasterView &picture, QString *error);

// Stores the reason of a failed write when the caller asked for it, and reports the failure.
inline bool failWith(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace markwell
