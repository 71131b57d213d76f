#include "TiffWriter.h"

#include "RasterCheck.h"
#include "TiffDeflateStrips.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <sys/types.h>

namespace markwell {

namespace {

// libtiff's view of the caller's stream. A C stream must be positioned between a write
// and a read that follows it (and the other way round), which libtiff does not always do.
struct TiffStream
{
    enum class Direction { None, Reading, Writing };

    std::FILE *file = nullptr;
    Direction last = Direction::None;
    QString message;

    bool turnTo(Direction direction)
    {
        if (last != direction && last != Direction::None && fseeko(file, 0, SEEK_CUR) != 0)
            return false;
        last = direction;
        return true;
    }
};

tmsize_t readStream(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *stream = static_cast<TiffStream *>(handle);
    if (size < 0 || !stream->turnTo(TiffStream::Direction::Reading))
        return -1;
    return tmsize_t(std::fread(buffer, 1, std::size_t(size), stream->file));
}

tmsize_t writeStream(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *stream = static_cast<TiffStream *>(handle);
    if (size < 0 || !stream->turnTo(TiffStream::Direction::Writing))
        return -1;
    return tmsize_t(std::fwrite(buffer, 1, std::size_t(size), stream->file));
}

toff_t seekStream(thandle_t handle, toff_t offset, int whence)
{
    auto *stream = static_cast<TiffStream *>(handle);
    stream->last = TiffStream::Direction::None;
    // Offsets back from the current place arrive as their two's complement.
    if (fseeko(stream->file, off_t(offset), whence) != 0)
        return toff_t(-1);
    const off_t position = ftello(stream->file);
    return position < 0 ? toff_t(-1) : toff_t(position);
}

toff_t streamSize(thandle_t handle)
{
    auto *stream = static_cast<TiffStream *>(handle);
    const off_t position = ftello(stream->file);
    if (position < 0 || fseeko(stream->file, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(stream->file);
    stream->last = TiffStream::Direction::None;
    if (fseeko(stream->file, position, SEEK_SET) != 0 || end < 0)
        return 0;
    return toff_t(end);
}

// The stream belongs to the caller, who syncs and closes it.
int closeStream(thandle_t)
{
    return 0;
}

int mapStream(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapStream(thandle_t, void *, toff_t) {}

// libtiff's first error says what went wrong; those after it follow from it.
int onTiffError(TIFF *, void *userData, const char *, const char *format, va_list arguments)
{
    auto *stream = static_cast<TiffStream *>(userData);
    if (stream->message.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        stream->message = QString::fromLocal8Bit(text);
    }
    return 1;
}

// Warnings change nothing in what is written; none reaches stderr.
int onTiffWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

bool fitsTag(const QByteArray &bytes)
{
    return bytes.size() <= qsizetype(std::numeric_limits<std::uint32_t>::max());
}

bool setLayoutTags(TIFF *tiff, const RasterView &picture, std::uint32_t rowsPerStrip)
{
    const bool alpha = picture.channels == 2 || picture.channels == 4;
    const std::uint16_t photometric = picture.channels < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    bool set = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(picture.width)) &&
               TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(picture.height)) &&
               TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(picture.bitsPerSample)) &&
               TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(picture.channels)) &&
               TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric) &&
               TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
               TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
               TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
               TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (set && alpha) {
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        set = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
    }
    return set;
}

