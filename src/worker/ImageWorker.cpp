#include "ImageWorker.h"

#include "CheckedFile.h"
#include "FileNames.h"
#include "WorkerProtocol.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <unistd.h>

namespace markwell {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a waiting run lets the window handle its events.
constexpr int PumpInterval = 20;

// Time allowed on top of the base: a second per this many bytes of file and per this
// many claimed pixels; generous, since a hang is the only thing it must catch.
constexpr qint64 BytesPerSecond = 2'000'000;
constexpr qint64 PixelsPerSecond = 2'000'000;

qint64 fileBytes(const QString &path)
{
    const QFileInfo info(decodeFileName(encodeFileName(path)));
    return info.isFile() ? info.size() : 0;
}

} // namespace

QString defaultWorkerProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/markwell-worker");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral(MARKWELL_BUILT_WORKER);
}

ImageWorker::ImageWorker(QString program, ImageLimits limits)
    : m_program(std::move(program))
    , m_limits(limits)
{
}

ImageWorker::~ImageWorker() = default;

bool ImageWorker::ensureStarted(bool fonts)
{
    if (m_process && m_process->running() && (m_fonts || !fonts))
        return true;
    m_process.reset();
    QStringList arguments;
    if (fonts)
        arguments << QStringLiteral("--fonts");
    auto process = std::make_unique<WorkerProcess>(m_program, arguments);
    if (!process->start())
        return false;
    m_process = std::move(process);
    m_fonts = fonts;
    return true;
}

ImageWorker::Answer ImageWorker::exchange(const QByteArray &request, qint64 bytes, const WaitPump &pump)
{
    Answer answer;
    answer.limit = m_baseTimeLimit + milliseconds(1000 * bytes / BytesPerSecond);
    if (!m_process || !m_process->sendLine(request)) {
        m_process.reset();
        return answer;
    }
    Clock::time_point deadline = Clock::now() + answer.limit;
    QByteArray line;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        const int wait = int(std::clamp<qint64>(left, 0, pump ? PumpInterval : 1000));
        switch (m_process->waitForLine(wait, line)) {
        case WorkerProcess::Wait::Line: {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.value(0) == "opened") {
                // The header is read: now the file's claimed size sets the time it may take.
                const qint64 pixels = protocol::numberFrom(fields.value(1)).value_or(0) *
                                      protocol::numberFrom(fields.value(2)).value_or(0);
                answer.limit += milliseconds(1000 * pixels / PixelsPerSecond);
                deadline += milliseconds(1000 * pixels / PixelsPerSecond);
                continue;
            }
            answer.how = Answer::How::Done;
            answer.fields = fields;
            return answer;
        }
        case WorkerProcess::Wait::Ended:
            answer.how = Answer::How::Died;
            return answer;
        case WorkerProcess::Wait::Timeout:
            break;
        }
        if (pump && !pump()) {
            m_process->kill();
            answer.how = Answer::How::GaveUp;
            return answer;
        }
        if (Clock::now() >= deadline) {
            m_process->kill();
            answer.how = Answer::How::TimedOut;
            return answer;
        }
    }
}

FileFailure ImageWorker::lostWorkerFailure(const Answer &answer) const
{
    if (answer.how == Answer::How::TimedOut)
        return {QStringLiteral("LogDecoderTimedOut"), {QString::number((answer.limit.count() + 999) / 1000)}};
    return {QStringLiteral("LogDecoderCrashed"), {}};
}

std::optional<FileFailure> ImageWorker::prepare(const StampSettings &settings, const WaitPump &pump)
{
    m_prepareRequest = "prepare " + protocol::settings(settings) + ' ' + protocol::path(settings.markImagePath) + ' ' +
                       QByteArray::number(m_limits.maxPixels);
    if (!ensureStarted(settings.markType == MarkType::Text))
        return FileFailure{QStringLiteral("LogDecoderCrashed"), {}};
    const qint64 stampBytes = settings.markType == MarkType::Picture ? fileBytes(settings.markImagePath) : 0;
    const Answer answer = exchange(m_prepareRequest, stampBytes, pump);
    if (answer.how != Answer::How::Done) {
        m_process.reset();
        return lostWorkerFailure(answer);
    }
    if (answer.fields.value(0) == "ready")
        return std::nullopt;
    return protocol::failureFrom(answer.fields, 1).value_or(FileFailure{QStringLiteral("LogDamaged"), {}});
}

FileWorkResult ImageWorker::stampFile(const QString &source, const QString &destination,
                                      const StampSettings &settings, QSize markerSize, const WaitPump &pump)
{
    FileWorkResult result;
    // A fresh worker first gets the stamp the run prepared.
    if (!m_process || !m_process->running()) {
        if (m_prepareRequest.isEmpty() || !ensureStarted(settings.markType == MarkType::Text)) {
            result.failure = FileFailure{QStringLiteral("LogDecoderCrashed"), {}};
            return result;
        }
        const Answer prepared = exchange(m_prepareRequest, 0, pump);
        if (prepared.how != Answer::How::Done || prepared.fields.value(0) != "ready") {
            m_process.reset();
            result.failure = prepared.how == Answer::How::Done
                                 ? protocol::failureFrom(prepared.fields, 1)
                                 : std::optional<FileFailure>(lostWorkerFailure(prepared));
            return result;
        }
    }

    // The temporary file is named here, so that it can be removed here if the worker
    // never comes back from writing it.
    const QString temporary = temporaryPathBeside(destination);
    const QByteArray request = "stamp " + protocol::path(source) + ' ' + protocol::path(destination) + ' ' +
                               protocol::path(temporary) + ' ' + protocol::settings(settings) + ' ' +
                               QByteArray::number(markerSize.width()) + ' ' + QByteArray::number(markerSize.height());
    const Answer answer = exchange(request, fileBytes(source), pump);
    if (answer.how != Answer::How::Done) {
        m_process.reset();
        ::unlink(encodeFileName(temporary).constData());
        result.outcome = FileWorkResult::Outcome::NotLoaded;
        result.failure = lostWorkerFailure(answer);
        return result;
    }
    result.outcome = protocol::outcomeFrom(answer.fields.value(1)).value_or(FileWorkResult::Outcome::NotSaved);
    result.failure = protocol::failureFrom(answer.fields, 2);
    return result;
}

bool ImageWorker::renderPreview(const PreviewJob &job, const WaitPump &pump)
{
    if (!ensureStarted(true))
        return false;
    const auto rect = [](QRect r) {
        return QByteArray::number(r.x()) + ' ' + QByteArray::number(r.y()) + ' ' + QByteArray::number(r.width()) +
               ' ' + QByteArray::number(r.height());
    };
    const QByteArray request = "preview " + protocol::path(job.source) + ' ' + protocol::path(job.output) + ' ' +
                               protocol::settings(job.settings) + ' ' + protocol::path(job.settings.markImagePath) +
                               ' ' + QByteArray::number(m_limits.maxPixels) + ' ' + rect(job.marker) + ' ' +
                               rect(job.box) + ' ' + QByteArray::number(job.pane.width()) + ' ' +
                               QByteArray::number(job.pane.height());
    const Answer answer = exchange(request, fileBytes(job.source), pump);
    if (answer.how != Answer::How::Done) {
        m_process.reset();
        return false;
    }
    return answer.fields.value(1) == "saved";
}

} // namespace markwell
