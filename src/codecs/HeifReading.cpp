/*
 * Decodes the primary image of a HEIF or AVIF file held in memory with libheif and gathers its
 * EXIF, XMP and ICC profile. Each libheif object is held by a unique_ptr with its own deleter, so
 * every early return frees what was made. The layout comes from the image handle and is offered to
 * the caller's sink before the costly decode; only once the sink gives a buffer is the image
 * decoded to interleaved RGB or RGBA, checked against that layout and copied in, with samples of 9
 * to 15 bits stretched to the whole 16-bit range.
 */
#include "HeifReading.h"

#include <libheif/heif.h>

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace markwell {

namespace {

// These deleters hand each libheif object back to its own release function when its unique_ptr
// goes out of scope.
struct ContextDeleter
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsDeleter
{
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

bool failed(const heif_error &error)
{
    return error.code != heif_error_Ok;
}

// The first metadata block of `type` ("Exif", "mime") whose content type is
// `contentType` (ignored when empty).
QByteArray metadataBlock(const heif_image_handle *handle, const char *type, const char *contentType)
{
    // Counted first, then listed; the listed count bounds the loop. Only the first block whose
    // content type matches is read, and a failed read gives an empty block rather than trying the
    // next.
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        // A null content type accepts any block of the type, as for EXIF.
        if (contentType != nullptr &&
            std::strcmp(heif_image_handle_get_metadata_content_type(handle, ids[std::size_t(i)]), contentType) != 0)
            continue;
        const std::size_t size = heif_image_handle_get_metadata_size(handle, ids[std::size_t(i)]);
        QByteArray bytes(qsizetype(size), '\0');
        if (failed(heif_image_handle_get_metadata(handle, ids[std::size_t(i)], bytes.data())))
            return {};
        return bytes;
    }
    return {};
}

QByteArray iccProfile(const heif_image_handle *handle)
{
    // Only an embedded profile (prof or rICC) is returned; any other colour description gives
    // none.
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    QByteArray profile(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), '\0');
    // A profile whose reported size is 0 counts as none.
    if (profile.isEmpty() || failed(heif_image_handle_get_raw_color_profile(handle, profile.data())))
        return {};
    return profile;
}

// Copies the decoded rows into `pixels`; samples of more than 8 bits are widened to
// the whole 16-bit range.
void copyRows(const std::uint8_t *plane, int stride, const DecodedLayout &layout, int sampleBits, std::uint8_t *pixels)
{
    // The packed output row is width × channels × bytes a sample; the source stride may be longer,
    // so rows are copied one at a time.
    const std::size_t rowBytes = std::size_t(layout.bytes() / layout.height);
    for (int y = 0; y < layout.height; ++y) {
        const std::uint8_t *from = plane + std::size_t(y) * std::size_t(stride);
        std::uint8_t *to = pixels + std::size_t(y) * rowBytes;
        // 8-bit rows and full 16-bit rows are copied as they are; narrower samples are in the
        // machine's byte order and are read and written through memcpy.
        if (layout.bitsPerSample == 8 || sampleBits >= 16) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        const std::uint32_t top = (1u << sampleBits) - 1;
        const std::size_t samples = rowBytes / 2;
        for (std::size_t i = 0; i < samples; ++i) {
            std::uint16_t value = 0;
            std::memcpy(&value, from + i * 2, 2);
            // Rounded scaling of 0..top to 0..65535, values above top clamped first. With 10 bits
            // top is 1023: 512 gives (512×65535+511)/1023 = 32800, and 1023 gives 65535.
            const std::uint32_t widened = (std::min<std::uint32_t>(value, top) * 65535u + top / 2) / top;
            const auto sample = std::uint16_t(widened);
            std::memcpy(to + i * 2, &sample, 2);
        }
    }
}

} // namespace

DecodeOutcome decodeHeif(const QByteArray &file, const PixelSink &sink, SourceBlocks &blocks)
{
    // The bytes are read without a copy, so `file` must outlive the context; declared first, the
    // context is also released last.
    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context ||
        failed(heif_context_read_from_memory_without_copy(context.get(), file.constData(), std::size_t(file.size()),
                                                          nullptr)))
        return DecodeOutcome::Damaged;
    heif_image_handle *primary = nullptr;
    if (failed(heif_context_get_primary_image_handle(context.get(), &primary)))
        return DecodeOutcome::Damaged;
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(primary);

    // HEIF keeps EXIF behind a 4-byte offset to the TIFF header; XMP is the mime block typed
    // application/rdf+xml.
    blocks.exif = tiffExif(metadataBlock(handle.get(), "Exif", nullptr), true);
    blocks.xmp = metadataBlock(handle.get(), "mime", "application/rdf+xml");
    blocks.iccProfile = iccProfile(handle.get());
    blocks.upright = true;

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    // Depth comes from the luma channel: anything over 8 bits is decoded as 16-bit interleaved
    // samples in the machine's byte order, which is what DecodedLayout expects.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    constexpr bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    if (deep && alpha)
        chroma = little ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBBAA_BE;
    else if (deep)
        chroma = little ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RRGGBB_BE;

    // Ask before decoding: the size the handle gives is the one the pixels will have.
    DecodedLayout layout{heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()),
                       alpha ? 4 : 3, deep ? 16 : 8};
    // Sizes of 0 or less are turned down before the sink is asked, so copyRows never divides by a
    // zero height.
    if (layout.width <= 0 || layout.height <= 0)
        return DecodeOutcome::Damaged;
    std::uint8_t *pixels = sink(layout);
    if (pixels == nullptr)
        return DecodeOutcome::Refused;

    const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    heif_image *decoded = nullptr;
    if (!options || failed(heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, chroma, options.get())))
        return DecodeOutcome::Damaged;
    const std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    int stride = 0;
    const std::uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The decoded image must have the size promised to the sink, since the buffer was sized for
    // it; any difference counts as damage.
    if (plane == nullptr || heif_image_get_width(image.get(), heif_channel_interleaved) != layout.width ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != layout.height)
        return DecodeOutcome::Damaged;
    // The range is the true sample depth (for instance 10 or 12), which copyRows needs to stretch
    // the values.
    copyRows(plane, stride, layout, heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved), pixels);
    return DecodeOutcome::Decoded;
}

} // namespace markwell
