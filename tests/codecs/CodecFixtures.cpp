/*
 * Builds the inputs shared by the codec tests: a generated picture with known samples at 8 or 16
 * bits, byte blocks of ICC, EXIF, IPTC and XMP metadata, and helpers that capture what a writer
 * puts into a stream or save bytes to a named file. TestPicture fills its padded rows once in the
 * constructor from sample(), so view(), sample() and rgba64() describe the same pixels and a test
 * can compare a reader's output against rgba64(). fullMetadata() combines the metadata builders,
 * and foreignNames() gives strings that tests check a result does not carry.
 */
#include "CodecFixtures.h"

#include <QFile>
#include <QStringList>

#include <cstring>

namespace markwell::test {

// Each row gets 6 bytes of padding beyond its samples, and the storage holds at least rowBytes ×
// height bytes, rounded up to whole 16-bit elements. For example, width 1, one 8-bit channel and
// height 3 give rowBytes 7 and 21 bytes, so 21 / 2 + 1 = 11 elements, or 22 bytes. Every byte
// starts as 0xee, so padding that is never written stays 0xee, and a reader that takes padding for
// samples shows up.
TestPicture::TestPicture(int width, int height, int channels, int bitsPerSample)
    : m_width(width)
    , m_height(height)
    , m_channels(channels)
    , m_bitsPerSample(bitsPerSample)
    , m_rowBytes(std::size_t(width) * channels * (bitsPerSample / 8) + 6)
    , m_storage(m_rowBytes * height / 2 + 1, 0xeeee)
{
    auto *bytes = reinterpret_cast<std::uint8_t *>(m_storage.data());
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by m_rowBytes rather than by the sample width, which leaves each row's
        // 6-byte tail untouched.
        std::uint8_t *row = bytes + std::size_t(y) * m_rowBytes;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const int value = sample(x, y, c);
                const std::size_t index = std::size_t(x) * channels + c;
                if (bitsPerSample == 8) {
                    row[index] = std::uint8_t(value);
                } else {
                    // memcpy writes the 16-bit value in host byte order at any byte offset, which
                    // works even when an odd row length leaves the row start misaligned for a
                    // uint16_t.
                    const auto wide = std::uint16_t(value);
                    std::memcpy(row + index * 2, &wide, 2);
                }
            }
        }
    }
}

RasterView TestPicture::view() const
{
    return {m_width,   m_height, m_channels, m_bitsPerSample, reinterpret_cast<const std::uint8_t *>(m_storage.data()),
            m_rowBytes};
}

int TestPicture::sample(int x, int y, int channel) const
{
    const int maximum = m_bitsPerSample == 16 ? 65535 : 255;
    // Only the last channel of a 2- or 4-channel picture is alpha, so grey+alpha and RGBA share
    // the ramp below.
    const bool alpha = (m_channels == 2 || m_channels == 4) && channel == m_channels - 1;
    // Alpha climbs linearly from 0 at the left edge to the maximum at the right edge. For
    // instance, with width 5 at 8 bits, x = 2 gives 2 × 255 / 4 = 127. A one-pixel-wide picture
    // gets full opacity, which also avoids dividing by zero.
    if (alpha)
        return m_width == 1 ? maximum : int(qint64(x) * maximum / (m_width - 1));
    // The left half is flat in bands 4 rows high, which gives encoders runs to compress. At 16
    // bits, 0x1203 has differing high and low bytes, so a byte-order swap is visible; at 8 bits
    // the modulo leaves 0x03.
    if (x < m_width / 2)
        return (0x1203 + channel * 0x2111 + (y / 4) * 0x0503) % (maximum + 1);
    // The right half varies from pixel to pixel through prime multipliers, giving encoders literal
    // runs. qint64 keeps x × 7919 from overflowing on wide pictures before the modulo.
    return int((qint64(x) * 7919 + qint64(y) * 104729 + channel * 3571) % (maximum + 1));
}

void TestPicture::rgba64(int x, int y, quint16 rgba[4]) const
{
    // 257 maps 8-bit values onto the full 16-bit range exactly, 255 × 257 = 65535, which is how a
    // 16-bit reader widens them.
    const int scale = m_bitsPerSample == 16 ? 1 : 257;
    const bool grey = m_channels < 3;
    for (int c = 0; c < 3; ++c)
        rgba[c] = quint16(sample(x, y, grey ? 0 : c) * scale);
    // A picture without an alpha channel reads as fully opaque.
    rgba[3] = (m_channels == 2 || m_channels == 4) ? quint16(sample(x, y, m_channels - 1) * scale) : 65535;
}

namespace {

// Writes big-endian, most significant byte first. The array must already hold offset + 4 bytes,
// because nothing here grows it.
void putBig32(QByteArray &bytes, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (24 - 8 * i)) & 0xff);
}

