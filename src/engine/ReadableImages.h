#pragma once

#include <QString>
#include <QStringList>

namespace markwell {

// The file name suffixes of the image types Markwell reads, lower case and without
// the dot. The file list, the open dialogs and the command line's folder scan all take
// their notion of "an image" from here.
const QStringList &readableImageSuffixes();

// Whether `path` ends in one of readableImageSuffixes(), in any letter case.
bool isReadableImageName(const QString &path);

} // namespace markwell
