/*
 * Adds EXIF tags from a separate EXIF block to a TIFF already written to an open stdio stream,
 * using exiv2. embedMetadataInTiff decodes the source EXIF, reads the whole file back with
 * readWhole, and lets exiv2 merge in the tags the file lacks and rewrite the TIFF in memory.
 * contentsOf and decodedText then check that pixels, structure tags, ICC profile, orientation, XMP
 * and IPTC came through unchanged, and only then does writeWhole put the result over the file. A
 * mismatch leaves the file's bytes as they were and reports why through the optional error text.
 * Truncation goes through a caller-supplied function, or ftruncate on the stream's descriptor when
 * none is given.
 */
#include "ExifInTiff.h"

#include "ExivSupport.h"

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace markwell {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Returns false in every case, so callers can write "return fail(...)".
bool fail(QString *error, const QString &reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

bool readWhole(std::FILE *file, std::vector<Exiv2::byte> &bytes, QString *error)
{
    // fflush first, so bytes still buffered in the stream are in the file before its size is
    // taken.
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_END) != 0)
        return fail(error, QStringLiteral("the TIFF cannot be read back: ") + systemError(errno));
    const off_t size = ::ftello(file);
    // Fewer than 8 bytes cannot hold a TIFF header. The upper bound keeps the size within the
    // 32-bit lengths the parsing below casts to.
    if (size < 8 || size > off_t(0x7fffffff))
        return fail(error, QStringLiteral("the TIFF cannot be read back: it has %1 bytes").arg(qint64(size)));
    bytes.resize(size_t(size));
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return fail(error, QStringLiteral("the TIFF cannot be read back: ") + systemError(errno));
    return true;
}

// Writes `bytes` over the file from its start and cuts it to their length. When that fails
// half way, the file is cut to nothing so that no one takes it for whole.
bool writeWhole(std::FILE *file, const Exiv2::byte *bytes, size_t size, QString *error, const FileTruncation &truncate)
{
    // Each step runs only if the one before succeeded. The final truncate drops the old tail when
    // the new TIFF is shorter than the old one.
    const bool written = std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(bytes, 1, size, file) == size &&
                         std::fflush(file) == 0 && truncate(file, qint64(size));
    if (written)
        return true;
    // errno is saved before the cleanup calls can change it, so the message names the step that
    // failed.
    const int code = errno;
    // The stream's error state is cleared so the cut to zero can still run, and the position is
    // reset only if that cut worked.
    std::clearerr(file);
    std::fflush(file);
    if (truncate(file, 0))
        std::fseek(file, 0, SEEK_SET);
    return fail(error, QStringLiteral("the TIFF with its EXIF cannot be written: ") + systemError(code));
}

// The numbers of a tag in `exif`, empty when it is not there.
std::vector<long> numbers(const Exiv2::ExifData &exif, const char *key)
{
    std::vector<long> values;
    const auto datum = exif.findKey(Exiv2::ExifKey(key));
    if (datum != exif.end())
        for (long i = 0; i < datum->count(); ++i)
            values.push_back(datum->toLong(i));
    return values;
}

// The parts of a TIFF that must come through exiv2's rewrite unchanged.
struct TiffContents
{
    std::vector<std::pair<std::string, std::string>> structure; // structure tags and their values
    std::vector<QByteArray> pixelData;                          // each strip's or tile's bytes
    QByteArray iccProfile;
    QByteArray orientation;
};