// Builds one IIM dataset: the 0x1c tag byte, the record and dataset numbers, then a two-byte
// big-endian length and the data. Only the low 16 bits of the size are kept, so longer data would
// carry a wrong length.
QByteArray iimRecord(int record, int dataSet, const QByteArray &data)
{
    QByteArray bytes;
    bytes += char(0x1c);
    bytes += char(record);
    bytes += char(dataSet);
    bytes += char((data.size() >> 8) & 0xff);
    bytes += char(data.size() & 0xff);
    return bytes + data;
}

} // namespace

// The profile is zero-filled to `size` first, so every header field not set below stays zero.
// `size` must be at least 144, because the single tag's data starts at offset 144 and its length
// is size − 144.
QByteArray iccProfile(const char colourSpace[4], int size)
{
    QByteArray profile(size, '\0');
    putBig32(profile, 0, quint32(size));
    putBig32(profile, 8, 0x04300000);
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, QByteArray(colourSpace, 4));
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    // The D50 white of the connection space, as every profile states it.
    putBig32(profile, 68, 0x0000f6d6);
    putBig32(profile, 72, 0x00010000);
    putBig32(profile, 76, 0x0000d32d);
    // The tag table holds exactly one entry. It points at offset 144 and runs to the end of the
    // profile, so the profile's declared size and its tag coverage agree.
    putBig32(profile, 128, 1);
    profile.replace(132, 4, "mwfl");
    putBig32(profile, 136, 144);
    putBig32(profile, 140, quint32(size - 144));
    // A repeating non-zero pattern, so a writer that drops or truncates the profile body produces
    // different bytes. For example, i = 144 gives 4464 & 0xff = 112.
    for (int i = 144; i < size; ++i)
        profile[i] = char((i * 31) & 0xff);
    return profile;
}

QByteArray exifWithOrientation(int orientation)
{
    QByteArray exif("II*\0\x08\0\0\0", 8);
    exif += QByteArray("\x01\0\x12\x01\x03\0\x01\0\0\0", 10);
    // The orientation is stored as a single byte, so only values 0 to 255 come through unchanged.
    exif += char(orientation);
    exif += QByteArray("\0\0\0\0\0\0\0", 7);
    return exif;
}

QByteArray iptcCaption()
{
    return QByteArrayLiteral("A harbour at dusk, boats in a row");
}

// iptcCaption() feeds this record list, so a test can look for the same caption text in a reader's
// output.
QByteArray iptcRecords()
{
    return iimRecord(2, 0, QByteArray("\0\x04", 2)) + iimRecord(2, 120, iptcCaption()) +
           iimRecord(2, 25, QByteArrayLiteral("harbour"));
}

QByteArray xmpPacket()
{
    return QByteArrayLiteral("<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                             " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                             "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                             "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt>"
                             "</dc:title>\n"
                             "  </rdf:Description>\n"
                             " </rdf:RDF>\n"
                             "</x:xmpmeta>\n"
                             "<?xpacket end=\"w\"?>");
}

EmbeddedMetadata fullMetadata(int channels)
{
    EmbeddedMetadata metadata;
    metadata.orientation = 6;
    // The profile's colour space follows the channel count: fewer than 3 channels is grey,
    // otherwise RGB.
    metadata.iccProfile = iccProfile(channels < 3 ? "GRAY" : "RGB ");
    metadata.exif = exifWithOrientation(6);
    metadata.iptc = iptcRecords();
    metadata.xmp = xmpPacket();
    return metadata;
}

// `error` must not be null when tmpfile() can fail, because it is written without a check. The
// writer must leave the stream open, because it is closed here.
QByteArray writtenBytes(const StreamWriter &write, QString *error)
{
    std::FILE *file = std::tmpfile();
    if (!file) {
        *error = QStringLiteral("no temporary file");
        return {};
    }
    QByteArray bytes;
    // The size is taken by seeking to the end after the writer finishes, so bytes the writer left
    // buffered or wrote out of order are all counted. If the writer reports failure, reading is
    // skipped and the result stays empty.
    if (write(file, error) && std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        std::rewind(file);
        bytes.resize(size);
        // A short read clears the result, so the caller sees a whole file or nothing.
        if (std::fread(bytes.data(), 1, std::size_t(size), file) != std::size_t(size))
            bytes.clear();
    }
    std::fclose(file);
    return bytes;
}

// An existing file at that path is overwritten. An empty string comes back when opening fails or
// fewer bytes are written than given.
QString savedFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QStringList foreignNames()
{
    return {QStringLiteral("DevIL"),   QStringLiteral("Developer's Image Library"),
            QStringLiteral("libpng"),  QStringLiteral("libtiff"),
            QStringLiteral("LibTIFF"), QStringLiteral("Generated by")};
}

} // namespace markwell::test
