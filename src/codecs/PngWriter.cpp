#include "PngWriter.h"

#include "PieceDeflate.h"
#include "PngRowFilters.h"
#include "RasterCheck.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace markwell {

namespace {

struct PngStream
{
    std::FILE *file = nullptr;
    QString message;
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message)
{
    static_cast<PngStream *>(png_get_error_ptr(png))->message = QString::fromUtf8(message);
    png_longjmp(png, 1);
}

// Warnings are about metadata libpng leaves out; the picture is written all the same.
void onPngWarning(png_structp, png_const_charp) {}

void onPngWrite(png_structp png, png_bytep data, png_size_t length)
{
    if (std::fwrite(data, 1, length, static_cast<PngStream *>(png_get_io_ptr(png))->file) != length)
        png_error(png, "The file refused the written bytes");
}

// The caller syncs the file once it is whole.
void onPngFlush(png_structp) {}

// IPTC has no chunk of its own in PNG. The readers that know it take it from a text chunk
// of this layout: the type, the length right-aligned in 8 places, then the bytes in
// lower-case hex, 36 bytes to a line.
QByteArray rawProfileText(const QByteArray &type, const QByteArray &data)
{
    constexpr qsizetype bytesPerLine = 36;
    QByteArray text;
    text.reserve(type.size() + 11 + data.size() * 2 + data.size() / bytesPerLine + 2);
    text += '\n' + type + '\n' + QByteArray::number(data.size()).rightJustified(8, ' ');
    for (qsizetype offset = 0; offset < data.size(); offset += bytesPerLine)
        text += '\n' + data.mid(offset, bytesPerLine).toHex();
    text += '\n';
    return text;
}

// libpng takes text as a C string. An XMP packet may be padded with NULs at its end; one
// with a NUL inside would be cut short into broken XML, so it is left out.
QByteArray xmpText(const QByteArray &packet)
{
    qsizetype length = packet.size();
    while (length > 0 && packet.at(length - 1) == '\0')
        --length;
    const QByteArray text = packet.left(length);
    return text.contains('\0') ? QByteArray() : text;
}

int colorType(int channels)
{
    switch (channels) {
    case 1:
        return PNG_COLOR_TYPE_GRAY;
    case 2:
        return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3:
        return PNG_COLOR_TYPE_RGB;
    default:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    }
}

png_bytep pngBytes(const QByteArray &bytes)
{
    // libpng copies what it is given and never writes to it.
    return reinterpret_cast<png_bytep>(const_cast<char *>(bytes.constData()));
}

bool fitsChunk(const QByteArray &bytes)
{
    return bytes.size() <= qsizetype(PNG_UINT_31_MAX) - 64;
}

// Everything libpng may jump out of lives here, with no object that needs destroying, so
// the jump back leaves nothing behind. libpng writes the signature and the chunks ahead
// of the image data; the image data is ours.
bool writeHeaderChunks(png_structp png, png_infop info, PngStream &stream, const RasterView &picture,
                       const EmbeddedMetadata &metadata, const QByteArray &xmp, const QByteArray &iptc)
{
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_set_write_fn(png, &stream, onPngWrite, onPngFlush);
    // libpng's default million pixels a side guards its readers; a writer is held to the
    // format's own limit only.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // A profile or text libpng finds wrong becomes a warning and is left out.
    png_set_benign_errors(png, 1);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), picture.bitsPerSample,
                 colorType(picture.channels), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    if (!metadata.iccProfile.isEmpty() && fitsChunk(metadata.iccProfile))
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, pngBytes(metadata.iccProfile),
                     png_uint_32(metadata.iccProfile.size()));
    if (!metadata.exif.isEmpty() && fitsChunk(metadata.exif))
        png_set_eXIf_1(png, info, png_uint_32(metadata.exif.size()), pngBytes(metadata.exif));

    char xmpKey[] = "XML:com.adobe.xmp";
    char iptcKey[] = "Raw profile type iptc";
    char noLanguage[] = "";
    png_text texts[2] = {};
    int textCount = 0;
    if (!xmp.isEmpty() && fitsChunk(xmp)) {
        png_text &text = texts[textCount++];
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = xmpKey;
        text.text = reinterpret_cast<png_charp>(pngBytes(xmp));
        text.itxt_length = std::size_t(xmp.size());
        text.lang = noLanguage;
        text.lang_key = noLanguage;
    }
    if (!iptc.isEmpty() && fitsChunk(iptc)) {
        png_text &text = texts[textCount++];
        text.compression = PNG_TEXT_COMPRESSION_zTXt;
        text.key = iptcKey;
        text.text = reinterpret_cast<png_charp>(pngBytes(iptc));
        text.text_length = std::size_t(iptc.size());
    }
    if (textCount > 0)
        png_set_text(png, info, texts, textCount);

    png_write_info(png, info);
    return true;
}

