#pragma once

#include "PreviewSize.h"
#include "StampSettings.h"

#include <QRect>
#include <QSize>
#include <QString>

namespace markwell {

// Everything one preview render needs, captured on the window's thread in one step so
// the render never reads a control.
struct PreviewRequest
{
    QString itemPath; // empty: no current item
    StampSettings settings;
    QRect marker; // the position marker's place and size in its box
    QRect box;    // the box the marker moves in
    QSize paneSize;
    QString stampCoordsIntegersText; // the language's message for non-integer offsets
};



} // namespace markwell
