#pragma once

#include "StampSettings.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace markwell {

// What a run would do with each image, as one line each, without reading or writing an
// image: "write", "replace", "skip" or "ask" and the destination, or "missing" and an
// image that is not there. A destination an earlier image of the run would write counts
// as existing, except that a second image whose result an earlier one would write is
// "clash": it would not be stamped. `destinationAt` gives the result of the image at
// an index. Returns how many images would fail (those that are missing or clash).
int describeRun(const StampSettings &settings, const QStringList &images,
                const std::function<QString(int index)> &destinationAt,
                const std::function<void(const QString &line)> &print);

} // namespace markwell
