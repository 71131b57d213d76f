#pragma once

// What the readers and writers of this library share about exiv2. Not a public header.

#include <QString>

#include <string>

namespace Exiv2 {
class ExifData;
}

namespace markwell::exiv {

// Readies exiv2 once for the whole process: the XMP toolkit (its set-up is not safe to
// run from two threads at once; namespace registrations are serialised with a lock from
// then on), and a log handler that keeps exiv2's warnings off
// stderr and hands them to the LogCapture of the thread, if any.
void initialise();

// While it lives, exiv2's warnings and errors on this thread go into `text` (one line
// each, the first few only).
class LogCapture
{
public:
    explicit LogCapture(QString *text);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

private:
    QString *previous_;
};

// The file name as exiv2's FileIo wants it.
std::string nativePath(const QString &path);

// True for the IFD0 tags (Exif.Image.*) that describe a file's own pixels and layout
// (size, samples, strips, tiles, compression, sub-IFDs, palette...) or that hold parts
// carried on their own (ICC profile, XMP, IPTC, Photoshop resources): a result file has
// its own, so these are never carried over from a source.
bool isStructureTag(unsigned tag);

// True for the groups of an EXIF that a result keeps: IFD0, the Exif, GPS and
// interoperability IFDs, and maker notes. Not kept: the thumbnail IFD, other pages and
// sub-images of a TIFF.
bool isKeptGroup(const std::string &group);

// Removes from `exif` what a result must not carry over (see the two above).
void removeSourceStructure(Exiv2::ExifData &exif);

// A short text for the exception being handled (call in a catch block only).
QString currentExceptionText();

} // namespace markwell::exiv
