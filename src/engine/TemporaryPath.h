#pragma once

#include "CheckedFile.h"

#include <QFileInfo>
#include <QString>

namespace markwell {

// temporaryPathBeside(const QString &) lives with CheckedFile, which writes results
// through such a name. This form takes the extension to give the name separately.
QString temporaryPathBeside(const QFileInfo &destination, const QString &suffix);

} // namespace markwell
