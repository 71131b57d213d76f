#pragma once

#include <QByteArray>

#include <vector>

namespace markwell {

// What a result file carries besides its pixels, taken from its source: every part is
// ready to be written as it stands, and an empty part is left out.
struct EmbeddedMetadata
{
    // EXIF orientation 1..8 of the stored pixels; 0 when no orientation is to be written.
    int orientation = 0;
    QByteArray iccProfile; // a whole ICC profile
    QByteArray exif;       // TIFF-structured EXIF, what follows "Exif\0\0" in a JPEG
    QByteArray iptc;       // IPTC-IIM records
    QByteArray xmp;        // an XMP packet, UTF-8

    bool isEmpty() const
    {
        return orientation == 0 && iccProfile.isEmpty() && exif.isEmpty() && iptc.isEmpty() && xmp.isEmpty();
    }
};

// One JPEG marker segment: its code (0xE1 for APP1 and so on) and its payload, without
// the marker and length bytes.
struct JpegMarker
{
    int code = 0;
    QByteArray payload;
};

} // namespace markwell
