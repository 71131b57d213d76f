#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

namespace markwell {

// How a text stamp is drawn. Invalid colours draw black. Values are brought into the
// ranges of StampEffects where they are used: outlineWidth 1..50, shadowOffset -100..100
// each way, shadowSoftness 0..50.
struct TextStyle
{
    QColor colour;
    bool outline = false;
    QColor outlineColour;
    int outlineWidth = 2; // pixels outside the glyphs
    bool shadow = false;
    QColor shadowColour;
    QPoint shadowOffset{3, 3};
    int shadowSoftness = 3; // pixels the shadow's edge fades over
};

// The text drawn, anti-aliased, on a transparent layer just large enough for its ink
// (with a clear pixel all round): glyphs reaching out of their cells, the outline and
// the shadow with its blur included. Format_RGBA8888, straight alpha.
//
// The glyphs are the outlines of the text (QPainterPath::addText, underline and strike-out
// included), filled in the text colour. The outline is that path stroked with a pen of
// twice outlineWidth, round joins and caps, drawn under the fill, so it shows
// outlineWidth pixels outside the glyphs. The shadow is the shape of both, fill and
// outline, in the shadow colour, blurred (three box blurs, near a Gaussian of
// σ ≈ softness / 3, reaching `softness` pixels beyond the shape) and drawn under
// everything, moved by the offset.
//
// Where the layer goes: its offset() is the position of its top-left pixel relative to
// the top-left of the text's cell (x from the pen's start, y from the baseline less the
// ascent, as QFontMetrics measures on an image). Drawing the layer at
// cellTopLeft + layer.offset() puts the glyphs where QPainter::drawText at that cell would.
//
// Sizes are in pixels: a font with a pixel size is used as it is; one with a point size
// is drawn at 96 pixels per inch (as the engine's stampQFont does); both at most 16384.
// Empty text, text without ink (spaces), no QGuiApplication (no fonts), or a layer
// beyond the limits of EffectImage.h give a null image.
QImage renderTextStamp(const QString &text, const QFont &font, const TextStyle &style);

// The font pixel size (1..16384) at which the text's advance width, measured as on an
// image, is closest to `width` pixels: a proportional guess from the font's own size,
// corrected twice at most, then the best of it and its neighbours. Ties go to the
// smaller size. Empty text (or no fonts) gives the font's own pixel size; a width of 0
// or less gives 1.
int pixelSizeForWidth(const QString &text, const QFont &font, int width);

} // namespace markwell
