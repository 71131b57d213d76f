/*
 * Encodes a picture that passed checkRaster as WebP in memory and then writes it to the stream.
 * writeWebp builds libwebp's config from the requested encoding. importPicture hands the rows to a
 * WebPPicture, either directly for 8-bit RGB and RGBA or as ARGB words, with 16-bit samples
 * narrowed to 8 bits. WebPEncode collects the bitstream in a memory writer. When there is an RGB
 * ICC profile, EXIF or XMP, writeWithMetadata wraps the bitstream and those chunks in the extended
 * layout through the mux; otherwise the bare bitstream is written. Scope guards free the picture,
 * the memory writer and the mux on every return.
 */
#include "WebpWriter.h"

#include "EncoderThreads.h"
#include "RasterCheck.h"

#include <QScopeGuard>

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace markwell {

namespace {

// Keeps the side limit that callers see equal to the one libwebp enforces.
static_assert(maxWebpSide == WEBP_MAX_DIMENSION);

// The effort of libwebp's own default (method 4, and for lossless quality 75): a
// balance of speed and size, well short of the slow searches of methods 5 and 6.
constexpr int encoderMethod = 4;
constexpr float losslessEffort = 75.0f;

// `index` counts samples, not bytes. A 16-bit sample is scaled to 8 bits with rounding: 65535
// gives 255, 0 gives 0, and 32768 gives (32768·255 + 32767) / 65535 = 128.
std::uint8_t sampleAt(const std::uint8_t *row, int index, int bitsPerSample)
{
    if (bitsPerSample == 8)
        return row[index];
    std::uint16_t wide = 0;
    std::memcpy(&wide, row + std::size_t(index) * 2, sizeof wide);
    return std::uint8_t((unsigned(wide) * 255u + 32767u) / 65535u);
}

// Fills the encoder's ARGB picture from the rows, whatever their layout and depth.
void fillArgb(WebPPicture &target, const RasterView &picture)
{
    const int channels = picture.channels;
    // With one or two channels the grey value fills red, green and blue; alpha is always the last
    // channel when there is one.
    const bool grey = channels <= 2;
    const bool alpha = channels == 2 || channels == 4;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t *row = picture.data + std::size_t(y) * picture.rowBytes;
        std::uint32_t *out = target.argb + std::size_t(y) * std::size_t(target.argb_stride);
        for (int x = 0; x < picture.width; ++x) {
            const int first = x * channels;
            const std::uint32_t red = sampleAt(row, first, picture.bitsPerSample);
            const std::uint32_t green = grey ? red : sampleAt(row, first + 1, picture.bitsPerSample);
            const std::uint32_t blue = grey ? red : sampleAt(row, first + 2, picture.bitsPerSample);
            const std::uint32_t opacity = alpha ? sampleAt(row, first + channels - 1, picture.bitsPerSample) : 255u;
            // Alpha goes in the top byte, then red, green and blue, as libwebp's ARGB words hold
            // them.
            out[x] = (opacity << 24) | (red << 16) | (green << 8) | blue;
        }
    }
}

// Hands the rows to the encoder. 8-bit RGB and RGBA go in as they are, for lossy
// results straight into the encoder's YUV planes; other layouts and depths through ARGB
// filled here.
bool importPicture(WebPPicture &target, const RasterView &picture, bool lossless)
{
    // The import calls take the stride as an int, so rows longer than an int can hold go through
    // the ARGB path instead.
    if (picture.bitsPerSample == 8 && picture.channels >= 3 &&
        picture.rowBytes <= std::size_t(std::numeric_limits<int>::max())) {
        // Lossless encodes from ARGB, so the import fills ARGB; lossy imports convert straight to
        // YUV.
        target.use_argb = lossless ? 1 : 0;
        const int stride = int(picture.rowBytes);
        return picture.channels == 4 ? WebPPictureImportRGBA(&target, picture.data, stride) != 0
                                     : WebPPictureImportRGB(&target, picture.data, stride) != 0;
    }
    target.use_argb = 1;
    // Allocates the ARGB plane for the width and height set by the caller.
    if (!WebPPictureAlloc(&target))
        return false;
    fillArgb(target, picture);
    return true;
}

QString encoderFailure(WebPEncodingError code)
{
    switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return QStringLiteral("There was not enough memory to encode the WebP.");
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return QStringLiteral("The picture's size is outside what WebP holds.");
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        return QStringLiteral("The picture's lossy data is more than a WebP file holds; lossless or a lower quality "
                              "may fit.");
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return QStringLiteral("The WebP would be larger than the 4 GB the format holds.");
    default:
        return QStringLiteral("The WebP encoder failed with error %1.").arg(int(code));
    }
}

QString muxFailure(WebPMuxError code)
{
    return code == WEBP_MUX_MEMORY_ERROR
               ? QStringLiteral("There was not enough memory to put the WebP's metadata in.")
               : QStringLiteral("The WebP's metadata could not be put in (error %1).").arg(int(code));
}

// The colour space an ICC profile's header names.
bool isRgbProfile(const QByteArray &profile)
{
    // Bytes 16 to 19 of an ICC header name the data colour space. Only an RGB profile is embedded,
    // since the encoded picture is RGB, so a grey profile is dropped.
    return profile.size() >= 20 && profile.mid(16, 4) == "RGB ";
}

