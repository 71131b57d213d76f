#include "JpegLoading.h"

#include "FileNames.h"
#include "JpegErrors.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace markwell {

namespace {

// The most the decoder may allocate for one file.
constexpr long MaxDecoderMemory = 1L << 30;

// Sets its jump point first and creates no C++ object after it.
JpegLoad decode(jpeg_decompress_struct &info, JpegErrorManager &errors, std::FILE *file)
{
    if (setjmp(errors.jump))
        return JpegLoad::Damaged;
    jpeg_create_decompress(&info);
    // Progressive files keep every coefficient in memory; the header check has already
    // refused absurd sizes, and this stops what slips past it.
    info.mem->max_memory_to_use = MaxDecoderMemory;
    jpeg_stdio_src(&info, file);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return JpegLoad::Damaged;
    if (info.data_precision != 8)
        return JpegLoad::Unsupported;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        info.out_color_space = JCS_CMYK;
    else if (info.jpeg_color_space != JCS_GRAYSCALE)
        info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);

    const int channels = info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    const ILenum format = channels == 1 ? IL_LUMINANCE : IL_RGB;
    if (!ilTexImage(info.output_width, info.output_height, 1, ILubyte(channels), format, IL_UNSIGNED_BYTE, nullptr))
        return JpegLoad::Damaged;
    ILubyte *data = ilGetData();
    if (data == nullptr)
        return JpegLoad::Damaged;
    const std::size_t rowBytes = std::size_t(info.output_width) * std::size_t(channels);
    // CMYK rows arrive four samples a pixel and are folded into the image's RGB row.
    JSAMPLE *cmykRow = cmyk ? static_cast<JSAMPLE *>((*info.mem->alloc_large)(
                                  reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, std::size_t(info.output_width) * 4))
                            : nullptr;
    while (info.output_scanline < info.output_height) {
        ILubyte *target = data + std::size_t(info.output_scanline) * rowBytes;
        JSAMPROW row = cmyk ? cmykRow : target;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return JpegLoad::Damaged;
        if (cmyk) {
            // Inverted ink values, as Adobe's programs write them: each colour is its value
            // scaled by the inverted black.
            for (JDIMENSION x = 0; x < info.output_width; ++x) {
                const JSAMPLE *ink = cmykRow + std::size_t(x) * 4;
                for (int c = 0; c < 3; ++c)
                    target[std::size_t(x) * 3 + std::size_t(c)] = ILubyte((ink[c] * unsigned(ink[3]) + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    return errors.warned ? JpegLoad::Damaged : JpegLoad::Loaded;
}

} // namespace

JpegLoad loadJpegInto(DevilImage &image, const QString &path)
{
    std::FILE *file = std::fopen(encodeFileName(path).constData(), "rb");
    if (file == nullptr)
        return JpegLoad::Damaged;
    image.bind();
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrorManager errors;
    useJpegErrorManager(reinterpret_cast<jpeg_common_struct *>(&info), errors);
    const JpegLoad result = decode(info, errors, file);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return result;
}

} // namespace markwell
