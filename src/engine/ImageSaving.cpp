#include "CheckedFile.h"
#include "DevilFormat.h"
#include "ImageOps.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace markwell {

namespace {

bool oneOf(const QString &suffix, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *name) { return suffix == QLatin1String(name); });
}

bool isByteFormat(ILint format, std::initializer_list<ILint> formats)
{
    return ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE &&
           std::find(formats.begin(), formats.end(), format) != formats.end();
}

// The format the bound image has to be converted to before DevIL writes it under
// `suffix`, or 0 when it can go as it is. DevIL writes some combinations wrongly or
// not at all: grey with alpha fails as TGA and PSD, floating point fails as PNG and
// comes out wrong as TIFF, and its own reader can't read back the grey TIFFs and
// palette PSDs it writes. JPEG holds no alpha and no palette anyway.
ILenum conversionFor(const QString &suffix)
{
    const ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    const ILint type = ilGetInteger(IL_IMAGE_TYPE);
    const bool alpha = boundImageHasAlpha();
    const bool grey = isGreyFormat(format);
    const ILenum colour = alpha ? IL_RGBA : IL_RGB;

    if (oneOf(suffix, {"jpg", "jpeg", "jpe"})) {
        if (isByteFormat(format, {IL_RGB, IL_BGR, IL_LUMINANCE}))
            return 0;
        return grey ? IL_LUMINANCE : IL_RGB; // JPEG has no transparency
    }
    if (suffix == QLatin1String("png")) {
        const bool knownFormat = format == IL_RGB || format == IL_RGBA || format == IL_BGR || format == IL_BGRA ||
                                 grey || format == IL_COLOUR_INDEX;
        if (knownFormat && (type == IL_UNSIGNED_BYTE || type == IL_UNSIGNED_SHORT))
            return 0;
        return grey ? ILenum(format) : colour;
    }
    if (suffix == QLatin1String("bmp")) {
        if (isByteFormat(format, {IL_RGB, IL_RGBA, IL_BGR, IL_BGRA, IL_LUMINANCE, IL_LUMINANCE_ALPHA, IL_COLOUR_INDEX}))
            return 0;
        return grey ? ILenum(format) : colour;
    }
    if (oneOf(suffix, {"tga", "vda", "icb", "vst"})) {
        if (isByteFormat(format, {IL_RGB, IL_RGBA, IL_BGR, IL_BGRA, IL_LUMINANCE}))
            return 0;
        return format == IL_LUMINANCE ? IL_LUMINANCE : colour;
    }
    if (oneOf(suffix, {"tif", "tiff"})) {
        if (isByteFormat(format, {IL_RGB, IL_RGBA, IL_BGR, IL_BGRA, IL_COLOUR_INDEX}))
            return 0;
        return colour;
    }
    if (suffix == QLatin1String("psd")) {
        if (isByteFormat(format, {IL_RGB, IL_RGBA, IL_BGR, IL_BGRA}))
            return 0;
        return colour;
    }
    return 0;
}

quint16 littleEndian16(const char *bytes)
{
    return quint16(uchar(bytes[0]) | (uchar(bytes[1]) << 8));
}

