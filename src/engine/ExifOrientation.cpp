/*
 * Edits a TIFF-structured EXIF block in place: it sets the Orientation tag, and it swaps the pixel
 * dimension tags after a quarter turn. ExifBlock reads the byte-order mark, finds directories and
 * entries with bounds checks, and reads and writes 16- and 32-bit values in that order. Each
 * public function walks from the first directory to the entry it needs. It changes bytes only once
 * every lookup has succeeded, so a failed lookup leaves the block untouched.
 */
#include "ExifOrientation.h"

#include <QtEndian>

#include <algorithm>
#include <optional>

namespace markwell {

namespace {

constexpr quint16 OrientationTag = 0x0112;
constexpr quint16 ExifDirectoryTag = 0x8769;
constexpr quint16 PixelXDimensionTag = 0xA002;
constexpr quint16 PixelYDimensionTag = 0xA003;
constexpr quint16 ShortType = 3;
// Each directory entry is a 2-byte tag, a 2-byte type, a 4-byte count and a 4-byte value or
// offset.
constexpr qsizetype EntrySize = 12;

// The directories of a TIFF-structured EXIF block, read and changed in place.
class ExifBlock
{
public:
    explicit ExifBlock(QByteArray &exif)
        : m_exif(exif)
    {
        // A block shorter than the 8-byte header stays unsound, so its bytes are never looked at.
        if (exif.size() < 8)
            return;
        m_little = exif[0] == 'I' && exif[1] == 'I';
        m_sound = m_little || (exif[0] == 'M' && exif[1] == 'M');
    }

    bool sound() const { return m_sound; }
    bool little() const { return m_little; }

    quint16 read16(qsizetype at) const
    {
        const auto *bytes = reinterpret_cast<const uchar *>(m_exif.constData()) + at;
        return m_little ? qFromLittleEndian<quint16>(bytes) : qFromBigEndian<quint16>(bytes);
    }
    quint32 read32(qsizetype at) const
    {
        const auto *bytes = reinterpret_cast<const uchar *>(m_exif.constData()) + at;
        return m_little ? qFromLittleEndian<quint32>(bytes) : qFromBigEndian<quint32>(bytes);
    }
    void write16(qsizetype at, quint16 value)
    {
        auto *bytes = reinterpret_cast<uchar *>(m_exif.data()) + at;
        if (m_little)
            qToLittleEndian<quint16>(value, bytes);
        else
            qToBigEndian<quint16>(value, bytes);
    }

    // The offset of the first directory; nothing when the block is not sound.
    std::optional<qsizetype> firstDirectory() const { return m_sound ? directoryAt(read32(4)) : std::nullopt; }

    std::optional<qsizetype> directoryAt(quint32 offset) const
    {
        // The offset must lie past the 8-byte header and leave room for the 2-byte entry count.
        if (offset < 8 || qsizetype(offset) > m_exif.size() - 2)
            return std::nullopt;
        const qsizetype directory = qsizetype(offset);
        // The whole directory must fit: 3 entries at offset 8 need 8 + 2 + 36 = 46 bytes.
        if (directory + 2 + qsizetype(read16(directory)) * EntrySize > m_exif.size())
            return std::nullopt;
        return directory;
    }

    // The offset of the entry for `tag` in the directory, or nothing.
    std::optional<qsizetype> entry(qsizetype directory, quint16 tag) const
    {
        // directoryAt has already checked that every entry lies inside the block, so these reads
        // stay in bounds.
        const int entries = read16(directory);
        for (int i = 0; i < entries; ++i) {
            const qsizetype at = directory + 2 + qsizetype(i) * EntrySize;
            if (read16(at) == tag)
                return at;
        }
        return std::nullopt;
    }

    QByteArray &bytes() { return m_exif; }

private:
    QByteArray &m_exif;
    bool m_little = false;
    bool m_sound = false;
};

} // namespace

bool setExifOrientation(QByteArray &exif, int orientation)
{
    ExifBlock block(exif);
    const std::optional<qsizetype> directory = block.firstDirectory();
    if (!directory)
        return false;
    const std::optional<qsizetype> entry = block.entry(*directory, OrientationTag);
    // Only a SHORT entry with a count of one holds its value inline at offset 8, where it is
    // written.
    if (!entry || block.read16(*entry + 2) != ShortType || block.read32(*entry + 4) != 1)
        return false;
    block.write16(*entry + 8, quint16(orientation));
    return true;
}

bool swapExifPixelDimensions(QByteArray &exif)
{
    ExifBlock block(exif);
    const std::optional<qsizetype> first = block.firstDirectory();
    if (!first)
        return false;
    const std::optional<qsizetype> pointer = block.entry(*first, ExifDirectoryTag);
    if (!pointer)
        return false;
    // The EXIF pointer's value, read at entry offset 8, is the offset of the EXIF directory.
    const std::optional<qsizetype> directory = block.directoryAt(block.read32(*pointer + 8));
    if (!directory)
        return false;
    const std::optional<qsizetype> x = block.entry(*directory, PixelXDimensionTag);
    const std::optional<qsizetype> y = block.entry(*directory, PixelYDimensionTag);
    if (!x && !y)
        return false;
    if (x && y) {
        // Type, count and value go over whole; the tags stay in their sorted places.
        char *bytes = block.bytes().data();
        std::swap_ranges(bytes + *x + 2, bytes + *x + EntrySize, bytes + *y + 2);
    } else {
        // The two tags are neighbours in the order, so renaming one keeps it sorted.
        block.write16(x ? *x : *y, x ? PixelYDimensionTag : PixelXDimensionTag);
    }
    return true;
}

} // namespace markwell
