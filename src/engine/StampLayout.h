#pragma once

#include "ImageOps.h"

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

namespace markwell {

// Copies of one stamp picture laid on an image, at their top-left corners in the
// image's stored pixels: one copy, or the tiles of a pattern. The picture must outlive
// the layout.
class StampLayout
{
public:
    StampLayout(const StampPicture &stamp, QPoint position);
    StampLayout(const StampPicture &stamp, std::vector<QPoint> positions);

    const StampPicture &stamp() const { return *m_stamp; }
    const std::vector<QPoint> &positions() const { return m_positions; }
    // Everything the copies cover, reaching past the image where they do.
    QRect bounds() const;

    // Blends into image row `y` the part of every copy that crosses it: `pixels` holds
    // `width` pixels of the row in the DevIL format `format`, the first of them at image
    // column `firstColumn`. False for a format blendStampRow does not take.
    bool blendRow(std::uint8_t *pixels, int firstColumn, int width, int format, int y) const;
    // Lays every copy on the bound image.
    bool overlay(DevilImage &image) const;

private:
    const StampPicture *m_stamp;
    std::vector<QPoint> m_positions; // by row, so that a row finds its copies quickly
};

} // namespace markwell
