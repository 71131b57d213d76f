/*
 * Writes the bound DevIL image to an open file as JPEG. An 8-bit RGB, BGR or grey image stored top
 * row first is fed to libjpeg straight from its own data. Any other image is cloned, converted and
 * flipped as needed, encoded, and the clone deleted, with the caller's image bound again
 * afterwards. encode drives libjpeg one row at a time under its own jump point and turns a library
 * error into false, with the library's message as the reason.
 */
#include "JpegWriting.h"

#include "DevilFormat.h"
#include "JpegErrors.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <csetjmp>

namespace markwell {

namespace {

// The bound image's colour space for libjpeg, when it can be fed as it is.
std::optional<J_COLOR_SPACE> directColourSpace()
{
    // Only 8-bit samples can be fed directly; deeper or floating-point samples take the converted
    // path.
    if (ilGetInteger(IL_IMAGE_TYPE) != IL_UNSIGNED_BYTE)
        return std::nullopt;
    switch (ilGetInteger(IL_IMAGE_FORMAT)) {
    case IL_RGB:
        return JCS_RGB;
    case IL_BGR:
        // libjpeg-turbo's extended colour space takes BGR order as it is, so no converted copy is
        // needed.
        return JCS_EXT_BGR;
    case IL_LUMINANCE:
        return JCS_GRAYSCALE;
    default:
        return std::nullopt;
    }
}

bool encode(std::FILE *file, const JpegEncoding &encoding, J_COLOR_SPACE space, QString *reason)
{
    jpeg_compress_struct info{};
    JpegErrorManager errors;
    useJpegErrorManager(reinterpret_cast<jpeg_common_struct *>(&info), errors);
    // Both are read after a jump back from the library.
    volatile bool created = false;
    volatile bool written = false;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_compress(&info);
        created = true;
        jpeg_stdio_dest(&info, file);
        info.image_width = JDIMENSION(ilGetInteger(IL_IMAGE_WIDTH));
        info.image_height = JDIMENSION(ilGetInteger(IL_IMAGE_HEIGHT));
        // The component count must match the colour space: 1 for grey and 3 for RGB or BGR.
        info.input_components = space == JCS_GRAYSCALE ? 1 : 3;
        info.in_color_space = space;
        startJpegCompression(info, encoding);
        JSAMPLE *data = ilGetData();
        const std::size_t rowBytes = std::size_t(info.image_width) * std::size_t(info.input_components);
        while (info.next_scanline < info.image_height) {
            // Rows are addressed from next_scanline, which each write advances, so data must
            // already be top row first.
            JSAMPROW row = data + std::size_t(info.next_scanline) * rowBytes;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        written = true;
    } else if (reason != nullptr) {
        char text[JMSG_LENGTH_MAX];
        errors.base.format_message(reinterpret_cast<j_common_ptr>(&info), text);
        *reason = QString::fromLocal8Bit(text);
    }
    if (created)
        jpeg_destroy_compress(&info);
    return written;
}

} // namespace

bool writeBoundImageAsJpeg(std::FILE *file, const JpegEncoding &encoding, QString *reason)
{
    if (ilGetData() == nullptr)
        return false;
    const bool topRowFirst = ilGetInteger(IL_IMAGE_ORIGIN) != IL_ORIGIN_LOWER_LEFT;
    if (const std::optional<J_COLOR_SPACE> space = directColourSpace(); space && topRowFirst)
        return encode(file, encoding, *space, reason);

    // JPEG holds no transparency, no palette and no deeper samples; its rows go top row
    // first.
    const ILenum target = isGreyFormat(ilGetInteger(IL_IMAGE_FORMAT)) ? IL_LUMINANCE : IL_RGB;
    // The caller's binding is remembered so that it can be restored after the clone is used.
    const ILuint original = ILuint(ilGetInteger(IL_CUR_IMAGE));
    const ILuint copy = ilCloneCurImage();
    if (copy == 0)
        return false;
    ilBindImage(copy);
    bool written = ilConvertImage(target, IL_UNSIGNED_BYTE);
    // Flipping happens only after a successful conversion, and the copy's origin is then
    // registered as top row first.
    if (written && !topRowFirst) {
        written = iluFlipImage();
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    }
    written = written && encode(file, encoding, target == IL_LUMINANCE ? JCS_GRAYSCALE : JCS_RGB, reason);
    // The clone is deleted whether or not the write succeeded.
    ilDeleteImages(1, &copy);
    ilBindImage(original);
    return written;
}

} // namespace markwell