bool contentsOf(const Exiv2::byte *bytes, size_t size, TiffContents &contents)
{
    Exiv2::ExifData exif;
    // The bytes are parsed as a TIFF, so the same routine reads both the original file and exiv2's
    // output.
    Exiv2::ExifParser::decode(exif, bytes, std::uint32_t(size));
    for (const Exiv2::Exifdatum &datum : exif) {
        if (datum.groupName() != "Image")
            continue;
        if (exiv::isStructureTag(datum.tag()) || datum.tag() == 0x0112) {
            std::string value;
            // The bytes of tag 0x8773 are kept raw in iccProfile. Tag 0x0112 is kept as text in
            // orientation whether or not isStructureTag counts it.
            if (datum.tag() == 0x8773) {
                Exiv2::DataBuf profile(datum.size());
                datum.copy(profile.pData_, Exiv2::littleEndian);
                contents.iccProfile = QByteArray(reinterpret_cast<const char *>(profile.pData_), profile.size_);
            } else if (datum.tag() == 0x0112) {
                contents.orientation = QByteArray::fromStdString(datum.toString());
            } else if (datum.tag() != 0x0111 && datum.tag() != 0x0144 && datum.tag() != 0x02bc &&
                       datum.tag() != 0x83bb && datum.tag() != 0x8649) {
                // Offsets move; XMP and IPTC may be encoded anew, and are compared apart.
                contents.structure.emplace_back(datum.key(), datum.toString());
            }
        }
    }
    // When tile offsets are present they win over strip offsets, and the byte counts come from the
    // matching tag.
    const bool tiled = exif.findKey(Exiv2::ExifKey("Exif.Image.TileOffsets")) != exif.end();
    const std::vector<long> offsets = numbers(exif, tiled ? "Exif.Image.TileOffsets" : "Exif.Image.StripOffsets");
    const std::vector<long> counts = numbers(exif, tiled ? "Exif.Image.TileByteCounts" : "Exif.Image.StripByteCounts");
    if (offsets.empty() || offsets.size() != counts.size())
        return false;
    for (size_t i = 0; i < offsets.size(); ++i) {
        // Each block must lie inside the file. Offset 110 with count 0 in a 110-byte file passes;
        // offset 100 with count 20 fails, because 20 > 110 - 100.
        if (offsets[i] < 0 || counts[i] < 0 || size_t(offsets[i]) > size ||
            size_t(counts[i]) > size - size_t(offsets[i]))
            return false;
        // The block bytes themselves are copied, so before and after compare pixels even though
        // their offsets differ.
        contents.pixelData.emplace_back(reinterpret_cast<const char *>(bytes + offsets[i]), qsizetype(counts[i]));
    }
    return true;
}

bool operator==(const TiffContents &a, const TiffContents &b)
{
    // structure is compared in order, so the same tags in another order count as a change.
    return a.structure == b.structure && a.pixelData == b.pixelData && a.iccProfile == b.iccProfile &&
           a.orientation == b.orientation;
}

// The XMP and IPTC as decoded, to compare what exiv2 may have encoded anew.
std::string decodedText(const Exiv2::XmpData &xmp, const Exiv2::IptcData &iptc)
{
    std::string text;
    for (const Exiv2::Xmpdatum &datum : xmp)
        text += datum.key() + '=' + datum.toString() + '\n';
    for (const Exiv2::Iptcdatum &datum : iptc)
        text += datum.key() + '=' + datum.toString() + '\n';
    return text;
}

bool isPointerTag(std::uint16_t tag)
{
    return tag == 0x8769 || tag == 0x8825 || tag == 0xa005; // Exif, GPS and interoperability IFDs
}

// Adds to `target` the source's tags that a result keeps and that `target` lacks.
// Returns how many were added.
int mergeSourceExif(const Exiv2::ExifData &source, Exiv2::ExifData &target)
{
    int added = 0;
    for (const Exiv2::Exifdatum &datum : source) {
        const std::string group = datum.groupName();
        // Groups that isKeptGroup rejects, structure tags of the Image group and IFD pointer tags
        // are never copied. That keeps the file's own layout tags as the only ones describing it.
        if (!exiv::isKeptGroup(group) || (group == "Image" && exiv::isStructureTag(datum.tag())) ||
            isPointerTag(datum.tag()))
            continue;
        // Tags already in the file win, and the source's tag of the same key is dropped.
        if (target.findKey(Exiv2::ExifKey(datum.key())) != target.end())
            continue;
        target.add(datum);
        ++added;
    }
    return added;
}

bool truncateByDescriptor(std::FILE *file, qint64 size)
{
    // ftruncate works on the descriptor, not the stream, so the stream must be flushed first;
    // writeWhole does that before each call.
    const int descriptor = ::fileno(file);
    return descriptor >= 0 && ::ftruncate(descriptor, off_t(size)) == 0;
}

} // namespace

