#include "ExivSupport.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>

namespace markwell::exiv {

namespace {

thread_local QString *capturedLog = nullptr;
thread_local int capturedLines = 0;

constexpr int maximumCapturedLines = 4;

void logHandler(int level, const char *message)
{
    QString *text = capturedLog;
    if (text == nullptr || level < Exiv2::LogMsg::warn || message == nullptr)
        return;
    if (capturedLines >= maximumCapturedLines)
        return;
    ++capturedLines;
    if (!text->isEmpty())
        text->append(QLatin1Char('\n'));
    text->append(QString::fromUtf8(message).trimmed());
}

// Sorted, for binary search.
constexpr std::array<unsigned, 60> structureTags = {
    0x00fe, // NewSubfileType
    0x00ff, // SubfileType
    0x0100, // ImageWidth
    0x0101, // ImageLength
    0x0102, // BitsPerSample
    0x0103, // Compression
    0x0106, // PhotometricInterpretation
    0x0107, // Thresholding
    0x0108, // CellWidth
    0x0109, // CellLength
    0x010a, // FillOrder
    0x0111, // StripOffsets
    0x0115, // SamplesPerPixel
    0x0116, // RowsPerStrip
    0x0117, // StripByteCounts
    0x0118, // MinSampleValue
    0x0119, // MaxSampleValue
    0x011c, // PlanarConfiguration
    0x0120, // FreeOffsets
    0x0121, // FreeByteCounts
    0x0122, // GrayResponseUnit
    0x0123, // GrayResponseCurve
    0x0124, // T4Options
    0x0125, // T6Options
    0x012d, // TransferFunction (of the stored values)
    0x013d, // Predictor
    0x0140, // ColorMap
    0x0141, // HalftoneHints
    0x0142, // TileWidth
    0x0143, // TileLength
    0x0144, // TileOffsets
    0x0145, // TileByteCounts
    0x014a, // SubIFDs
    0x014c, // InkSet
    0x014d, // InkNames
    0x014e, // NumberOfInks
    0x0150, // DotRange
    0x0151, // TargetPrinter
    0x0152, // ExtraSamples
    0x0153, // SampleFormat
    0x0154, // SMinSampleValue
    0x0155, // SMaxSampleValue
    0x0156, // TransferRange
    0x015b, // JPEGTables
    0x0200, // JPEGProc
    0x0201, // JPEGInterchangeFormat
    0x0202, // JPEGInterchangeFormatLength
    0x0203, // JPEGRestartInterval
    0x0205, // JPEGLosslessPredictors
    0x0206, // JPEGPointTransforms
    0x0207, // JPEGQTables
    0x0208, // JPEGDCTables
    0x0209, // JPEGACTables
    0x0211, // YCbCrCoefficients
    0x0212, // YCbCrSubSampling
    0x0214, // ReferenceBlackWhite
    0x02bc, // XMLPacket: the XMP travels on its own
    0x83bb, // IPTCNAA: the IPTC travels on its own
    0x8649, // ImageResources (Photoshop), where a TIFF may keep its IPTC
    0x8773, // InterColorProfile: the ICC profile travels on its own
};

static_assert(std::is_sorted(structureTags.begin(), structureTags.end()));

} // namespace

void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(logHandler);
        try {
            // Namespace registrations by exiv2 are serialised with this lock.
            static std::recursive_mutex xmpLock;
            Exiv2::XmpParser::initialize(
                [](void *lock, bool lockUnlock) {
                    auto *mutex = static_cast<std::recursive_mutex *>(lock);
                    if (lockUnlock)
                        mutex->lock();
                    else
                        mutex->unlock();
                },
                &xmpLock);
        } catch (...) {
            // exiv2 then fails on XMP alone, which every caller catches.
        }
    });
}

LogCapture::LogCapture(QString *text)
    : previous_(capturedLog)
{
    capturedLog = text;
    capturedLines = 0;
}

LogCapture::~LogCapture()
{
    capturedLog = previous_;
}

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

bool isStructureTag(unsigned tag)
{
    return std::binary_search(structureTags.begin(), structureTags.end(), tag);
}

bool isKeptGroup(const std::string &group)
{
    if (group == "Image" || group == "Photo" || group == "GPSInfo" || group == "Iop" || group == "MakerNote")
        return true;
    try {
        return Exiv2::ExifTags::isMakerGroup(group);
    } catch (...) {
        return false;
    }
}

void removeSourceStructure(Exiv2::ExifData &exif)
{
    for (auto datum = exif.begin(); datum != exif.end();) {
        const std::string group = datum->groupName();
        const bool drop = !isKeptGroup(group) || (group == "Image" && isStructureTag(datum->tag()));
        datum = drop ? exif.erase(datum) : std::next(datum);
    }
}

QString currentExceptionText()
{
    try {
        throw;
    } catch (const Exiv2::AnyError &error) {
        return QString::fromUtf8(error.what());
    } catch (const std::bad_alloc &) {
        return QStringLiteral("out of memory");
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace markwell::exiv