bool setMetadataTags(TIFF *tiff, const EmbeddedMetadata &metadata)
{
    bool set = true;
    if (metadata.orientation >= 1 && metadata.orientation <= 8)
        set = set && TIFFSetField(tiff, TIFFTAG_ORIENTATION, std::uint16_t(metadata.orientation));
    if (!metadata.iccProfile.isEmpty() && fitsTag(metadata.iccProfile))
        set = set && TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(metadata.iccProfile.size()),
                                  metadata.iccProfile.constData());
    if (!metadata.xmp.isEmpty() && fitsTag(metadata.xmp))
        set =
            set && TIFFSetField(tiff, TIFFTAG_XMLPACKET, std::uint32_t(metadata.xmp.size()), metadata.xmp.constData());
    if (!metadata.iptc.isEmpty() && fitsTag(metadata.iptc)) {
        // The IPTC tag holds 32-bit words, so the records are padded to a whole word. The
        // file has the machine's byte order, so the words keep the bytes as they are. Some
        // libtiff releases count this tag in words, others in bytes.
        std::vector<std::uint32_t> words((std::size_t(metadata.iptc.size()) + 3) / 4, 0);
        std::memcpy(words.data(), metadata.iptc.constData(), std::size_t(metadata.iptc.size()));
        const TIFFField *field = TIFFFieldWithTag(tiff, TIFFTAG_RICHTIFFIPTC);
        const bool countsWords = field && TIFFFieldDataType(field) == TIFF_LONG;
        const auto count = std::uint32_t(countsWords ? words.size() : words.size() * 4);
        set = set && TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, count, words.data());
    }
    return set;
}

// Strips of about 256 kB: photos come out within a percent of what strips of 1.5 MB
// give (64 kB strips cost 3 %), while a reader still holds only a small part at once and
// the strips in flight stay few.
constexpr std::size_t StripBytes = 256 * 1024;
// Level 6 of libdeflate's scale: in such strips photos come out a little smaller than
// zlib's default level makes them in 1.5 MB strips, in about a third of its time. Level 5
// is a seventh faster but leaves almost no margin.
constexpr int DeflateLevel = 6;

bool writeStrips(TIFF *tiff, const RasterView &picture, std::uint32_t rowsPerStrip, QString *reason)
{
    const TiffStripLayout layout{rowsPerStrip, TIFFIsBigEndian(tiff) != 0, DeflateLevel};
    const auto writeStrip = [tiff](std::uint32_t strip, const std::uint8_t *bytes, std::size_t size) {
        // libtiff only reads the bytes it is given to write.
        return TIFFWriteRawStrip(tiff, strip, const_cast<std::uint8_t *>(bytes), tmsize_t(size)) == tmsize_t(size);
    };
    return deflateTiffStrips(picture, layout, writeStrip, 0, reason);
}

bool encodeTiff(TIFF *tiff, const RasterView &picture, const EmbeddedMetadata &metadata, QString *reason)
{
    const std::size_t rowBytes = packedRowBytes(picture);
    const auto rowsPerStrip =
        std::uint32_t(std::clamp<std::size_t>(StripBytes / rowBytes, 1, std::size_t(picture.height)));
    return setLayoutTags(tiff, picture, rowsPerStrip) && setMetadataTags(tiff, metadata) &&
           writeStrips(tiff, picture, rowsPerStrip, reason) && TIFFWriteDirectory(tiff);
}

} // namespace

bool writeTiff(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata, QString *error)
{
    if (!file)
        return failWith(error, QStringLiteral("There is no file to write the TIFF to."));
    if (!checkRaster(picture, error))
        return false;

    TiffStream stream;
    stream.file = file;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        return failWith(error, QStringLiteral("The TIFF writer could not start."));
    TIFFOpenOptionsSetErrorHandlerExtR(options, onTiffError, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onTiffWarning, &stream);
    TIFF *tiff = TIFFClientOpenExt("result", "w", &stream, readStream, writeStream, seekStream, closeStream, streamSize,
                                   mapStream, unmapStream, options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return failWith(error, QStringLiteral("The TIFF could not be started: %1").arg(stream.message));

    bool encoded = false;
    QString failure; // what went wrong outside libtiff, which names its own faults
    try {
        encoded = encodeTiff(tiff, picture, metadata, &failure);
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("out of memory");
    }
    if (stream.message.isEmpty())
        stream.message = failure;
    TIFFClose(tiff);
    if (!encoded || !stream.message.isEmpty()) {
        const QString reason = stream.message.isEmpty() ? QStringLiteral("the file refused the bytes") : stream.message;
        return failWith(error, QStringLiteral("The TIFF could not be written: %1").arg(reason));
    }
    if (std::fflush(file) != 0 || std::ferror(file))
        return failWith(error, QStringLiteral("The file refused the TIFF's bytes."));
    return true;
}

} // namespace markwell
