#pragma once

#include "StampSettings.h"

#include <QStringList>

namespace markwell {

class TLanguage;

// The names of the effects that change a stamp of this type, in the order the effects
// dialog shows them. Outline and shadow count for text stamps only.
QStringList activeEffectNames(const TLanguage &language, const StampEffects &effects, MarkType markType);

} // namespace markwell
