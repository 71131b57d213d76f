/*
 * Tells whether a stamp's effects would leave it unchanged.
 */
#include "StampEffects.h"

namespace markwell {

bool StampEffects::allOff() const
{
    return scaleTo == StampScale::Off && opacity == 100 && rotation == 0 && !tiled && !outline && !shadow;
}

} // namespace markwell
