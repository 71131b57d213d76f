#include "FileStamper.h"

#include "CheckedFile.h"
#include "ColourConversion.h"
#include "DevilFormat.h"
#include "ExifOrientation.h"
#include "JpegLossless.h"
#include "JpegMarkers.h"
#include "JpegStream.h"
#include "MetadataTexts.h"
#include "Orientation.h"
#include "PhotoMetadata.h"
#include "StdioFile.h"
#include "WebpWriter.h"

#include <QDate>
#include <QFileInfo>

#include <algorithm>

namespace markwell {

namespace {

// Formats whose results keep the source's pixel order and say how to show it; the
// others are written the way they show. Many WebP viewers pass over the orientation, so
// a WebP result is turned upright too.
bool holdsOrientation(const QString &destination)
{
    const QString suffix = QFileInfo(destination).suffix().toLower();
    return JpegStream::writesJpeg(destination) || suffix == u"png" || suffix == u"tif" || suffix == u"tiff";
}

bool writesWebp(const QString &destination)
{
    return QFileInfo(destination).suffix().compare(u"webp", Qt::CaseInsensitive) == 0;
}

// The TIFF reader under the image library reads a picture with an orientation as
// RGBA, already mirrored by the part of the orientation that keeps the sides: left to
// right for 2 and 6, both ways (a half turn) for 3 and 7, top to bottom for 4 and 8.
int turnMadeByTiffReader(int orientation)
{
    return (validOrientation(orientation) - 1) % 4 + 1;
}

} // namespace

FileStamper::FileStamper() = default;
FileStamper::~FileStamper() = default;

std::unique_ptr<FileStamper> FileStamper::prepare(const StampSettings &settings, const ImageLimits &limits,
                                                  std::optional<FileFailure> *why)
{
    std::unique_ptr<FileStamper> stamper(new FileStamper);
    stamper->m_markType = settings.markType;
    stamper->m_limits = limits;
    stamper->m_colours = std::make_unique<StampColourConverter>();
    std::optional<StampPicture> picture;
    if (settings.markType == MarkType::Picture) {
        picture = loadStampPicture(settings.markImagePath, limits, why);
        if (!picture)
            return nullptr;
        stamper->m_colouredStamp = picture->hasColour;
    } else {
        const auto isColour = [](quint32 bgr) {
            const QColor colour = colorFromBgr(bgr);
            return colour.red() != colour.green() || colour.green() != colour.blue();
        };
        const StampEffects &effects = settings.effects;
        stamper->m_colouredStamp = isColour(settings.markFont.color) ||
                                   (effects.outline && isColour(effects.outlineColor)) ||
                                   (effects.shadow && isColour(effects.shadowColor));
    }
    stamper->m_maker = std::make_unique<StampMaker>(std::move(picture), settings.effects, *stamper->m_colours);
    // Set once for the run; the slider keeps the quality within 0..99, a configuration
    // file need not. JPEG results that can't keep their source's compression, and lossy
    // WebP results, are made at the best quality when that is asked for.
    stamper->m_jpegFromSource = settings.jpegQualityFromSource;
    stamper->m_jpegQuality =
        settings.jpegQualityFromSource ? MaxJpegQuality : std::clamp<qint32>(settings.jpegQuality, 0, MaxJpegQuality);
    ilSetInteger(IL_JPG_QUALITY, stamper->m_jpegQuality);
    stamper->m_webpLossless = settings.webpLossless;
    return stamper;
}

std::optional<QSize> FileStamper::load(const QString &source, const QString &destination,
                                       std::optional<FileFailure> *why, const ImageCheck *checked)
{
    m_streamedSource.clear();
    m_extras = ResultExtras();
    m_orientation = 1;
    m_imageProfile.clear();
    // Each file is checked once, here or by the caller.
    const ImageCheck check = checked ? *checked : checkImageFile(source, m_limits);
    if (check.refusal) {
        if (why)
            *why = check.refusal;
        return std::nullopt;
    }
    const bool jpegSource = check.header.format == u"jpeg";
    std::optional<JpegSourceFacts> jpegFacts = jpegSource ? readJpegSourceFacts(source) : std::nullopt;
    bool grey = false;
    std::optional<SourceBlocks> blocks;
    // The streamed way takes the JPEGs whose make-up its result follows.
    if (JpegStream::writesJpeg(destination) && jpegFacts && jpegFacts->components != 0) {
        m_streamedSource = source;
        m_storedSize = jpegFacts->size;
        grey = jpegFacts->components == 1;
    } else {
        if (!loadImage(m_work, source, m_limits, why, &check, &blocks))
            return std::nullopt;
        m_storedSize = m_work.size();
        grey = isGreyFormat(ilGetInteger(IL_IMAGE_FORMAT));
    }

    // What our own decoders found beside the pixels; exiv2 reads the other formats.
    EmbeddedMetadata metadata =
        blocks ? photoMetadataFromBlocks(*blocks, m_storedSize) : readPhotoMetadata(source, m_storedSize);
    m_orientation = validOrientation(metadata.orientation);
    const auto damaged = [why] {
        if (why)
            *why = FileFailure{QStringLiteral("LogDamaged"), {}};
        return std::nullopt;
    };
    // Mirroring twice puts the pixels back in their stored order.
    const int madeByReader = check.header.format == u"tiff" ? turnMadeByTiffReader(m_orientation) : 1;
    if (m_streamedSource.isEmpty() && madeByReader != 1 && !turnUpright(m_work, madeByReader))
        return damaged();
    if (!holdsOrientation(destination) && m_orientation != 1) {
        if (!turnUpright(m_work, m_orientation))
            return damaged();
        m_storedSize = m_work.size();
        // A quarter turn swaps the sides the EXIF gives.
        if (m_orientation >= 5)
            swapExifPixelDimensions(metadata.exif);
        m_orientation = 1;
        setExifOrientation(metadata.exif, 1);
        if (metadata.orientation != 0)
            metadata.orientation = 1;
    }

    // The stamp is blended in the photo's colours when its profile fits the result: an
    // RGB profile on colour pixels, a grey one on pixels that stay grey. Any other
    // profile (CMYK ink read as RGB, grey pixels turned colour by the stamp) would be
    // untrue of the result, which then goes without one and is taken as sRGB.
    const QByteArray space = iccColourSpace(metadata.iccProfile);
    // Kept compression keeps a grey JPEG grey under any stamp.
    const bool staysGrey = grey && (!m_colouredStamp || (m_jpegFromSource && !m_streamedSource.isEmpty()));
    const bool fits = (space == "RGB " && !grey) || (space == "GRAY" && staysGrey);
    if (fits)
        m_imageProfile = metadata.iccProfile;
    else
        metadata.iccProfile.clear();

    m_extras.jpeg.quality = m_jpegQuality;
    m_extras.jpeg.source = jpegFacts;
    m_extras.jpeg.markers = jpegMetadataMarkers(metadata);
    m_extras.webp = WebpEncoding{m_webpLossless, m_jpegQuality};
    m_extras.metadata = std::move(metadata);

    const QSize upright = uprightSize(m_storedSize, m_orientation);
    TokenSource tokens;
    tokens.path = source;
    tokens.size = upright;
    tokens.modified = QFileInfo(source).lastModified();
    tokens.counter = m_counter;
    tokens.today = QDate::currentDate();
    // Read only when the text asks for a value, and then once.
    auto texts = std::make_shared<MetadataTexts>(source);
    tokens.metadata = [texts](const QString &key) { return texts->value(key); };
    m_maker->beginFile(upright, m_imageProfile, tokens);
    return upright;
}

QSize FileStamper::stampSizeFor(const StampSettings &current)
{
    return m_maker->stampSize(current);
}

std::optional<StampLayout> FileStamper::layoutStamp(QPoint position, const StampSettings &current)
{
    const std::optional<UprightStamp> placed = m_maker->place(position, current);
    if (!placed)
        return std::nullopt;
    if (m_orientation == 1)
        return StampLayout(*placed->picture, placed->positions);
    // The stamp is turned once, as if it were a picture of its own; each copy's place
    // follows its rectangle into the stored pixels.
    const QSize stampSide = placed->picture->size;
    m_storedStamp =
        stampInStoredPixels(*placed->picture, QPoint(0, 0), uprightSize(stampSide, m_orientation), m_orientation).stamp;
    std::vector<QPoint> positions;
    positions.reserve(placed->positions.size());
    for (const QPoint at : placed->positions)
        positions.push_back(storedRect(QRect(at, stampSide), m_storedSize, m_orientation).topLeft());
    return StampLayout(m_storedStamp, std::move(positions));
}

FileStamper::Outcome FileStamper::stampAndSave(QPoint position, const StampSettings &current,
                                               const QString &destination, std::optional<FileFailure> *why,
                                               const QString &temporary, std::unique_ptr<CheckedFile> *deferredCommit)
{
    QString reason;
    const auto noted = [&](Outcome outcome) {
        if (why && outcome == Outcome::NotLoaded)
            *why = FileFailure{QStringLiteral("LogDamaged"), {}};
        else if (why && outcome == Outcome::NotSaved && !reason.isEmpty())
            *why = FileFailure::system(reason);
        return outcome;
    };
    if (writesWebp(destination) && (m_storedSize.width() > maxWebpSide || m_storedSize.height() > maxWebpSide)) {
        if (why)
            *why = FileFailure{QStringLiteral("LogTooLargeForWebp"),
                               {QString::number(m_storedSize.width()), QString::number(m_storedSize.height()),
                                QString::number(maxWebpSide)}};
        return Outcome::NotSaved;
    }
    const std::optional<StampLayout> layout = layoutStamp(position, current);
    if (!layout)
        return noted(Outcome::NotSaved);
    if (!m_streamedSource.isEmpty() && m_jpegFromSource) {
        switch (stampKeepingCompression(*layout, destination, &reason, temporary, deferredCommit)) {
        case LosslessOutcome::Saved:
            return Outcome::Saved;
        case LosslessOutcome::NotLoaded:
            return noted(Outcome::NotLoaded);
        case LosslessOutcome::NotSaved:
            return noted(Outcome::NotSaved);
        case LosslessOutcome::Unsuitable:
            break; // made afresh, as any other JPEG
        }
    }
    if (!m_streamedSource.isEmpty()) {
        switch (JpegStream::stampAndSave(m_streamedSource, *layout, m_extras.jpeg, destination, &reason, temporary,
                                         deferredCommit)) {
        case JpegStream::Outcome::Saved:
            return Outcome::Saved;
        case JpegStream::Outcome::NotLoaded:
            return noted(Outcome::NotLoaded);
        case JpegStream::Outcome::NotSaved:
            return noted(Outcome::NotSaved);
        }
    }
    if (!layout->overlay(m_work))
        return noted(Outcome::NotSaved);
    return saveImage(m_work, destination, &reason, temporary, deferredCommit, &m_extras) ? Outcome::Saved
                                                                                         : noted(Outcome::NotSaved);
}

LosslessOutcome FileStamper::stampKeepingCompression(const StampLayout &layout, const QString &destination,
                                                     QString *reason, const QString &temporary,
                                                     std::unique_ptr<CheckedFile> *deferredCommit)
{
    const StdioFile input = openStdioFile(m_streamedSource, "rb");
    if (!input)
        return LosslessOutcome::NotLoaded;
    auto checked = std::make_unique<CheckedFile>(destination, temporary);
    if (!checked->open()) {
        *reason = checked->errorString();
        return LosslessOutcome::NotSaved;
    }
    LosslessStamp lossless;
    lossless.area = layout.bounds();
    lossless.blend = [&layout](std::uint8_t *pixels, int firstColumn, int width, int components, int row) {
        layout.blendRow(pixels, firstColumn, width, components == 1 ? IL_LUMINANCE : IL_RGB, row);
    };
    const LosslessOutcome outcome =
        stampJpegLosslessly(input.get(), checked->stream(), lossless, m_extras.jpeg.markers, reason);
    if (outcome != LosslessOutcome::Saved) {
        const QString writeError = checked->errorString();
        if (outcome == LosslessOutcome::NotSaved && !writeError.isEmpty())
            *reason = writeError;
        return outcome; // the temporary file goes with `checked`
    }
    if (deferredCommit != nullptr) {
        *deferredCommit = std::move(checked);
        return LosslessOutcome::Saved;
    }
    if (!checked->commit()) {
        *reason = checked->errorString();
        return LosslessOutcome::NotSaved;
    }
    return LosslessOutcome::Saved;
}

bool FileStamper::stamp(QPoint position, const StampSettings &current)
{
    const std::optional<StampLayout> layout = layoutStamp(position, current);
    return layout && layout->overlay(m_work);
}

} // namespace markwell