bool writeChunk(std::FILE *file, const char type[4], const std::uint8_t *data, std::size_t size)
{
    const std::uint8_t length[4] = {std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8),
                                    std::uint8_t(size)};
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    if (size > 0) // zlib reads no buffer as a request for the starting value
        crc = crc32_z(crc, data, size);
    const std::uint8_t check[4] = {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8),
                                   std::uint8_t(crc)};
    return std::fwrite(length, 1, 4, file) == 4 && std::fwrite(type, 1, 4, file) == 4 &&
           (size == 0 || std::fwrite(data, 1, size, file) == size) && std::fwrite(check, 1, 4, file) == 4;
}

// Rows go into pieces of about this many bytes, compressed at once on all cores.
constexpr std::size_t PieceBytes = std::size_t(2) << 20;
// Pieces that pack to less than this share of their size are packed again at this level.
constexpr double PackedPngShare = 0.25;
constexpr int PackedPngLevel = 6;
// Image data goes out in chunks of about this size.
constexpr std::size_t ChunkBytes = std::size_t(1) << 20;

// The filtered rows as one zlib stream in IDAT chunks, then the end chunk.
bool writeImageData(std::FILE *file, const RasterView &picture, int compressionLevel)
{
    const std::size_t rowLength = std::size_t(picture.width) * std::size_t(picture.channels) *
                                  std::size_t(picture.bitsPerSample / 8) + 1;
    const int rowsPerPiece = int(std::clamp<std::size_t>(PieceBytes / rowLength, 1, std::size_t(picture.height)));
    std::vector<std::uint8_t> pending;
    PieceDeflate job;
    job.pieceCount = (picture.height + rowsPerPiece - 1) / rowsPerPiece;
    job.level = compressionLevel;
    if (compressionLevel > 0 && compressionLevel < PackedPngLevel) {
        job.packedShare = PackedPngShare;
        job.packedLevel = PackedPngLevel;
    }
    job.makePiece = [&](int index, std::vector<std::uint8_t> &raw) {
        const int first = index * rowsPerPiece;
        appendFilteredRows(picture, first, std::min(rowsPerPiece, picture.height - first), raw);
        return true;
    };
    job.write = [&](const std::uint8_t *bytes, std::size_t size) {
        pending.insert(pending.end(), bytes, bytes + size);
        if (pending.size() < ChunkBytes)
            return true;
        const bool written = writeChunk(file, "IDAT", pending.data(), pending.size());
        pending.clear();
        return written;
    };
    return compressInPieces(job) && writeChunk(file, "IDAT", pending.data(), pending.size()) &&
           writeChunk(file, "IEND", nullptr, 0);
}

} // namespace

bool writePng(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata, QString *error,
              int compressionLevel)
{
    if (!file)
        return failWith(error, QStringLiteral("There is no file to write the PNG to."));
    if (!checkRaster(picture, error))
        return false;
    if (compressionLevel < 0 || compressionLevel > maxPngCompressionLevel)
        return failWith(error, QStringLiteral("PNG compression level %1 is not 0 to %2.")
                                   .arg(compressionLevel)
                                   .arg(maxPngCompressionLevel));

    const QByteArray xmp = xmpText(metadata.xmp);
    const QByteArray iptc = metadata.iptc.isEmpty() ? QByteArray() : rawProfileText("iptc", metadata.iptc);

    PngStream stream{file, QString()};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &stream, onPngError, onPngWarning);
    if (!png)
        return failWith(error, QStringLiteral("The PNG writer could not start."));
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return failWith(error, QStringLiteral("The PNG writer could not start."));
    }
    const bool started = writeHeaderChunks(png, info, stream, picture, metadata, xmp, iptc);
    png_destroy_write_struct(&png, &info);
    if (!started)
        return failWith(error, QStringLiteral("The PNG could not be written: %1").arg(stream.message));
    bool written = false;
    try {
        written = writeImageData(file, picture, compressionLevel);
    } catch (const std::bad_alloc &) {
        return failWith(error, QStringLiteral("There was not enough memory to write the PNG."));
    }
    if (!written || std::fflush(file) != 0 || std::ferror(file))
        return failWith(error, QStringLiteral("The file refused the PNG's bytes."));
    return true;
}

} // namespace markwell
