/*
 * Checks a captured preview request and renders it in a separate worker process, reading the
 * result back from a temporary file. The preview thread runs checkPreviewRequest before
 * RenderPreview and renders only when it gives no refusal.
 */
#include "RenderPreview.h"

#include "TextToInt.h"

#include <QFile>

namespace markwell {

std::optional<PreviewRefusal> checkPreviewRequest(const PreviewRequest &request)
{
    const StampSettings &s = request.settings;
    if (request.itemPath.isEmpty())
        return PreviewRefusal{QStringLiteral("Nothing to preview."), MessageIcon::Information};
    if (s.markType == MarkType::Picture && s.markImagePath.isEmpty())
        return PreviewRefusal{QStringLiteral("Please set mark image."), MessageIcon::Information};
    // A missing value from textToInt for either offset refuses the render; the message comes from
    // the request, so it is already in the user's language.
    if (s.positionType == PositionType::Absolute && (!textToInt(s.xOffsetText) || !textToInt(s.yOffsetText)))
        return PreviewRefusal{request.stampCoordsIntegersText, MessageIcon::Error};
    return std::nullopt;
}

std::optional<QImage> RenderPreview(const PreviewRequest &request, const QString &previewFilePath, ImageWorker &worker,
                                    const WaitPump &pump)
{
    // Removing the file first means a BMP left by an earlier render cannot be loaded as this
    // render's result when the worker fails to write one.
    QFile::remove(previewFilePath);
    std::optional<QImage> picture;
    const ImageWorker::PreviewJob job{request.itemPath, previewFilePath, request.settings,
                                      request.marker,   request.box,     request.paneSize};
    if (worker.renderPreview(job, pump)) {
        QImage loaded(previewFilePath);
        if (!loaded.isNull())
            picture = std::move(loaded);
    }
    QFile::remove(previewFilePath);
    return picture;
}

} // namespace markwell
