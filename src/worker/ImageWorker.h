#pragma once

#include "FileWork.h"
#include "ImageCheck.h"
#include "WorkerProcess.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>

namespace markwell {

// The program that does the image work: markwell-worker beside this program.
QString defaultWorkerProgram();

// The image work of a run or a preview, done in a worker process that the program can
// afford to lose. A worker that crashes, runs out of its memory or passes its time
// limit (which grows with the file's size and claimed pixels) costs only the file it
// was working on: that file is reported with the reason, the temporary file it was
// writing is removed, and the next file gets a fresh worker with the same stamp.
class ImageWorker final : public FileWork
{
public:
    explicit ImageWorker(QString program = defaultWorkerProgram(), ImageLimits limits = ImageLimits());
    ~ImageWorker() override;

    std::optional<FileFailure> prepare(const StampSettings &settings, const WaitPump &pump) override;
    FileWorkResult stampFile(const QString &source, const QString &destination, const StampSettings &settings,
                             QSize markerSize, const WaitPump &pump) override;

    // Stamps `source` as a run would and writes it, scaled for a pane of `pane`, to
    // `output`. The stamp is prepared afresh from `settings` each time.
    struct PreviewJob
    {
        QString source;
        QString output;
        StampSettings settings;
        QRect marker;
        QRect box;
        QSize pane;
    };
    bool renderPreview(const PreviewJob &job, const WaitPump &pump);

    // The time every file may take before its size is counted in; 30 s by default.
    void setBaseTimeLimit(std::chrono::milliseconds limit) { m_baseTimeLimit = limit; }

private:
    struct Answer
    {
        enum class How { Done, Died, TimedOut, GaveUp } how = How::Died;
        QList<QByteArray> fields;
        std::chrono::milliseconds limit{0};
    };

    bool ensureStarted(bool fonts);
    Answer exchange(const QByteArray &request, qint64 fileBytes, const WaitPump &pump);
    FileFailure lostWorkerFailure(const Answer &answer) const;

    QString m_program;
    ImageLimits m_limits;
    std::unique_ptr<WorkerProcess> m_process;
    bool m_fonts = false;
    QByteArray m_prepareRequest; // replayed to a fresh worker
    std::chrono::milliseconds m_baseTimeLimit{30000};
};

} // namespace markwell