bool embedMetadataInTiff(std::FILE *file, const EmbeddedMetadata &metadata, QString *error,
                         const FileTruncation &truncate)
{
    if (error != nullptr)
        error->clear();
    if (file == nullptr)
        return fail(error, QStringLiteral("no file"));
    // With no EXIF there is nothing to add, and the file is left untouched.
    if (metadata.exif.isEmpty())
        return true;
    exiv::initialise();
    QString exivLog;
    // exiv2's messages gather in exivLog while capture lives, to be added to an exception's
    // reason.
    exiv::LogCapture capture(&exivLog);

    Exiv2::ExifData sourceExif;
    try {
        Exiv2::ExifParser::decode(sourceExif, reinterpret_cast<const Exiv2::byte *>(metadata.exif.constData()),
                                  std::uint32_t(metadata.exif.size()));
    } catch (...) {
        sourceExif.clear();
    }
    // EXIF that cannot be decoded is a warning, not a failure. The error text is set but true is
    // returned, and the TIFF stays as written.
    if (sourceExif.empty()) {
        if (error != nullptr)
            *error = QStringLiteral("the EXIF cannot be read and was left out");
        return true;
    }

    std::vector<Exiv2::byte> original;
    if (!readWhole(file, original, error))
        return false;

    try {
        TiffContents before;
        if (!contentsOf(original.data(), original.size(), before))
            return fail(error, QStringLiteral("the TIFF has no pixel data that can be found"));

        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(original.data(), long(original.size())).release());
        if (!image || image->imageType() != Exiv2::ImageType::tiff)
            return fail(error, QStringLiteral("not a TIFF that exiv2 can write"));
        image->readMetadata();
        // Taken before the merge, so the check after the rewrite compares against the file's XMP
        // and IPTC as they were.
        const std::string xmpAndIptcBefore = decodedText(image->xmpData(), image->iptcData());
        if (mergeSourceExif(sourceExif, image->exifData()) == 0) {
            // Nothing was added, so the stream is left at its end, as it would be after a write.
            std::fseek(file, 0, SEEK_END);
            return true;
        }
        // Write the file's own XMP packet as it is, not encoded anew from what exiv2 made of it.
        image->writeXmpFromPacket(true);
        image->writeMetadata();

        Exiv2::BasicIo &io = image->io();
        // writeMetadata left the new TIFF in the image's io, which is opened and mapped read-only
        // to get at its bytes.
        if (io.open() != 0)
            return fail(error, QStringLiteral("exiv2 gave no result"));
        const long size = io.size();
        const Exiv2::byte *bytes = size > 0 ? io.mmap(false) : nullptr;
        if (bytes == nullptr) {
            io.close();
            return fail(error, QStringLiteral("exiv2 gave no result"));
        }

        // Check what exiv2 made: the same pixels, structure, profile, orientation, XMP and IPTC.
        TiffContents after;
        // contentsOf must succeed on the result as well. A result whose pixel blocks cannot be
        // found counts as changed.
        const bool sameContents = contentsOf(bytes, size_t(size), after) && after == before;
        bool sameXmpAndIptc = false;
        if (sameContents) {
            std::unique_ptr<Exiv2::Image> check(Exiv2::ImageFactory::open(bytes, size).release());
            if (check) {
                check->readMetadata();
                // The result is parsed anew, so the comparison sees what a later reader of the
                // file would see.
                sameXmpAndIptc = decodedText(check->xmpData(), check->iptcData()) == xmpAndIptcBefore;
            }
        }
        if (!sameContents || !sameXmpAndIptc) {
            // Every path after the mapping unmaps and closes io before returning.
            io.munmap();
            io.close();
            return fail(error, sameContents ? QStringLiteral("exiv2 changed the XMP or IPTC of the TIFF")
                                            : QStringLiteral("exiv2 changed the pixels or structure of the TIFF"));
        }
        // A null truncate falls back to ftruncate on the stream's descriptor.
        const bool written = writeWhole(file, bytes, size_t(size), error, truncate ? truncate : truncateByDescriptor);
        io.munmap();
        io.close();
        return written;
    } catch (...) {
        // Newlines in exiv2's log are turned into "; " so the reason stays on one line.
        QString reason = QStringLiteral("exiv2 cannot add the EXIF: ") + exiv::currentExceptionText();
        if (!exivLog.isEmpty())
            reason +=
                QStringLiteral(" (") + exivLog.replace(QLatin1Char('\n'), QStringLiteral("; ")) + QLatin1Char(')');
        return fail(error, reason);
    }
}

} // namespace markwell
