#include "JpegEncoding.h"

#include "JpegErrors.h"
#include "StdioFile.h"

#include <algorithm>
#include <csetjmp>

namespace markwell {

namespace {

// Made-to-measure Huffman tables and progressive order both need every coefficient of
// the picture in memory at once: two bytes each, one coefficient a pixel for each full
// size component. Beyond this the picture is written in one pass with the standard
// tables, so that memory stays a few rows' worth however large the picture is.
constexpr double MaxBufferedCoefficientBytes = 192.0 * 1024 * 1024;

double coefficientBytes(const jpeg_compress_struct &info)
{
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < info.num_components; ++c) {
        maxH = std::max(maxH, info.comp_info[c].h_samp_factor);
        maxV = std::max(maxV, info.comp_info[c].v_samp_factor);
    }
    double share = 0;
    for (int c = 0; c < info.num_components; ++c)
        share += double(info.comp_info[c].h_samp_factor * info.comp_info[c].v_samp_factor) / double(maxH * maxV);
    return double(info.image_width) * double(info.image_height) * share * 2.0;
}

bool carriesExif(const std::vector<JpegMarker> &markers)
{
    return std::any_of(markers.begin(), markers.end(), [](const JpegMarker &marker) {
        return marker.code == JPEG_APP0 + 1 && marker.payload.startsWith(QByteArrayLiteral("Exif\0\0"));
    });
}

} // namespace

std::optional<JpegSourceFacts> readJpegSourceFacts(const QString &path)
{
    const StdioFile file = openStdioFile(path, "rb");
    if (!file)
        return std::nullopt;
    jpeg_decompress_struct info{};
    JpegErrorManager errors;
    useJpegErrorManager(reinterpret_cast<jpeg_common_struct *>(&info), errors);
    std::optional<JpegSourceFacts> facts;
    volatile bool created = false; // read after a jump back from the library
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        created = true;
        jpeg_stdio_src(&info, file.get());
        if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && !errors.warned) {
            JpegSourceFacts read;
            read.size = QSize(int(info.image_width), int(info.image_height));
            read.progressive = info.progressive_mode != 0;
            const bool described =
                info.data_precision == 8 && ((info.jpeg_color_space == JCS_YCbCr && info.num_components == 3) ||
                                             (info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1));
            if (described) {
                read.components = info.num_components;
                for (int c = 0; c < info.num_components; ++c)
                    read.sampling[std::size_t(c)] = {info.comp_info[c].h_samp_factor, info.comp_info[c].v_samp_factor};
            }
            facts = read;
        }
    }
    if (created)
        jpeg_destroy_decompress(&info);
    return facts;
}

void startJpegCompression(jpeg_compress_struct &info, const JpegEncoding &encoding)
{
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(encoding.quality, 0, 99), TRUE);
    const std::optional<JpegSourceFacts> &source = encoding.source;
    if (source && source->components == info.num_components && info.num_components <= 3) {
        for (int c = 0; c < info.num_components; ++c) {
            info.comp_info[c].h_samp_factor = source->sampling[std::size_t(c)].first;
            info.comp_info[c].v_samp_factor = source->sampling[std::size_t(c)].second;
        }
    }
    if (coefficientBytes(info) <= MaxBufferedCoefficientBytes) {
        info.optimize_coding = TRUE;
        if (source && source->progressive)
            jpeg_simple_progression(&info);
    }
    // An Exif segment is meant to come first; a JFIF one before it would say otherwise.
    if (carriesExif(encoding.markers))
        info.write_JFIF_header = FALSE;
    jpeg_start_compress(&info, TRUE);
    for (const JpegMarker &marker : encoding.markers)
        jpeg_write_marker(&info, marker.code, reinterpret_cast<const JOCTET *>(marker.payload.constData()),
                          unsigned(marker.payload.size()));
}

} // namespace markwell
