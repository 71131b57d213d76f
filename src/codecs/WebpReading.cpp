/*
 * Decodes a whole WebP held in memory. A demuxer first checks the container and copies out the
 * EXIF, XMP and ICC chunks that its format flags announce into the caller's blocks. An animation
 * then goes to the animation decoder, which composes its first frame on the canvas; a still
 * picture is decoded by libwebp straight into the buffer the sink hands back. The sink is asked
 * for its buffer only once the size and channels are known, and a null buffer ends the decode as
 * Refused.
 */
#include "WebpReading.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

namespace markwell {

namespace {

struct DemuxDeleter
{
    void operator()(WebPDemuxer *demuxer) const { WebPDemuxDelete(demuxer); }
};
struct AnimationDeleter
{
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Returns a copy of the first chunk with this fourcc (libwebp counts chunks from 1), or an empty
// array when there is none. The copy is made before the iterator is released because the
// iterator's bytes belong to the demuxer.
QByteArray chunk(WebPDemuxer *demuxer, const char *fourcc)
{
    WebPChunkIterator iterator;
    if (!WebPDemuxGetChunk(demuxer, fourcc, 1, &iterator))
        return {};
    QByteArray bytes(reinterpret_cast<const char *>(iterator.chunk.bytes), qsizetype(iterator.chunk.size));
    WebPDemuxReleaseChunkIterator(&iterator);
    return bytes;
}

// The first frame of an animation, composed on its canvas as a viewer shows it.
DecodeOutcome decodeFirstFrame(const WebPData &data, const PixelSink &sink)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return DecodeOutcome::Damaged;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, AnimationDeleter> decoder(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
        return DecodeOutcome::Damaged;
    // The composed canvas is always RGBA at 8 bits because the decoder was set to MODE_RGBA,
    // whatever the frames themselves hold.
    const DecodedLayout layout{int(info.canvas_width), int(info.canvas_height), 4, 8};
    std::uint8_t *frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp))
        return DecodeOutcome::Damaged;
    std::uint8_t *pixels = sink(layout);
    if (pixels == nullptr)
        return DecodeOutcome::Refused;
    // The frame buffer belongs to the decoder and is freed with it when this function returns, so
    // it is copied out first.
    std::memcpy(pixels, frame, std::size_t(layout.bytes()));
    return DecodeOutcome::Decoded;
}

} // namespace

DecodeOutcome decodeWebp(const QByteArray &file, const PixelSink &sink, SourceBlocks &blocks)
{
    // Points into the caller's array without copying, so `file` must outlive every use of `data`
    // below.
    const WebPData data{reinterpret_cast<const std::uint8_t *>(file.constData()), std::size_t(file.size())};
    // The demuxer takes only a whole file: a cut one is damaged.
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&data));
    if (!demuxer)
        return DecodeOutcome::Damaged;
    const std::uint32_t flags = WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS);
    if ((flags & EXIF_FLAG) != 0)
        blocks.exif = tiffExif(chunk(demuxer.get(), "EXIF"), false);
    if ((flags & XMP_FLAG) != 0)
        blocks.xmp = chunk(demuxer.get(), "XMP ");
    if ((flags & ICCP_FLAG) != 0)
        blocks.iccProfile = chunk(demuxer.get(), "ICCP");
    if ((flags & ANIMATION_FLAG) != 0)
        return decodeFirstFrame(data, sink);

    WebPDecoderConfig config;
    // WebPGetFeatures reads only the bitstream's header: width, height and whether it has alpha.
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data.bytes, data.size, &config.input) != VP8_STATUS_OK)
        return DecodeOutcome::Damaged;
    const bool alpha = config.input.has_alpha != 0;
    const DecodedLayout layout{config.input.width, config.input.height, alpha ? 4 : 3, 8};
    std::uint8_t *pixels = sink(layout);
    if (pixels == nullptr)
        return DecodeOutcome::Refused;
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    // Packed rows: 3 or 4 bytes per pixel with no padding, so a 100-pixel RGB row has a stride of
    // 300.
    config.output.u.RGBA.stride = layout.width * layout.channels;
    config.output.u.RGBA.size = std::size_t(layout.bytes());
    const VP8StatusCode status = WebPDecode(data.bytes, data.size, &config);
    // The buffer is external memory, so this leaves the sink's pixels alone and frees only what
    // the decoder kept for itself.
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK ? DecodeOutcome::Decoded : DecodeOutcome::Damaged;
}

} // namespace markwell
