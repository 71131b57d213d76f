#pragma once

#include "ImageLibrary.h"
#include "ImageOps.h"
#include "JpegLossless.h"
#include "ResultExtras.h"
#include "StampLayout.h"
#include "StampMaker.h"
#include "StampSettings.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace markwell {

class StampColourConverter;

// The image work of a run on one file after another: the stamp prepared once, one
// work image reused for every file. Needs the image library's lock and an open
// session for as long as it lives.
class FileStamper
{
public:
    // Prepares the stamp of `settings` (loads a picture stamp) and sets the run's JPEG
    // quality. Nothing when the stamp picture
    // cannot be loaded; `why` then says why. Every file, the stamp picture included, is
    // checked against `limits` before it is decoded.
    static std::unique_ptr<FileStamper> prepare(const StampSettings &settings, const ImageLimits &limits = {},
                                                std::optional<FileFailure> *why = nullptr);

    MarkType markType() const { return m_markType; }

    // The next file's 1-based place in the run, for the {counter} token.
    void setCounter(int counter) { m_counter = counter; }

    // Opens a source that is to become `destination`; its size as it shows (turned by its
    // EXIF orientation), or nothing when it can't be read. A JPEG that becomes a JPEG is
    // only opened here and streamed later; anything else is loaded into the work image.
    // The source's metadata and colour profile are read for the result. `why` says why a
    // source is not loaded.
    // `checked`: the source's check, when the caller has made it already.
    std::optional<QSize> load(const QString &source, const QString &destination,
                              std::optional<FileFailure> *why = nullptr, const ImageCheck *checked = nullptr);

    // The size the opened file's stamp is placed by, with the effects and the file's
    // tokens (a text stamp in the text and font of `current`).
    QSize stampSizeFor(const StampSettings &current);
    // The tokens of the text that had no value for the opened file.
    QStringList missingTokens() const { return m_maker ? m_maker->missingTokens() : QStringList(); }

    enum class Outcome { Saved, NotLoaded, NotSaved };
    // Lays the stamp on the opened source at `position` of the picture as it shows (a
    // text stamp in the text and font of `current`) and writes the result to `destination`. A streamed source can
    // still turn out damaged here, and then counts as not loaded. The result goes through
    // `temporary` (a fresh hidden name beside the destination when empty); `why` says
    // why it was not loaded or not saved.
    // With `deferredCommit`, a result written whole is handed over there rather than
    // moved into place: Saved then means written, waiting for its commit.
    Outcome stampAndSave(QPoint position, const StampSettings &current, const QString &destination,
                         std::optional<FileFailure> *why = nullptr, const QString &temporary = QString(),
                         std::unique_ptr<CheckedFile> *deferredCommit = nullptr);

    // Lays the stamp on the image loaded into the work image, which then holds the result
    // in the source's stored order.
    bool stamp(QPoint position, const StampSettings &current);
    DevilImage &workImage() { return m_work; }

    ~FileStamper();
    FileStamper(const FileStamper &) = delete;
    FileStamper &operator=(const FileStamper &) = delete;

private:
    FileStamper();

    // The stamp laid with its first copy at `position` of the picture as it shows, in
    // the photo's colours and turned into its stored pixels. Nothing when a text stamp
    // can't be drawn.
    std::optional<StampLayout> layoutStamp(QPoint position, const StampSettings &current);
    // Writes the opened JPEG source with the stamp, keeping its compression outside the
    // stamp's blocks.
    LosslessOutcome stampKeepingCompression(const StampLayout &layout, const QString &destination, QString *reason,
                                            const QString &temporary, std::unique_ptr<CheckedFile> *deferredCommit);

    MarkType m_markType = MarkType::Picture;
    bool m_colouredStamp = false;
    bool m_jpegFromSource = false;
    int m_jpegQuality = 80;
    bool m_webpLossless = false;
    int m_counter = 1;
    ImageLimits m_limits;
    QString m_streamedSource;  // set while the opened source is to be streamed
    QSize m_storedSize;        // of the opened source
    int m_orientation = 1;     // what shows the opened source's stored pixels upright
    QByteArray m_imageProfile; // the colour space the stamp is blended in; empty: sRGB
    ResultExtras m_extras;     // what the result carries over from the opened source
    std::unique_ptr<StampColourConverter> m_colours;
    std::unique_ptr<StampMaker> m_maker;
    StampPicture m_storedStamp; // the stamp turned into the opened source's stored pixels
    DevilImage m_work;
};

} // namespace markwell
