#pragma once

#include <QString>
#include <QStringList>

namespace markwell {

// The images a command line names.
struct ImageInputs
{
    QStringList images;    // in the order given; a folder's files in name order
    // For each image, the folder it lies in below the folder that was named (with a
    // trailing "/"; empty for an image named itself or directly inside that folder).
    QStringList subfolders;
    QStringList notImages; // files in a named folder that are not of an image type we read
    QString error;         // set when a list of names cannot be read
};

struct InputOptions
{
    QString filesFrom;         // a file of names, "-" for standard input; empty: none
    bool nulSeparated = false; // the names in filesFrom end with NUL bytes, not lines
    bool recursive = false;    // folders stand for their subfolders' images too
    QString outputFolder;      // never searched for images (it holds earlier results)
};

// Gathers the images: each argument as it is, except that a folder stands for the
// visible files directly inside it, and with `recursive` for those of its visible
// subfolders too (folders reached through links are not entered); then the names in
// `filesFrom`, one a line or separated by NUL bytes. Names are kept byte for byte.
ImageInputs gatherImages(const QStringList &arguments, const InputOptions &options);

} // namespace markwell
