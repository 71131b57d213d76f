/*
 * Picks a free hidden name beside a file, with `suffix` as its extension.
 */
#include "TemporaryPath.h"

#include <QDir>

namespace markwell {

QString temporaryPathBeside(const QFileInfo &destination, const QString &suffix)
{
    // For example, photo.tar.gz with "png" gives photo.tar.png before the hidden name is chosen.
    const QString name = destination.completeBaseName() + QLatin1Char('.') + suffix;
    return temporaryPathBeside(destination.absoluteDir().filePath(name));
}

} // namespace markwell
