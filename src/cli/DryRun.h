#pragma once

#include "StampSettings.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace markwell {

// What a run would do with each image, as one line each, without reading or writing an
// image: "write", "replace", "skip" or "ask" and the destination, or "missing" and an
// image that is not there. A destination an earlier image of the run would write counts
// as existing. Returns how many images would fail (those that are missing).
int describeRun(const StampSettings &settings, const QStringList &images,
                const std::function<void(const QString &line)> &print);

} // namespace markwell
