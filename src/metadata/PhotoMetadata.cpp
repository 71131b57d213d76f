/*
 * Gathers what a result image carries over from a source: EXIF re-encoded for the result, the ICC
 * profile, IPTC records and the XMP packet, all in one EmbeddedMetadata. readPhotoMetadata opens a
 * file with exiv2, while photoMetadataFromBlocks starts from blocks that a decoder has already
 * pulled out. Both pass the EXIF through exifForResult and the profile through checkedIccProfile,
 * and they report each part's failure as text in `warning` instead of throwing. Each part is tried
 * on its own, so one bad block loses only that block. A Photoshop file's profile comes from
 * psdIccProfile, which walks the resource section itself.
 */
#include "PhotoMetadata.h"

#include "ExivSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <cstring>
#include <memory>

namespace markwell {

namespace {

// This is the fixed size of an ICC header; anything shorter cannot be a profile.
constexpr qint64 iccHeaderSize = 128;
// Far above any real profile; a resource claiming more is not read.
constexpr qint64 maximumPsdIccSize = 64 * 1024 * 1024;

quint32 bigEndian32(const char *bytes)
{
    // Decoding is independent of the host's byte order. The unsigned char cast keeps bytes above
    // 0x7f from sign-extending.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

quint16 bigEndian16(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return quint16((b[0] << 8) | b[1]);
}

// exiv2 0.27 does not read the ICC profile of a Photoshop file (image resource 1039),
// so it is found here: the header, the colour mode data skipped, then the resource
// blocks, each "8BIM", a 16-bit id, a Pascal name padded to an even length, a 32-bit
// size and the data padded to an even length. Reads only the resource section.
QByteArray psdIccProfile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 fileSize = file.size();
    char header[30];
    if (file.read(header, 30) != 30 || std::memcmp(header, "8BPS", 4) != 0)
        return {};
    // The 26-byte header is followed by the 4-byte length of the colour mode data.
    const qint64 colourModeLength = bigEndian32(header + 26);
    // Positions are qint64, so a length near 4 GiB cannot overflow. Each one is checked against
    // the file or section size before it is read.
    qint64 position = 30 + colourModeLength;
    char length[4];
    if (position + 4 > fileSize || !file.seek(position) || file.read(length, 4) != 4)
        return {};
    position += 4;
    // The end of the resource section: its length counts from just after the length field.
    const qint64 end = position + qint64(bigEndian32(length));
    if (end > fileSize)
        return {};
    // A block needs at least 12 bytes: signature, id, a two-byte empty name and the size.
    while (position + 12 <= end) {
        char block[8];
        if (!file.seek(position) || file.read(block, 8) != 8)
            return {};
        const bool photoshop = std::memcmp(block, "8BIM", 4) == 0;
        const quint16 id = bigEndian16(block + 4);
        // The length byte plus the name, rounded up to even: a length of 0 takes 2 bytes, 3 takes
        // 4, and 4 takes 6.
        const qint64 nameLength =
            (qint64(static_cast<unsigned char>(block[6])) + 2) & ~qint64(1); // with its length byte
        char size[4];
        position += 6 + nameLength;
        if (position + 4 > end || !file.seek(position) || file.read(size, 4) != 4)
            return {};
        position += 4;
        const qint64 dataSize = bigEndian32(size);
        // A block that runs past the section ends the search with no profile.
        if (position + dataSize > end)
            return {};
        // Other ids, and blocks without the 8BIM signature, are skipped but still stepped over by
        // their size.
        if (photoshop && id == 0x040f) {
            if (dataSize > maximumPsdIccSize || !file.seek(position))
                return {};
            return file.read(dataSize);
        }
        // The data is padded to an even length, so 5 bytes of data advance the position by 6.
        position += (dataSize + 1) & ~qint64(1);
    }
    return {};
}

// The profile cut to the length its header gives when it came with padding after it,
// or empty when it is not credible.
QByteArray checkedIccProfile(QByteArray profile, QStringList &problems)
{
    if (profile.isEmpty())
        return profile;
    // Truncates only when the declared length is at least 128 and below the buffer size. A
    // 3000-byte buffer declaring 2880 is cut to 2880; one declaring more than it holds is left as
    // it is and fails the check.
    if (profile.size() >= iccHeaderSize) {
        const qint64 declared = bigEndian32(profile.constData());
        if (declared >= iccHeaderSize && declared < profile.size())
            profile.truncate(qsizetype(declared));
    }
    if (!isCredibleIccProfile(profile)) {
        problems.append(QStringLiteral("the ICC profile is damaged and was left out"));
        return {};
    }
    return profile;
}

bool isIntegerType(Exiv2::TypeId type)
{
    return type == Exiv2::unsignedByte || type == Exiv2::unsignedShort || type == Exiv2::unsignedLong ||
           type == Exiv2::signedByte || type == Exiv2::signedShort || type == Exiv2::signedLong;
}

// The Orientation in `exif` when it is valid, else 0.
int orientationIn(const Exiv2::ExifData &exif)
{
    const auto datum = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // Only integer types are trusted, and values outside 1..8 count as invalid and give 0.
    if (datum == exif.end() || datum->count() < 1 || !isIntegerType(datum->typeId()))
        return 0;
    const long value = datum->toLong(0);
    return value >= 1 && value <= 8 ? int(value) : 0;
}

void setDimension(Exiv2::ExifData &exif, const char *key, int value)
{
    const auto datum = exif.findKey(Exiv2::ExifKey(key));
    if (datum == exif.end())
        return;
    // Only a tag already present is changed. A non-positive size erases it; an unsigned short tag
    // keeps its type up to 65535, so 70000 is stored as 32-bit.
    if (value <= 0) {
        exif.erase(datum);
    } else if (datum->typeId() == Exiv2::unsignedShort && value <= 0xffff) {
        const Exiv2::ValueType<std::uint16_t> stored(static_cast<std::uint16_t>(value));
        datum->setValue(&stored);
    } else {
        const Exiv2::ValueType<std::uint32_t> stored(static_cast<std::uint32_t>(value));
        datum->setValue(&stored);
    }
}

// The EXIF of the source made right for the result (see the header), or empty.
QByteArray exifForResult(Exiv2::ExifData exif, Exiv2::ByteOrder byteOrder, QSize storedSize, int &orientation)
{
    // Empty EXIF leaves `orientation` as the caller set it.
    if (exif.empty())
        return {};
    orientation = orientationIn(exif);
    // A missing or invalid Orientation is reported as 1, and the bad tag is dropped.
    if (orientation == 0) {
        orientation = 1;
        const auto invalid = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (invalid != exif.end())
            exif.erase(invalid);
    }
    // The thumbnail goes first, then the source's structure tags and the groups that are not kept.
    Exiv2::ExifThumb(exif).erase();
    exiv::removeSourceStructure(exif);
    // Without a valid size, the pixel dimension tags are erased rather than left with the source's
    // numbers.
    const bool validSize = storedSize.isValid() && !storedSize.isEmpty();
    setDimension(exif, "Exif.Photo.PixelXDimension", validSize ? storedSize.width() : 0);
    setDimension(exif, "Exif.Photo.PixelYDimension", validSize ? storedSize.height() : 0);
    // After the removals, nothing may be left to encode.
    if (exif.empty())
        return {};
    // Any order other than big-endian, including an unknown one, is encoded as little-endian.
    if (byteOrder != Exiv2::bigEndian)
        byteOrder = Exiv2::littleEndian;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, byteOrder, exif);
    return QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
}

QByteArray xmpOf(Exiv2::Image &image, const Exiv2::ExifData &exif)
{
    // Three sources are tried in order: the packet exiv2 kept, the TIFF's XMLPacket tag, and
    // finally a compact packet encoded from the parsed XmpData.
    std::string packet = image.xmpPacket();
    if (packet.empty()) {
        // A TIFF's packet, as exiv2 0.27 keeps it: only in its tag.
        const auto tag = exif.findKey(Exiv2::ExifKey("Exif.Image.XMLPacket"));
        if (tag != exif.end() && tag->size() > 0) {
            Exiv2::DataBuf bytes(tag->size());
            tag->copy(bytes.pData_, Exiv2::bigEndian);
            packet.assign(reinterpret_cast<const char *>(bytes.pData_), size_t(bytes.size_));
        }
    }
    if (packet.empty() && !image.xmpData().empty())
        Exiv2::XmpParser::encode(packet, image.xmpData(), Exiv2::XmpParser::useCompactFormat);
    // Some writers pad the packet with NUL bytes.
    while (!packet.empty() && packet.back() == '\0')
        packet.pop_back();
    return QByteArray(packet.data(), qsizetype(packet.size()));
}

} // namespace

