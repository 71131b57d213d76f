/*
 * Decodes WebP, HEIF, AVIF and JPEG XL files into the image library's bound image with the
 * program's own decoders. The whole file is read into memory, then handed with a pixel sink to the
 * decoder the format picks. The decoder calls the sink with the layout it found. The sink holds
 * that layout to the limits before it allocates the bound image and returns its pixel buffer. A
 * reason the sink sets survives unless the decoder reports damage.
 */
#include "CodecLoading.h"

#include "HeifReading.h"
#include "JpegXlReading.h"
#include "WebpReading.h"

#include <IL/il.h>

#include <QFile>

#include <cerrno>
#include <cstring>

namespace markwell {

namespace {

constexpr std::int64_t Megabyte = 1'000'000;

// The decoders take the whole file from memory. No credible picture within the pixel
// limit is compressed into more than this.
constexpr qint64 MaxFileBytes = qint64(1) << 30;

// Any count outside 1..3 maps to RGBA; the sink lets only 1..4 through.
ILenum devilFormat(int channels)
{
    switch (channels) {
    case 1:
        return IL_LUMINANCE;
    case 2:
        return IL_LUMINANCE_ALPHA;
    case 3:
        return IL_RGB;
    default:
        return IL_RGBA;
    }
}

} // namespace

bool readByOwnDecoder(const QString &format)
{
    return format == u"webp" || format == u"heif" || format == u"avif" || format == u"jxl";
}

bool loadWithOwnDecoder(const QString &path, const QString &format, const ImageLimits &limits, SourceBlocks &blocks,
                        std::optional<FileFailure> &why)
{
    const FileFailure damaged{QStringLiteral("LogDamaged"), {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = FileFailure::system(file.errorString());
        return false;
    }
    // Checked before reading, so an oversized file is never taken into memory.
    if (file.size() > MaxFileBytes) {
        why = damaged;
        return false;
    }
    const QByteArray bytes = file.readAll();
    // A short read is reported with the device's own error text.
    if (bytes.size() != file.size()) {
        why = FileFailure::system(file.errorString());
        return false;
    }

    // The header's claim was checked before; the decoder's own reading of the file is
    // what gets allocated, so it is checked again here.
    const PixelSink sink = [&](const DecodedLayout &layout) -> std::uint8_t * {
        // Multiplied in 64 bits: 70000 × 70000 would overflow a 32-bit int.
        const std::int64_t pixels = std::int64_t(layout.width) * layout.height;
        if (layout.width <= 0 || layout.height <= 0 || layout.channels < 1 || layout.channels > 4) {
            why = damaged;
            return nullptr;
        }
        // The limit is shown in millions, truncated: 50,000,000 pixels reads as 50.
        if (pixels > limits.maxPixels) {
            why = FileFailure{QStringLiteral("LogTooLarge"),
                              {QString::number(layout.width), QString::number(layout.height),
                               QString::number(limits.maxPixels / Megabyte)}};
            return nullptr;
        }
        if (layout.bytes() > ImageLimits::MaxDecodedBytes) {
            why = FileFailure{QStringLiteral("LogTooLargeDecoded"),
                              {QString::number(layout.bytes() / Megabyte),
                               QString::number(ImageLimits::MaxDecodedBytes / Megabyte)}};
            return nullptr;
        }
        // Samples wider than 8 bits are stored as 16-bit.
        const ILenum type = layout.bitsPerSample > 8 ? IL_UNSIGNED_SHORT : IL_UNSIGNED_BYTE;
        if (!ilTexImage(ILuint(layout.width), ILuint(layout.height), 1, ILubyte(layout.channels),
                        devilFormat(layout.channels), type, nullptr)) {
            why = FileFailure::system(QString::fromLocal8Bit(std::strerror(ENOMEM)));
            return nullptr;
        }
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
        return ilGetData();
    };

    DecodeOutcome outcome = DecodeOutcome::Damaged;
    // Anything other than WebP or JPEG XL, that is HEIF and AVIF, goes to the HEIF decoder.
    if (format == u"webp")
        outcome = decodeWebp(bytes, sink, blocks);
    else if (format == u"jxl")
        outcome = decodeJpegXl(bytes, sink, blocks);
    else
        outcome = decodeHeif(bytes, sink, blocks);
    if (outcome == DecodeOutcome::Decoded)
        return true;
    // Reported damage replaces any reason the sink set; other failures keep the sink's reason, or
    // fall back to damaged when it set none.
    if (outcome == DecodeOutcome::Damaged || !why)
        why = damaged;
    return false;
}

} // namespace markwell
