/*
 * Decodes a JPEG XL file held in memory through libjxl's event loop, writing its first frame into
 * the buffer the sink hands out and gathering the pixels' colour profile and the Exif and XMP
 * boxes into `blocks`. Basic info must arrive first: it fixes the layout and the pixel format that
 * both the colour profile query and the output buffer size depend on. BoxReader shares the decoder
 * with the loop; a box event starts it, a full buffer grows it, and the next box or the end
 * finishes it.
 */
#include "JpegXlReading.h"

#include <jxl/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace markwell {

namespace {

struct DecoderDeleter
{
    void operator()(JxlDecoder *decoder) const { JxlDecoderDestroy(decoder); }
};

// Far above any real metadata box; a larger one is left out.
constexpr std::size_t MaxBoxBytes = std::size_t(64) << 20;
constexpr std::size_t FirstBoxBuffer = 64 * 1024;

// Primaries are checked only for RGB; a grey encoding passes with D65 white and the sRGB transfer
// alone.
bool isPlainSrgb(const JxlColorEncoding &encoding)
{
    return (encoding.color_space == JXL_COLOR_SPACE_RGB || encoding.color_space == JXL_COLOR_SPACE_GRAY) &&
           encoding.white_point == JXL_WHITE_POINT_D65 &&
           (encoding.color_space == JXL_COLOR_SPACE_GRAY || encoding.primaries == JXL_PRIMARIES_SRGB) &&
           encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The profile of the pixels as decoded; empty when they are sRGB.
QByteArray dataProfile(const JxlDecoder *decoder, const JxlPixelFormat &format)
{
    JxlColorEncoding encoding;
    // When the encoded description cannot be had, or is not plain sRGB, the ICC bytes are fetched
    // instead.
    if (JxlDecoderGetColorAsEncodedProfile(decoder, &format, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
            JXL_DEC_SUCCESS &&
        isPlainSrgb(encoding))
        return {};
    std::size_t size = 0;
    // A failed, zero or oversized size yields an empty profile, which reads the same as sRGB.
    if (JxlDecoderGetICCProfileSize(decoder, &format, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS ||
        size == 0 || size > MaxBoxBytes)
        return {};
    QByteArray profile(qsizetype(size), '\0');
    if (JxlDecoderGetColorAsICCProfile(decoder, &format, JXL_COLOR_PROFILE_TARGET_DATA,
                                       reinterpret_cast<std::uint8_t *>(profile.data()), size) != JXL_DEC_SUCCESS)
        return {};
    return profile;
}

// A metadata box being read: it grows while the decoder has more for it.
class BoxReader
{
public:
    explicit BoxReader(JxlDecoder *decoder)
        : m_decoder(decoder)
    {
    }

    // Every kept box starts again at 64 KiB from offset 0; a non-null target marks a box in
    // progress.
    void start(QByteArray *into)
    {
        m_into = into;
        m_bytes = QByteArray(qsizetype(FirstBoxBuffer), '\0');
        m_filled = 0;
        give();
    }

    // The decoder filled the buffer: a larger one takes the rest, up to the cap.
    void grow()
    {
        if (m_into == nullptr)
            return;
        // Releasing returns the unused tail, so what was written is the size minus that tail.
        // Doubling runs 64 KiB, 128 KiB and so on up to 64 MiB; a full 64 MiB buffer would need
        // 128 MiB, so that box is dropped and its target left as it was.
        m_filled = std::size_t(m_bytes.size()) - JxlDecoderReleaseBoxBuffer(m_decoder);
        if (std::size_t(m_bytes.size()) * 2 > MaxBoxBytes) {
            m_into = nullptr; // too large to keep
            return;
        }
        m_bytes.resize(m_bytes.size() * 2);
        give();
    }

    void finish()
    {
        if (m_into == nullptr)
            return;
        // Finish runs on every box and success event, including when no box was started; the null
        // check makes those calls do nothing.
        const std::size_t unused = JxlDecoderReleaseBoxBuffer(m_decoder);
        m_bytes.truncate(qsizetype(std::size_t(m_bytes.size()) - unused));
        *m_into = m_bytes;
        m_into = nullptr;
    }

private:
    void give()
    {
        // Only the unfilled tail is given, so after growing the decoder appends after what it
        // already wrote.
        JxlDecoderSetBoxBuffer(m_decoder, reinterpret_cast<std::uint8_t *>(m_bytes.data()) + m_filled,
                               std::size_t(m_bytes.size()) - m_filled);
    }

    JxlDecoder *m_decoder;
    QByteArray *m_into = nullptr;
    QByteArray m_bytes;
    std::size_t m_filled = 0;
};

} // namespace

DecodeOutcome decodeJpegXl(const QByteArray &file, const PixelSink &sink, SourceBlocks &blocks)
{
    // The unique_ptr destroys the decoder on every return path.
    const std::unique_ptr<JxlDecoder, DecoderDeleter> owner(JxlDecoderCreate(nullptr));
    JxlDecoder *decoder = owner.get();
    if (decoder == nullptr ||
        JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE |
                                               JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
        JxlDecoderSetDecompressBoxes(decoder, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder, reinterpret_cast<const std::uint8_t *>(file.constData()),
                           std::size_t(file.size())) != JXL_DEC_SUCCESS)
        return DecodeOutcome::Damaged;
    // The whole file is present, so a truncated one ends in an error status rather than a request
    // for more input.
    JxlDecoderCloseInput(decoder);

    // A placeholder format; basic info sets the real channel count and sample type.
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    DecodedLayout layout;
    QByteArray exifBox;
    BoxReader box(decoder);
    bool decoded = false;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
        // A new box or the end means the previous box is complete, so it is cut to size before
        // another may start.
        if (status == JXL_DEC_BOX || status == JXL_DEC_SUCCESS)
            box.finish();
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS || info.xsize == 0 || info.ysize == 0 ||
                info.xsize > 0x7FFFFFFF || info.ysize > 0x7FFFFFFF)
                return DecodeOutcome::Damaged;
            // The decoder applies the orientation, so transposing ones swap the sides: 4000 x 3000
            // stored with a rotation gives a 3000-wide, 4000-high layout.
            const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE; // sides swap once applied
            layout.width = int(turned ? info.ysize : info.xsize);
            layout.height = int(turned ? info.xsize : info.ysize);
            // Grey gives 1 or 2 channels, RGB 3 or 4; a 10-bit file is delivered with 16-bit
            // samples.
            layout.channels = int(std::min<std::uint32_t>(info.num_color_channels, 3)) + (info.alpha_bits > 0 ? 1 : 0);
            layout.bitsPerSample = info.bits_per_sample > 8 ? 16 : 8;
            format.num_channels = std::uint32_t(layout.channels);
            format.data_type = layout.bitsPerSample == 16 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            blocks.iccProfile = dataProfile(decoder, format);
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            // An animation asks again for its next frame: the first is the picture.
            if (decoded) {
                blocks.exif = tiffExif(exifBox, true);
                blocks.upright = true;
                return DecodeOutcome::Decoded;
            }
            std::size_t size = 0;
            // The sink's buffer is sized from the layout, so libjxl's own size must match it
            // exactly.
            if (JxlDecoderImageOutBufferSize(decoder, &format, &size) != JXL_DEC_SUCCESS ||
                std::int64_t(size) != layout.bytes())
                return DecodeOutcome::Damaged;
            std::uint8_t *pixels = sink(layout);
            if (pixels == nullptr)
                return DecodeOutcome::Refused;
            if (JxlDecoderSetImageOutBuffer(decoder, &format, pixels, size) != JXL_DEC_SUCCESS)
                return DecodeOutcome::Damaged;
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            decoded = true; // metadata boxes may still follow
            break;
        case JXL_DEC_BOX: {
            JxlBoxType type;
            if (JxlDecoderGetBoxType(decoder, type, JXL_TRUE) != JXL_DEC_SUCCESS)
                break;
            // Only the first Exif and first XML box are read; later ones are skipped because their
            // targets are no longer empty.
            if (std::memcmp(type, "Exif", 4) == 0 && exifBox.isEmpty())
                box.start(&exifBox);
            else if (std::memcmp(type, "xml ", 4) == 0 && blocks.xmp.isEmpty())
                box.start(&blocks.xmp);
            break;
        }
        case JXL_DEC_BOX_NEED_MORE_OUTPUT:
            box.grow();
            break;
        case JXL_DEC_SUCCESS:
            // Reaching the end without a full image means there was no picture.
            if (!decoded)
                return DecodeOutcome::Damaged;
            blocks.exif = tiffExif(exifBox, true);
            blocks.upright = true;
            return DecodeOutcome::Decoded;
        default: // an error, or a file that ends before its picture does
            return DecodeOutcome::Damaged;
        }
    }
}

} // namespace markwell
