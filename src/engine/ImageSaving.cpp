#include "CheckedFile.h"
#include "DevilFormat.h"
#include "ExifInTiff.h"
#include "ImageOps.h"
#include "JpegWriting.h"
#include "PngWriter.h"
#include "PsdWriter.h"
#include "RasterView.h"
#include "TiffWriter.h"
#include "WebpWriter.h"

#include <IL/ilu.h>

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
// not at all: grey with alpha fails as TGA.
ILenum conversionFor(const QString &suffix)
{
    const ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    const bool alpha = boundImageHasAlpha();
    const bool grey = isGreyFormat(format);
    const ILenum colour = alpha ? IL_RGBA : IL_RGB;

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
// ilSaveF sends every byte of the formats DevIL writes for us (BMP, TGA and the rarer
// ones) through the stream's own write, seek and tell. DevIL ignores most of their
// failures, which is why the stream's error flag is checked before the file counts as
// written.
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

// The formats we write ourselves, with what they carry over from the source.
enum class OwnWriter { None, Jpeg, Png, Tiff, Psd, Webp };

OwnWriter ownWriterFor(const QString &suffix)
{
    if (oneOf(suffix, {"jpg", "jpeg", "jpe"}))
        return OwnWriter::Jpeg;
    if (suffix == QLatin1String("png"))
        return OwnWriter::Png;
    if (oneOf(suffix, {"tif", "tiff"}))
        return OwnWriter::Tiff;
    if (suffix == QLatin1String("psd"))
        return OwnWriter::Psd;
    if (suffix == QLatin1String("webp"))
        return OwnWriter::Webp;
    return OwnWriter::None;
}

// The bound image's pixels as the writers take them, when they can go as they are.
std::optional<RasterView> rasterOfBoundImage()
{
    const ILint type = ilGetInteger(IL_IMAGE_TYPE);
    if (type != IL_UNSIGNED_BYTE && type != IL_UNSIGNED_SHORT)
        return std::nullopt;
    int channels = 0;
    switch (ilGetInteger(IL_IMAGE_FORMAT)) {
    case IL_LUMINANCE:
        channels = 1;
        break;
    case IL_LUMINANCE_ALPHA:
        channels = 2;
        break;
    case IL_RGB:
        channels = 3;
        break;
    case IL_RGBA:
        channels = 4;
        break;
    default:
        return std::nullopt;
    }
    RasterView view;
    view.width = ilGetInteger(IL_IMAGE_WIDTH);
    view.height = ilGetInteger(IL_IMAGE_HEIGHT);
    view.channels = channels;
    view.bitsPerSample = type == IL_UNSIGNED_SHORT ? 16 : 8;
    view.data = ilGetData();
    view.rowBytes = std::size_t(view.width) * std::size_t(channels) * std::size_t(view.bitsPerSample / 8);
    if (view.data == nullptr || ilGetInteger(IL_IMAGE_ORIGIN) != IL_ORIGIN_UPPER_LEFT)
        return std::nullopt;
    return view;
}

// The RGB or grey order, with or without alpha, at 8 or 16 bits, that the bound image
// takes to be handed to a writer.
ILenum writableFormat()
{
    const ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    const bool alpha = boundImageHasAlpha();
    if (isGreyFormat(format))
        return alpha ? IL_LUMINANCE_ALPHA : IL_LUMINANCE;
    return alpha ? IL_RGBA : IL_RGB;
}

bool writeRaster(OwnWriter writer, CheckedFile &checked, const RasterView &view, const ResultExtras &extras,
                 QString *reason)
{
    std::FILE *file = checked.stream();
    const EmbeddedMetadata &metadata = extras.metadata;
    switch (writer) {
    case OwnWriter::Png:
        return writePng(file, view, metadata, reason);
    case OwnWriter::Tiff:
        // The EXIF goes in once the file is whole, as a block of its own the TIFF points to.
        return writeTiff(file, view, metadata, reason) &&
               (metadata.exif.isEmpty() ||
                embedMetadataInTiff(file, metadata, reason,
                                    [&checked](std::FILE *, qint64 size) { return checked.truncate(size); }));
    case OwnWriter::Psd:
        return writePsd(file, view, metadata, reason);
    case OwnWriter::Webp:
        return writeWebp(file, view, metadata, extras.webp, reason);
    default:
        return false;
    }
}

// Brings the bound image's rows to top row first.
bool topRowFirst()
{
    if (ilGetInteger(IL_IMAGE_ORIGIN) != IL_ORIGIN_LOWER_LEFT)
        return true;
    if (!iluFlipImage())
        return false;
    ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    return true;
}

// Writes the bound image with one of our writers; converts a copy first when its
// pixels are not in an order the writers take.
bool writeWithOwnWriter(OwnWriter writer, CheckedFile &file, const ResultExtras &extras, QString *reason)
{
    if (writer == OwnWriter::Jpeg)
        return writeBoundImageAsJpeg(file.stream(), extras.jpeg, reason);
    if (const std::optional<RasterView> view = rasterOfBoundImage())
        return writeRaster(writer, file, *view, extras, reason);

    const ILenum target = writableFormat();
    const ILenum type = ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE ? IL_UNSIGNED_BYTE : IL_UNSIGNED_SHORT;
    const ILuint original = ILuint(ilGetInteger(IL_CUR_IMAGE));
    const ILuint copy = ilCloneCurImage();
    if (copy == 0)
        return false;
    ilBindImage(copy);
    bool written = false;
    if (ilConvertImage(target, type) && topRowFirst()) {
        if (const std::optional<RasterView> view = rasterOfBoundImage())
            written = writeRaster(writer, file, *view, extras, reason);
    }
    ilDeleteImages(1, &copy);
    ilBindImage(original);
    return written;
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
               std::unique_ptr<CheckedFile> *deferredCommit, const ResultExtras *extras)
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
    const OwnWriter writer = ownWriterFor(suffix);
    const ILenum type = suffix.isEmpty() ? ILenum(IL_TYPE_UNKNOWN)
                                         : ilTypeFromExt(devilPath(QStringLiteral("x.") + suffix).constData());
    if (type == IL_TYPE_UNKNOWN && writer == OwnWriter::None)
        return notSaved(cannotWriteFormat());

    auto checked = std::make_unique<CheckedFile>(path, temporary);
    CheckedFile &file = *checked;
    if (!file.open())
        return notSaved(file.errorString());
    QString writerError;
    bool written = false;
    if (writer != OwnWriter::None) {
        ResultExtras plain;
        plain.jpeg.quality = ilGetInteger(IL_JPG_QUALITY);
        plain.webp.quality = plain.jpeg.quality;
        written = writeWithOwnWriter(writer, file, extras != nullptr ? *extras : plain, &writerError);
    } else {
        written = writeWithDevil(file.stream(), type, suffix);
    }
    if (written && type == IL_TGA)
        written = tidyTargaStream(file.stream());
    const ILenum devilError = ilGetError();
    clearDevilErrors();
    if (!written) {
        const QString writeError = file.errorString();
        if (!writeError.isEmpty())
            return notSaved(writeError);
        return notSaved(writer != OwnWriter::None && !writerError.isEmpty() ? writerError : devilFailure(devilError));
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