WebPData webpData(const QByteArray &bytes)
{
    return WebPData{reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

bool writeBytes(std::FILE *file, const std::uint8_t *bytes, std::size_t size, QString *error)
{
    if (std::fwrite(bytes, 1, size, file) != size || std::fflush(file) != 0 || std::ferror(file))
        return failWith(error, QStringLiteral("The file refused the WebP's bytes."));
    return true;
}

// The encoded picture with the metadata around it, in the extended layout the chunks
// need, written to the stream.
bool writeWithMetadata(std::FILE *file, const WebPMemoryWriter &encoded, const EmbeddedMetadata &metadata,
                       QString *error)
{
    WebPMux *mux = WebPMuxNew();
    if (!mux)
        return failWith(error, muxFailure(WEBP_MUX_MEMORY_ERROR));
    const auto deleteMux = qScopeGuard([mux] { WebPMuxDelete(mux); });
    const WebPData image{encoded.mem, encoded.size};
    // The last argument 0 makes the mux refer to the encoded bytes without copying them, so
    // `encoded` must stay alive until assembly is done.
    WebPMuxError status = WebPMuxSetImage(mux, &image, 0);
    // Empty chunks are skipped, so a profile that is not RGB becomes an empty array here and is
    // left out.
    const std::pair<const char *, QByteArray> chunks[] = {
        {"ICCP", isRgbProfile(metadata.iccProfile) ? metadata.iccProfile : QByteArray()},
        {"EXIF", metadata.exif},
        {"XMP ", metadata.xmp},
    };
    for (const auto &[fourcc, bytes] : chunks) {
        // After the first failure the remaining chunks are skipped, and that status is what gets
        // reported.
        if (status != WEBP_MUX_OK || bytes.isEmpty())
            continue;
        const WebPData data = webpData(bytes);
        status = WebPMuxSetChunk(mux, fourcc, &data, 0);
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    // The guard frees the assembled bytes on every path, including a failed assembly.
    const auto clearAssembled = qScopeGuard([&assembled] { WebPDataClear(&assembled); });
    if (status == WEBP_MUX_OK)
        status = WebPMuxAssemble(mux, &assembled);
    if (status != WEBP_MUX_OK)
        return failWith(error, muxFailure(status));
    return writeBytes(file, assembled.bytes, assembled.size, error);
}

} // namespace

bool writeWebp(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata,
               const WebpEncoding &encoding, QString *error)
{
    if (!file)
        return failWith(error, QStringLiteral("There is no file to write the WebP to."));
    if (!checkRaster(picture, error))
        return false;
    // The limit applies to each side on its own, so 16383 × 16383 passes but 16384 × 1 does not.
    if (picture.width > maxWebpSide || picture.height > maxWebpSide)
        return failWith(error, QStringLiteral("The picture is %1 × %2 pixels; WebP holds at most %3 on a side.")
                                   .arg(picture.width)
                                   .arg(picture.height)
                                   .arg(maxWebpSide));

    WebPConfig config;
    if (!WebPConfigInit(&config))
        return failWith(error, QStringLiteral("The WebP encoder could not start."));
    config.lossless = encoding.lossless ? 1 : 0;
    // For lossless, quality sets the effort spent on compression rather than any loss; lossy
    // quality is clamped to 0–100.
    config.quality = encoding.lossless ? losslessEffort : float(std::clamp(encoding.quality, 0, 100));
    config.method = encoderMethod;
    // Lets libwebp analyse the picture on a second thread where one may be had; the bytes
    // are the same.
    config.thread_level = encoderThreads() > 1 ? 1 : 0;
    // Lossless keeps every sample, the colours under clear pixels too.
    config.exact = encoding.lossless ? 1 : 0;
    if (!WebPValidateConfig(&config))
        return failWith(error, QStringLiteral("The WebP encoder refused its settings."));

    WebPPicture target;
    if (!WebPPictureInit(&target))
        return failWith(error, QStringLiteral("The WebP encoder could not start."));
    const auto freeTarget = qScopeGuard([&target] { WebPPictureFree(&target); });
    target.width = picture.width;
    target.height = picture.height;
    // Import fails only when memory cannot be allocated, so it is reported as an out-of-memory
    // error.
    if (!importPicture(target, picture, encoding.lossless))
        return failWith(error, encoderFailure(VP8_ENC_ERROR_OUT_OF_MEMORY));

    WebPMemoryWriter encoded;
    WebPMemoryWriterInit(&encoded);
    const auto clearEncoded = qScopeGuard([&encoded] { WebPMemoryWriterClear(&encoded); });
    // The memory writer gathers the whole bitstream, because the mux needs all of it before
    // anything goes to the file.
    target.writer = WebPMemoryWrite;
    target.custom_ptr = &encoded;
    if (!WebPEncode(&config, &target))
        return failWith(error, encoderFailure(target.error_code));
    // The encoder's copy of the pixels is no longer needed while the file is put together.
    WebPPictureFree(&target);

    // Must match the chunks writeWithMetadata keeps: a profile that is not RGB counts for nothing,
    // so a picture with only such a profile is written as a bare bitstream.
    const bool hasMetadata = isRgbProfile(metadata.iccProfile) || !metadata.exif.isEmpty() || !metadata.xmp.isEmpty();
    if (!hasMetadata)
        return writeBytes(file, encoded.mem, encoded.size, error);
    return writeWithMetadata(file, encoded, metadata, error);
}

} // namespace markwell
