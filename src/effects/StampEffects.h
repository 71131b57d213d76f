#pragma once

#include <QtGlobal>

namespace markwell {

// The edge of the image a stamp's size follows. Stored in configuration files: values
// are append-only.
enum class StampScale : qint32 { Off = 0, Width = 1, Height = 2, ShorterEdge = 3, LongerEdge = 4 };

// What is done to a stamp before it is laid on an image. The defaults leave it as it
// is: its own size, opaque, upright, once, text without outline or shadow. Values a
// configuration file brings from outside their ranges are brought into them where they
// are used.
struct StampEffects
{
    StampScale scaleTo = StampScale::Off;
    qint32 scalePercent = 20; // 1..100 % of the chosen edge
    qint32 opacity = 100;     // 0..100 %, over the stamp's own alpha
    double rotation = 0;      // degrees, clockwise, about the stamp's centre
    bool tiled = false;
    qint32 tileSpacing = 50; // 0..1000 % of the stamp's size between copies
    bool tileStaggered = false;
    bool outline = false;            // text stamps only
    quint32 outlineColor = 0xFFFFFF; // 0x00BBGGRR
    qint32 outlineWidth = 2;         // 1..50 pixels
    bool shadow = false;             // text stamps only
    quint32 shadowColor = 0x000000;  // 0x00BBGGRR
    qint32 shadowOffsetX = 3;        // -100..100 pixels
    qint32 shadowOffsetY = 3;
    qint32 shadowSoftness = 3; // 0..50 pixels of blur

    // Whether the effects are all off: the settings of an outline, a shadow or tiles
    // that are switched off change nothing.
    bool allOff() const;

    friend bool operator==(const StampEffects &, const StampEffects &) = default;
};

} // namespace markwell
