#include "PngWriter.h"

#include "RasterCheck.h"

#include <png.h>

#include <bit>
#include <csetjmp>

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
// the jump back leaves nothing behind.
bool encodePng(png_structp png, png_infop info, PngStream &stream, const RasterView &picture,
               const EmbeddedMetadata &metadata, const QByteArray &xmp, const QByteArray &iptc, int compressionLevel)
{
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_set_write_fn(png, &stream, onPngWrite, onPngFlush);
    // libpng's default million pixels a side guards its readers; a writer is held to the
    // format's own limit only.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_compression_level(png, compressionLevel);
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
    if (picture.bitsPerSample == 16 && std::endian::native == std::endian::little)
        png_set_swap(png);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.data + std::size_t(y) * picture.rowBytes);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool writePng(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata, QString *error,
              int compressionLevel)
{
    if (!file)
        return failWith(error, QStringLiteral("There is no file to write the PNG to."));
    if (!checkRaster(picture, error))
        return false;
    if (compressionLevel < 0 || compressionLevel > 9)
        return failWith(error, QStringLiteral("PNG compression level %1 is not 0 to 9.").arg(compressionLevel));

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
    const bool encoded = encodePng(png, info, stream, picture, metadata, xmp, iptc, compressionLevel);
    png_destroy_write_struct(&png, &info);
    if (!encoded)
        return failWith(error, QStringLiteral("The PNG could not be written: %1").arg(stream.message));
    if (std::fflush(file) != 0 || std::ferror(file))
        return failWith(error, QStringLiteral("The file refused the PNG's bytes."));
    return true;
}

} // namespace markwell
