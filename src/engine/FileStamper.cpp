#include "FileStamper.h"

#include "JpegStream.h"

#include <algorithm>

namespace markwell {

std::unique_ptr<FileStamper> FileStamper::prepare(const StampSettings &settings, const ImageLimits &limits,
                                                  std::optional<FileFailure> *why)
{
    std::unique_ptr<FileStamper> stamper(new FileStamper);
    stamper->m_markType = settings.markType;
    stamper->m_limits = limits;
    if (settings.markType == MarkType::Picture) {
        stamper->m_picture = loadStampPicture(settings.markImagePath, limits, why);
        if (!stamper->m_picture)
            return nullptr;
        stamper->m_stampSize = stamper->m_picture->size;
    } else {
        stamper->m_stampSize = measureTextStamp(settings.markText, settings.markFont);
    }
    // Set once for the run; the slider keeps the quality within 0..99, a configuration
    // file need not.
    stamper->m_jpegQuality = std::clamp<qint32>(settings.jpegQuality, 0, 99);
    ilSetInteger(IL_JPG_QUALITY, stamper->m_jpegQuality);
    return stamper;
}

std::optional<QSize> FileStamper::load(const QString &source, const QString &destination,
                                       std::optional<FileFailure> *why, const ImageCheck *checked)
{
    m_streamedSource.clear();
    // Each file is checked once, here or by the caller.
    const ImageCheck check = checked ? *checked : checkImageFile(source, m_limits);
    if (check.refusal) {
        if (why)
            *why = check.refusal;
        return std::nullopt;
    }
    if (JpegStream::writesJpeg(destination)) {
        if (const std::optional<QSize> size = JpegStream::probe(source)) {
            m_streamedSource = source;
            m_streamedSize = *size;
            return size;
        }
    }
    if (!loadImage(m_work, source, m_limits, why, &check))
        return std::nullopt;
    return m_work.size();
}

FileStamper::Outcome FileStamper::stampAndSave(QPoint position, const StampSettings &current,
                                               const QString &destination, std::optional<FileFailure> *why,
                                               const QString &temporary,
                                               std::unique_ptr<CheckedFile> *deferredCommit)
{
    QString reason;
    const auto noted = [&](Outcome outcome) {
        if (why && outcome == Outcome::NotLoaded)
            *why = FileFailure{QStringLiteral("LogDamaged"), {}};
        else if (why && outcome == Outcome::NotSaved && !reason.isEmpty())
            *why = FileFailure::system(reason);
        return outcome;
    };
    if (!m_streamedSource.isEmpty()) {
        PlacedStamp placed;
        if (m_picture) {
            placed = {*m_picture, position};
        } else {
            std::optional<PlacedStamp> text =
                textStampLayer(current.markText, current.markFont, position, m_streamedSize);
            if (!text)
                return noted(Outcome::NotSaved);
            placed = std::move(*text);
        }
        switch (JpegStream::stampAndSave(m_streamedSource, placed.stamp, placed.position, m_jpegQuality, destination,
                                         &reason, temporary, deferredCommit)) {
        case JpegStream::Outcome::Saved:
            return Outcome::Saved;
        case JpegStream::Outcome::NotLoaded:
            return noted(Outcome::NotLoaded);
        case JpegStream::Outcome::NotSaved:
            return noted(Outcome::NotSaved);
        }
    }
    if (!stamp(position, current))
        return noted(Outcome::NotSaved);
    return saveImage(m_work, destination, &reason, temporary, deferredCommit) ? Outcome::Saved
                                                                                : noted(Outcome::NotSaved);
}

bool FileStamper::stamp(QPoint position, const StampSettings &current)
{
    return m_picture ? overlayStamp(m_work, *m_picture, position)
                     : drawTextStamp(m_work, current.markText, current.markFont, position);
}

} // namespace markwell
