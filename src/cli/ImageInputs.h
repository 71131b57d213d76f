#pragma once

#include <QString>
#include <QStringList>

namespace markwell {

// The images a command line names.
struct ImageInputs
{
    QStringList images;    // in the order given; a folder's files in name order
    QStringList notImages; // files in a named folder that are not of an image type we read
    QString error;         // set when a list of names cannot be read
};

// Gathers the images: each argument as it is, except that a folder stands for the
// visible files directly inside it; then the names in `filesFrom` ("-" for standard
// input), one a line, or separated by NUL bytes when `nulSeparated`. Names are kept byte
// for byte.
ImageInputs gatherImages(const QStringList &arguments, const QString &filesFrom, bool nulSeparated);

} // namespace markwell
