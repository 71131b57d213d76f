#include "PsdWriter.h"

#include "PackBits.h"
#include "RasterCheck.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <sys/types.h>

namespace markwell {

namespace {

constexpr quint16 greyMode = 1;
constexpr quint16 rgbMode = 3;
constexpr quint16 rawCompression = 0;
constexpr quint16 packBitsCompression = 1;

// 16-bit pictures are stored raw: PackBits-coded 16-bit files are valid, but common
// readers (among them the image library we read PSD files with) refuse them, and a
// result should read back wherever its source did.
bool packed(const RasterView &picture)
{
    return picture.bitsPerSample == 8;
}

// Photoshop's numbers for the image resources a result carries.
constexpr quint16 iptcResource = 1028;
constexpr quint16 iccResource = 1039;
constexpr quint16 exifResource = 1058;
constexpr quint16 xmpResource = 1060;

class BigEndianBytes
{
public:
    void add16(quint16 value)
    {
        m_bytes += char(value >> 8);
        m_bytes += char(value & 0xff);
    }
    void add32(quint32 value)
    {
        add16(quint16(value >> 16));
        add16(quint16(value & 0xffff));
    }
    void add(const QByteArray &bytes) { m_bytes += bytes; }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

bool put(std::FILE *file, const void *data, std::size_t size)
{
    return std::fwrite(data, 1, size, file) == size;
}

bool put(std::FILE *file, const QByteArray &bytes)
{
    return put(file, bytes.constData(), std::size_t(bytes.size()));
}

// Each resource: its signature, number, an empty name padded to two bytes, its length, and
// its data padded to an even length. A part that would push the section past what its
// 32-bit length holds is left out.
QByteArray imageResources(const EmbeddedMetadata &metadata)
{
    const std::pair<quint16, const QByteArray *> parts[] = {{iccResource, &metadata.iccProfile},
                                                            {iptcResource, &metadata.iptc},
                                                            {xmpResource, &metadata.xmp},
                                                            {exifResource, &metadata.exif}};
    constexpr quint64 maxSection = std::numeric_limits<quint32>::max();
    quint64 total = 0;
    BigEndianBytes resources;
    for (const auto &[id, data] : parts) {
        const quint64 size = quint64(data->size()) + quint64(data->size() % 2) + 12;
        if (data->isEmpty() || total + size > maxSection)
            continue;
        total += size;
        resources.add(QByteArrayLiteral("8BIM"));
        resources.add16(id);
        resources.add16(0);
        resources.add32(quint32(data->size()));
        resources.add(*data);
        if (data->size() % 2 != 0)
            resources.add(QByteArray(1, '\0'));
    }
    return resources.bytes();
}

QByteArray headerAndResources(const RasterView &picture, const EmbeddedMetadata &metadata)
{
    BigEndianBytes head;
    head.add(QByteArrayLiteral("8BPS"));
    head.add16(1);
    head.add(QByteArray(6, '\0'));
    head.add16(quint16(picture.channels));
    head.add32(quint32(picture.height));
    head.add32(quint32(picture.width));
    head.add16(quint16(picture.bitsPerSample));
    head.add16(picture.channels < 3 ? greyMode : rgbMode);
    head.add32(0); // no colour mode data
    const QByteArray resources = imageResources(metadata);
    head.add32(quint32(resources.size()));
    head.add(resources);
    head.add32(0); // no layers: the image data is the picture
    head.add16(packed(picture) ? packBitsCompression : rawCompression);
    return head.bytes();
}

// One channel of a row, its samples big-endian as the file stores them.
void channelRow(const RasterView &picture, int y, int channel, std::uint8_t *out)
{
    const std::uint8_t *row = picture.data + std::size_t(y) * picture.rowBytes;
    const std::size_t step = std::size_t(picture.channels);
    if (picture.bitsPerSample == 8) {
        for (std::size_t x = 0; x < std::size_t(picture.width); ++x)
            out[x] = row[x * step + std::size_t(channel)];
        return;
    }
    for (std::size_t x = 0; x < std::size_t(picture.width); ++x) {
        std::uint16_t sample = 0;
        std::memcpy(&sample, row + (x * step + std::size_t(channel)) * 2, 2);
        out[x * 2] = std::uint8_t(sample >> 8);
        out[x * 2 + 1] = std::uint8_t(sample & 0xff);
    }
}

// The rows, channel by channel. Packed rows follow a table of their lengths, which is
// written as zeros first and filled in once the rows are out.
bool writeChannels(std::FILE *file, const RasterView &picture, QString *error)
{
    const std::size_t rows = std::size_t(picture.height) * std::size_t(picture.channels);
    const std::size_t planeRowBytes = std::size_t(picture.width) * std::size_t(picture.bitsPerSample / 8);
    if (!packed(picture)) {
        std::vector<std::uint8_t> plain(planeRowBytes);
        for (int channel = 0; channel < picture.channels; ++channel) {
            for (int y = 0; y < picture.height; ++y) {
                channelRow(picture, y, channel, plain.data());
                if (!put(file, plain.data(), plain.size()))
                    return failWith(error, QStringLiteral("The file refused the PSD's bytes."));
            }
        }
        return true;
    }
    std::vector<std::uint8_t> lengths(rows * 2, 0);
    std::vector<std::uint8_t> plain(planeRowBytes);
    std::vector<std::uint8_t> packed(packBitsBound(planeRowBytes));

    const off_t table = ftello(file);
    if (table < 0 || !put(file, lengths.data(), lengths.size()))
        return failWith(error, QStringLiteral("The file refused the PSD's bytes."));
    std::size_t index = 0;
    for (int channel = 0; channel < picture.channels; ++channel) {
        for (int y = 0; y < picture.height; ++y, ++index) {
            channelRow(picture, y, channel, plain.data());
            const std::size_t size = packBits(plain.data(), plain.size(), packed.data());
            // Within the largest side a packed row stays below the 16 bits of its length.
            if (size > 0xffff)
                return failWith(error, QStringLiteral("A PSD row does not fit its length field."));
            lengths[index * 2] = std::uint8_t(size >> 8);
            lengths[index * 2 + 1] = std::uint8_t(size & 0xff);
            if (!put(file, packed.data(), size))
                return failWith(error, QStringLiteral("The file refused the PSD's bytes."));
        }
    }
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, table, SEEK_SET) != 0 || !put(file, lengths.data(), lengths.size()) ||
        fseeko(file, end, SEEK_SET) != 0)
        return failWith(error, QStringLiteral("The PSD's row lengths could not be written."));
    return true;
}

} // namespace

bool writePsd(std::FILE *file, const RasterView &picture, const EmbeddedMetadata &metadata, QString *error)
{
    if (!file)
        return failWith(error, QStringLiteral("There is no file to write the PSD to."));
    if (!checkRaster(picture, error))
        return false;
    if (picture.width > maxPsdSide || picture.height > maxPsdSide)
        return failWith(error, QStringLiteral("A PSD holds at most %1 × %1 pixels; the picture has %2 × %3.")
                                   .arg(maxPsdSide)
                                   .arg(picture.width)
                                   .arg(picture.height));
    try {
        if (!put(file, headerAndResources(picture, metadata)))
            return failWith(error, QStringLiteral("The file refused the PSD's bytes."));
        if (!writeChannels(file, picture, error))
            return false;
    } catch (const std::bad_alloc &) {
        return failWith(error, QStringLiteral("There is not enough memory to write the PSD."));
    }
    if (std::fflush(file) != 0 || std::ferror(file))
        return failWith(error, QStringLiteral("The file refused the PSD's bytes."));
    return true;
}

} // namespace markwell
