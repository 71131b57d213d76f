/*
 * Scales by the pane's side over the image's longer side. For example, a 400×300 image in a
 * 200×200 pane has a scale of 0.5 and gives 200×150.
 */
#include "PreviewSize.h"

#include <cmath>

namespace markwell {

QSize previewSize(QSize image, QSize pane)
{
    const auto follow = [](int paneSide, int imageSide, int otherSide) {
        // An image side of zero or less gives 0 for the other side instead of dividing by it.
        if (imageSide <= 0)
            return 0;
        const long double scale = static_cast<long double>(paneSide) / static_cast<long double>(imageSide);
        return int(std::trunc(scale * static_cast<long double>(otherSide)));
    };
    if (image.width() > image.height())
        return {pane.width(), follow(pane.width(), image.width(), image.height())};
    return {follow(pane.height(), image.height(), image.width()), pane.height()};
}

} // namespace markwell
