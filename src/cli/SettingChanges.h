#pragma once

#include "CommandLineOptions.h"
#include "StampSettings.h"

#include <QPointF>
#include <QSize>

#include <optional>

namespace markwell {

// The settings a run starts from, with the command line's changes made to them.
struct ChangedSettings
{
    StampSettings settings;
    // --at, in per cent of the room around the stamp: placed once the position marker's
    // size is known (it depends on fonts and the language).
    std::optional<QPointF> atPercent;
    QString error; // set when a value cannot be used
};

// Makes `changes` to `settings` in order; a later change of a setting wins. Picture,
// language and folder paths are made absolute, so that a saved configuration works from
// anywhere. Language names are looked for in `languageFolder`.
ChangedSettings applySettingChanges(StampSettings settings, const QList<SettingChange> &changes,
                                    const QString &languageFolder);

// Places the relative position marker of `settings` at `percent` of its travel, for a
// marker of `markerSize`.
void placeMarker(StampSettings &settings, QPointF percent, QSize markerSize);

// The settings as lines of "name: value", named after the options that set them. The
// relative position is told in per cent of the marker's travel for `markerSize`.
QString describeSettings(const StampSettings &settings, QSize markerSize);

} // namespace markwell
