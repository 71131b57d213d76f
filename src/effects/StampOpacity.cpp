/*
 * Scales a stamp's alpha channel by an opacity percentage, in place.
 */
#include "StampOpacity.h"

#include "EffectImage.h"

#include <algorithm>

namespace markwell {

void applyOpacity(QImage &stamp, int percent)
{
    const int share = std::clamp(percent, 0, 100);
    if (share == 100 || stamp.isNull())
        return;
    QImage converted = straightRgba(stamp);
    if (converted.isNull())
        return;
    // From here on the stamp is in straight RGBA8888, even though only alpha changes.
    stamp = std::move(converted);
    const int width = stamp.width();
    for (int y = 0; y < stamp.height(); ++y) {
        uchar *row = stamp.scanLine(y);
        for (int x = 0; x < width; ++x) {
            uchar &alpha = row[std::size_t(x) * 4 + 3];
            // Rounds to the nearest value: alpha 255 at 30 % gives (7650 + 50) / 100 = 77.
            alpha = uchar((int(alpha) * share + 50) / 100);
        }
    }
}

} // namespace markwell