QByteArray iccColourSpace(const QByteArray &profile)
{
    // Bytes 16 to 19 of an ICC header give the data colour space; shorter input gives empty.
    return profile.size() >= 20 ? profile.mid(16, 4) : QByteArray();
}

bool isCredibleIccProfile(const QByteArray &profile)
{
    // Needs a full header, a declared size equal to the buffer's, and the "acsp" signature at
    // offset 36.
    return profile.size() >= iccHeaderSize && bigEndian32(profile.constData()) == quint32(profile.size()) &&
           std::memcmp(profile.constData() + 36, "acsp", 4) == 0;
}

EmbeddedMetadata readPhotoMetadata(const QString &path, QSize storedSize, QString *warning)
{
    exiv::initialise();
    EmbeddedMetadata result;
    QStringList problems;
    QString exivLog;
    // Every exit goes through here, so exiv2's captured lines join the problems as one entry, with
    // newlines turned into "; ".
    const auto finish = [&] {
        if (warning != nullptr) {
            if (!exivLog.isEmpty())
                problems.append(QStringLiteral("exiv2: ") + exivLog.replace(QLatin1Char('\n'), QStringLiteral("; ")));
            *warning = problems.join(QStringLiteral("; "));
        }
        return result;
    };

    // A FileIo of our own: ImageFactory::open(path) would take "-" for standard input and
    // "http://..." for a download.
    const QFileInfo info(path);
    if (!info.isFile()) {
        problems.append(QStringLiteral("not a regular file"));
        return finish();
    }
    // Capture starts after the file check, so exiv2's warnings from opening onward reach
    // `warning`.
    exiv::LogCapture capture(&exivLog);
    std::unique_ptr<Exiv2::Image> image;
    try {
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(exiv::nativePath(path)));
        image.reset(Exiv2::ImageFactory::open(io).release());
    } catch (...) {
        problems.append(QStringLiteral("cannot be opened for its metadata: ") + exiv::currentExceptionText());
        return finish();
    }
    if (!image) {
        problems.append(QStringLiteral("not a format whose metadata can be read"));
        return finish();
    }
    try {
        // A read failure is noted but not fatal; later steps use what was read.
        image->readMetadata();
    } catch (...) {
        // What was read before the damage is kept.
        problems.append(QStringLiteral("damaged metadata: ") + exiv::currentExceptionText());
    }

    try {
        result.exif = exifForResult(image->exifData(), image->byteOrder(), storedSize, result.orientation);
    } catch (...) {
        result.exif.clear();
        // With the EXIF lost, orientation still tells whether the source had any: 1 if so, 0 if
        // not.
        result.orientation = image->exifData().empty() ? 0 : 1;
        problems.append(QStringLiteral("the EXIF could not be kept: ") + exiv::currentExceptionText());
    }

    try {
        QByteArray profile;
        // exiv2's own profile is preferred; only a PSD without one is parsed by hand.
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf *buffer = image->iccProfile();
            if (buffer->pData_ != nullptr && buffer->size_ > 0)
                profile = QByteArray(reinterpret_cast<const char *>(buffer->pData_), qsizetype(buffer->size_));
        } else if (image->imageType() == Exiv2::ImageType::psd) {
            profile = psdIccProfile(path);
        }
        result.iccProfile = checkedIccProfile(profile, problems);
    } catch (...) {
        result.iccProfile.clear();
        problems.append(QStringLiteral("the ICC profile could not be kept: ") + exiv::currentExceptionText());
    }

    try {
        if (!image->iptcData().empty()) {
            const Exiv2::DataBuf records = Exiv2::IptcParser::encode(image->iptcData());
            if (records.pData_ != nullptr && records.size_ > 0)
                result.iptc = QByteArray(reinterpret_cast<const char *>(records.pData_), qsizetype(records.size_));
        }
    } catch (...) {
        result.iptc.clear();
        problems.append(QStringLiteral("the IPTC could not be kept: ") + exiv::currentExceptionText());
    }

    try {
        // exifForResult worked on a copy, so the XMLPacket tag is still here for xmpOf.
        result.xmp = xmpOf(*image, image->exifData());
    } catch (...) {
        result.xmp.clear();
        problems.append(QStringLiteral("the XMP could not be kept: ") + exiv::currentExceptionText());
    }
    return finish();
}

