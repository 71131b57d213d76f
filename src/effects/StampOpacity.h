#pragma once

#include <QImage>

namespace markwell {

// Multiplies every pixel's alpha by percent / 100 (percent clamped to 0..100), rounded
// to the nearest (halves up); colours stay. 100 leaves the image untouched, byte for
// byte (not even detached). An image in another format than Format_RGBA8888 is
// converted to it first (straight alpha); a null image, or one beyond the limits of
// EffectImage.h, is left as it is.
void applyOpacity(QImage &stamp, int percent);

} // namespace markwell