// Rewrites the header and row order of a TGA file DevIL has just written.
// DevIL writes TGA files bottom row first, as the format's default. Readers that keep
// the rows in file order show such a file upside down, so the rows are turned to top
// row first and the header says so; readers that follow the header see the same
// picture either way. Run-length data keeps its order.
// DevIL also leaves the screen offsets of the picture uninitialised (memory checkers
// see stray bytes written there); a single picture sits at 0,0.
bool tidyTargaBytes(QByteArray &bytes)
{
    constexpr qsizetype HeaderSize = 18;
    if (bytes.size() < HeaderSize)
        return false;
    std::fill(bytes.begin() + 8, bytes.begin() + 12, '\0');

    const int idLength = uchar(bytes[0]);
    const bool hasColourMap = bytes[1] != 0;
    const int imageType = uchar(bytes[2]);
    const int colourMapLength = littleEndian16(bytes.constData() + 5);
    const int colourMapEntryBits = uchar(bytes[7]);
    const qsizetype width = littleEndian16(bytes.constData() + 12);
    const qsizetype height = littleEndian16(bytes.constData() + 14);
    const int pixelBits = uchar(bytes[16]);
    const int descriptor = uchar(bytes[17]);
    constexpr int TopRowFirst = 0x20;
    const bool uncompressed = imageType >= 1 && imageType <= 3;
    if ((descriptor & TopRowFirst) == 0 && uncompressed) {
        const qsizetype dataStart =
            HeaderSize + idLength + (hasColourMap ? qsizetype(colourMapLength) * ((colourMapEntryBits + 7) / 8) : 0);
        const qsizetype rowBytes = width * ((pixelBits + 7) / 8);
        if (dataStart + rowBytes * height > bytes.size())
            return false;
        char *rows = bytes.data() + dataStart;
        for (qsizetype top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(rows + top * rowBytes, rows + (top + 1) * rowBytes, rows + bottom * rowBytes);
        bytes[17] = char(descriptor | TopRowFirst);
    }
    return true;
}

// Tidies the TGA file DevIL has just written to `file`, in place on the open stream:
// the file is not opened again by name, so what is tidied is what will be committed.
// A failed read or write sets the stream's error flag, which the commit checks.
bool tidyTargaStream(std::FILE *file)
{
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(file);
    if (size < 0)
        return false;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // fseek, not rewind: rewind would clear the error flag.
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(bytes.data(), 1, bytes.size(), file) != size_t(size))
        return false;
    if (!tidyTargaBytes(bytes))
        return false;
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(bytes.constData(), 1, bytes.size(), file) == size_t(size);
}

// Writes the bound image to `file` as `type`; converts a copy first when DevIL can't
// write the image's own format under that extension.
// ilSaveF sends every byte of every format we write through the stream's own write,
// seek and tell: BMP, PSD and TGA directly, PNG through libpng's write callback, JPEG
// through a libjpeg destination and TIFF through libtiff's client procedures, all
// writing with DevIL's file functions. DevIL ignores most of their failures, which is
// why the stream's error flag is checked before the file counts as written.
bool writeWithDevil(std::FILE *file, ILenum type, const QString &suffix)
{
    const ILenum target = conversionFor(suffix);
    if (target == 0)
        return ilSaveF(type, file) != 0;

    const ILuint original = ILuint(ilGetInteger(IL_CUR_IMAGE));
    const ILuint copy = ilCloneCurImage();
    if (copy == 0)
        return false;
    ilBindImage(copy);
    const bool saved = ilConvertImage(target, IL_UNSIGNED_BYTE) && ilSaveF(type, file) != 0;
    ilDeleteImages(1, &copy);
    ilBindImage(original);
    return saved;
}

QString cannotWriteFormat()
{
    return QStringLiteral("cannot write this format");
}

// Why DevIL gave up on a save when no write to the file failed.
QString devilFailure(ILenum error)
{
    switch (error) {
    case IL_INVALID_ENUM:
    case IL_FORMAT_NOT_SUPPORTED:
        return cannotWriteFormat();
    case IL_OUT_OF_MEMORY:
        return QString::fromLocal8Bit(std::strerror(ENOMEM));
    default:
        return QStringLiteral("the image library could not encode the picture");
    }
}

} // namespace

bool saveImage(DevilImage &image, const QString &path, QString *reason, const QString &temporary,
               std::unique_ptr<CheckedFile> *deferredCommit)
{
    const auto notSaved = [reason](const QString &why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    image.bind();
    clearDevilErrors();
    if (ilGetData() == nullptr)
        return notSaved(QStringLiteral("no picture to write"));
    const QString suffix = QFileInfo(path).suffix().toLower();
    const ILenum type = suffix.isEmpty() ? ILenum(IL_TYPE_UNKNOWN)
                                         : ilTypeFromExt(devilPath(QStringLiteral("x.") + suffix).constData());
    if (type == IL_TYPE_UNKNOWN)
        return notSaved(cannotWriteFormat());

    auto checked = std::make_unique<CheckedFile>(path, temporary);
    CheckedFile &file = *checked;
    if (!file.open())
        return notSaved(file.errorString());
    bool written = writeWithDevil(file.stream(), type, suffix);
    if (written && type == IL_TGA)
        written = tidyTargaStream(file.stream());
    const ILenum devilError = ilGetError();
    clearDevilErrors();
    if (!written) {
        const QString writeError = file.errorString();
        return notSaved(writeError.isEmpty() ? devilFailure(devilError) : writeError);
    }
    if (deferredCommit != nullptr) {
        *deferredCommit = std::move(checked);
        return true;
    }
    if (!file.commit())
        return notSaved(file.errorString());
    return true;
}

} // namespace markwell
