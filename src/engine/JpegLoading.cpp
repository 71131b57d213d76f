#include "JpegLoading.h"

#include "ColourConversion.h"
#include "PhotoMetadata.h"

#include "JpegEncoding.h"
#include "JpegErrors.h"
#include "StdioFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace markwell {

namespace {

// The most the decoder may allocate for one file.
constexpr long MaxDecoderMemory = 1L << 30;

// Inverted ink values, as Adobe's programs write them: each colour is its value scaled
// by the inverted black. The way to RGB when the file brings no profile for its inks.
void inksToRgb(const JSAMPLE *inks, ILubyte *rgb, std::size_t pixels)
{
    for (std::size_t x = 0; x < pixels; ++x) {
        const JSAMPLE *ink = inks + x * 4;
        for (std::size_t c = 0; c < 3; ++c)
            rgb[x * 3 + c] = ILubyte((ink[c] * unsigned(ink[3]) + 127) / 255);
    }
}

// Sets its jump point first and creates no C++ object after it. `inkProfile`: the
// file's CMYK profile, empty when it has none.
JpegLoad decode(jpeg_decompress_struct &info, JpegErrorManager &errors, std::FILE *file, const QByteArray &inkProfile)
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
    const std::size_t width = info.output_width;
    // With a profile for its inks, the whole picture's inks are kept and turned into sRGB
    // at once; without one, each row of inks is folded into its RGB row.
    const bool managed = cmyk && !inkProfile.isEmpty();
    const std::size_t inkRows = managed ? info.output_height : 1;
    JSAMPLE *inks = cmyk ? static_cast<JSAMPLE *>((*info.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&info),
                                                                           JPOOL_IMAGE, width * 4 * inkRows))
                         : nullptr;
    while (info.output_scanline < info.output_height) {
        const std::size_t y = info.output_scanline;
        ILubyte *target = data + y * rowBytes;
        JSAMPROW row = !cmyk ? target : managed ? inks + y * width * 4 : inks;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return JpegLoad::Damaged;
        if (cmyk && !managed)
            inksToRgb(row, target, width);
    }
    if (managed) {
        const std::size_t pixels = width * info.output_height;
        // Adobe's inverted values become ink amounts, as the profile counts them.
        if (info.saw_Adobe_marker) {
            for (std::size_t i = 0; i < pixels * 4; ++i)
                inks[i] = JSAMPLE(255 - inks[i]);
        }
        if (!convertToSrgb(inks, PixelLayout::Cmyk8, pixels, inkProfile, data)) {
            if (info.saw_Adobe_marker) {
                for (std::size_t i = 0; i < pixels * 4; ++i)
                    inks[i] = JSAMPLE(255 - inks[i]);
            }
            inksToRgb(inks, data, pixels);
        }
    }
    jpeg_finish_decompress(&info);
    ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    return errors.warned ? JpegLoad::Damaged : JpegLoad::Loaded;
}

} // namespace

JpegLoad loadJpegInto(DevilImage &image, const QString &path)
{
    const StdioFile file = openStdioFile(path, "rb");
    if (!file)
        return JpegLoad::Damaged;
    // Only a profile for CMYK pixels is of use here, so the metadata is read only for a
    // JPEG that is not plain grey or YCbCr; those pixels stay as stored.
    QByteArray inkProfile;
    const std::optional<JpegSourceFacts> facts = readJpegSourceFacts(path);
    if (facts && facts->components == 0) {
        inkProfile = readPhotoMetadata(path, QSize()).iccProfile;
        if (iccColourSpace(inkProfile) != "CMYK")
            inkProfile.clear();
    }
    image.bind();
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrorManager errors;
    useJpegErrorManager(reinterpret_cast<jpeg_common_struct *>(&info), errors);
    const JpegLoad result = decode(info, errors, file.get(), inkProfile);
    jpeg_destroy_decompress(&info);
    return result;
}

} // namespace markwell