EmbeddedMetadata photoMetadataFromBlocks(const SourceBlocks &blocks, QSize storedSize, QString *warning)
{
    exiv::initialise();
    EmbeddedMetadata result;
    QStringList problems;
    QString exivLog;
    {
        exiv::LogCapture capture(&exivLog);
        // An empty EXIF block leaves the orientation at its default.
        if (!blocks.exif.isEmpty()) {
            try {
                Exiv2::ExifData exif;
                const Exiv2::ByteOrder order =
                    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(blocks.exif.constData()),
                                              std::uint32_t(blocks.exif.size()));
                // Pixels the decoder turned upright show as stored.
                const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
                // With upright pixels, an existing Orientation is forced to 1 before exifForResult
                // reads it, so the result is not rotated twice.
                if (blocks.upright && orientation != exif.end()) {
                    const Exiv2::ValueType<std::uint16_t> upright(1);
                    orientation->setValue(&upright);
                }
                // A source without any EXIF tag still counts as one with EXIF.
                result.orientation = 1;
                result.exif = exifForResult(exif, order, storedSize, result.orientation);
            } catch (...) {
                result.exif.clear();
                result.orientation = 1;
                problems.append(QStringLiteral("the EXIF could not be kept: ") + exiv::currentExceptionText());
            }
        }
    }
    // The profile and XMP come straight from the blocks; only the EXIF goes through exiv2 here.
    result.iccProfile = checkedIccProfile(blocks.iccProfile, problems);
    QByteArray xmp = blocks.xmp;
    while (xmp.endsWith('\0'))
        xmp.chop(1);
    result.xmp = xmp;
    if (warning != nullptr) {
        if (!exivLog.isEmpty())
            problems.append(QStringLiteral("exiv2: ") + exivLog.replace(QLatin1Char('\n'), QStringLiteral("; ")));
        *warning = problems.join(QStringLiteral("; "));
    }
    return result;
}

int exifOrientation(const QByteArray &exifBlob)
{
    // Empty input gives 0 without starting exiv2; a blob that fails to decode also gives 0.
    if (exifBlob.isEmpty())
        return 0;
    exiv::initialise();
    QString ignored;
    exiv::LogCapture capture(&ignored);
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(exifBlob.constData()),
                                  std::uint32_t(exifBlob.size()));
        return orientationIn(exif);
    } catch (...) {
        return 0;
    }
}

} // namespace markwell
