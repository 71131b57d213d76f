/*
 * Lists the translated names of the stamp effects that are in use, in the table's order. For
 * example, a rotated, tiled picture stamp yields the EffectsRotation and EffectsTiles texts.
 */
#include "EffectsSummary.h"

#include "TLanguage.h"

namespace markwell {

QStringList activeEffectNames(const TLanguage &language, const StampEffects &effects, MarkType markType)
{
    // Outline and shadow count only for text stamps, even when their flags are set.
    const bool text = markType == MarkType::Text;
    const std::pair<bool, const char *> named[] = {
        {effects.scaleTo != StampScale::Off, "EffectsSize"}, {effects.opacity != 100, "EffectsOpacity"},
        {effects.rotation != 0, "EffectsRotation"},          {effects.tiled, "EffectsTiles"},
        {text && effects.outline, "EffectsOutline"},         {text && effects.shadow, "EffectsShadow"},
    };
    QStringList names;
    for (const auto &[active, key] : named) {
        if (active)
            names.append(language.GetText(QLatin1String(key)));
    }
    return names;
}

} // namespace markwell
