#pragma once

#include "FileWork.h"
#include "ImageCheck.h"
#include "WorkerProcess.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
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
    void beginFile(const QString &source, const QString &destination, const StampSettings &settings, QSize markerSize,
                   int counter, const WaitPump &pump) override;
    std::optional<FileWorkResult> takeResult(bool wait, const WaitPump &pump) override;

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
    // The threads one image's encoding may use in the worker; 0 (the default) is one per
    // core. Takes effect when the worker next starts.
    void setEncoderThreads(int threads) { m_encoderThreads = threads; }

private:
    // A begun file whose result has not been taken.
    struct Pending
    {
        qint64 id = 0;
        QString destination;
        QString temporary;
        bool written = false; // whole in its temporary file, waiting for its commit
        QStringList missingTokens;
        std::optional<FileWorkResult> result;
    };
    enum class Wait { Satisfied, Died, TimedOut, GaveUp };

    bool ensureStarted(bool fonts);
    // Sends the run's stamp to the worker; the reason when it cannot be prepared.
    std::optional<FileFailure> sendPrepare(const WaitPump &pump);
    // Reads answers until `satisfied` holds; the time limit grows as the worker tells
    // the claimed size of the file `sizedId`.
    Wait waitFor(const std::function<bool()> &satisfied, std::chrono::milliseconds limit, qint64 sizedId,
                 const WaitPump &pump);
    void handleAnswer(const QList<QByteArray> &fields);
    // The worker is gone: every file it held fails with `failure` and its temporary
    // file is removed.
    void loseWorker(const FileFailure &failure);
    FileFailure failureFor(Wait how, std::chrono::milliseconds limit) const;
    Pending *pendingWith(qint64 id);

    QString m_program;
    ImageLimits m_limits;
    std::unique_ptr<WorkerProcess> m_process;
    bool m_fonts = false;
    QByteArray m_prepareRequest; // replayed to a fresh worker
    QList<QByteArray> m_prepareAnswer;
    qint64 m_stampBytes = 0;
    std::deque<Pending> m_pending;
    qint64 m_nextId = 1;
    std::chrono::milliseconds m_extraTime{0}; // grown by the claimed size of the file being read
    std::chrono::milliseconds m_baseTimeLimit{30000};
    int m_encoderThreads = 0;
};

} // namespace markwell
