/*
 * Runs image stamping in a separate worker process and talks to it in space-separated text lines.
 * prepare sends the stamp's settings and keeps the request, so a restarted worker can be prepared
 * again. beginFile queues a Pending entry and waits until the worker reports that file written or
 * answered; takeResult hands results back in queue order. handleAnswer routes answers into
 * m_pending or m_prepareAnswer, which prepare and renderPreview share. Each wait is bounded by a
 * base limit plus time for file bytes and claimed pixels; on a timeout, a crash or a refused pump,
 * loseWorker kills the process and settles every unfinished entry.
 */
#include "ImageWorker.h"

#include "CheckedFile.h"
#include "FileNames.h"
#include "WorkerProtocol.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sys/stat.h>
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

// Counts as 0 anything that cannot be stat'ed or is not a regular file, so such a path adds no
// extra time.
qint64 fileBytes(const QString &path)
{
    struct stat status
    {
    };
    return ::stat(encodeFileName(path).constData(), &status) == 0 && S_ISREG(status.st_mode) ? status.st_size : 0;
}

// At perSecond units a second, 4'000'000 bytes at 2'000'000 per second give 4'000'000 / 2000 =
// 2000 ms. Negative amounts count as none.
milliseconds timeFor(qint64 amount, qint64 perSecond)
{
    return milliseconds(std::max<qint64>(amount, 0) / (perSecond / 1000));
}

} // namespace

// A worker executable beside the running program is preferred; otherwise the path built in as
// MARKWELL_BUILT_WORKER is used.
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

// takeResult with wait set keeps returning while the queue has entries. Each entry either finishes
// or is settled by loseWorker after a failed wait, and with no pump the waiting runs in one-second
// slices.
ImageWorker::~ImageWorker()
{
    // Results on their way to disk are let through before the worker goes.
    while (takeResult(true, {})) {
    }
}

// A running worker is reused unless fonts are needed and it was started without them; one started
// with fonts also serves requests that need none. Replacing a worker goes through loseWorker, so
// unfinished entries are settled as crashed. If the new start fails, m_process stays empty.
bool ImageWorker::ensureStarted(bool fonts)
{
    if (m_process && m_process->running() && (m_fonts || !fonts))
        return true;
    if (m_process)
        loseWorker({QStringLiteral("LogDecoderCrashed"), {}});
    QStringList arguments;
    if (fonts)
        arguments << QStringLiteral("--fonts");
    if (m_encoderThreads > 0)
        arguments << QStringLiteral("--threads=%1").arg(m_encoderThreads);
    auto process = std::make_unique<WorkerProcess>(m_program, arguments);
    if (!process->start())
        return false;
    m_process = std::move(process);
    m_fonts = fonts;
    return true;
}

ImageWorker::Pending *ImageWorker::pendingWith(qint64 id)
{
    for (Pending &pending : m_pending) {
        if (pending.id == id)
            return &pending;
    }
    return nullptr;
}

void ImageWorker::handleAnswer(const QList<QByteArray> &fields)
{
    const QByteArray &kind = fields.value(0);
    const qint64 id = protocol::numberFrom(fields.value(1)).value_or(-1);
    if (kind == "opened") {
        // The header is read: now the file's claimed size sets the time it may take.
        // Sizes past the limits are refused before "opened", so the product stays small.
        const qint64 width = std::clamp<qint64>(protocol::numberFrom(fields.value(2)).value_or(0), 0, 1 << 30);
        const qint64 height = std::clamp<qint64>(protocol::numberFrom(fields.value(3)).value_or(0), 0, 1 << 30);
        // Each side is clamped to 2^30, so the product stays below 2^60. For example, 2000 × 1000
        // pixels adds 1000 ms.
        m_extraTime += timeFor(width * height, PixelsPerSecond);
    } else if (kind == "ready" || kind == "failed") {
        m_prepareAnswer = fields;
    } else if (Pending *pending = pendingWith(id)) {
        if (kind == "written") {
            pending->written = true;
        } else if (kind == "missing") {
            pending->missingTokens.append(protocol::textFrom(fields.value(2)));
        } else if (kind == "done") {
            FileWorkResult result;
            result.outcome = protocol::outcomeFrom(fields.value(2)).value_or(FileWorkResult::Outcome::NotSaved);
            result.failure = protocol::failureFrom(fields, 3);
            result.missingTokens = pending->missingTokens;
            pending->result = result;
        }
    } else if (kind == "done" && id == 0) {
        m_prepareAnswer = fields; // a preview's answer
    }
}

ImageWorker::Wait ImageWorker::waitFor(const std::function<bool()> &satisfied, milliseconds limit, qint64 sizedId,
                                       const WaitPump &pump)
{
    // m_extraTime starts from zero on each wait and grows as opened lines for sizedId arrive. That
    // is why the deadline is recomputed on every turn.
    m_extraTime = milliseconds(0);
    const Clock::time_point start = Clock::now();
    QByteArray line;
    while (!satisfied()) {
        if (!m_process)
            return Wait::Died;
        const Clock::time_point deadline = start + limit + m_extraTime;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        // With a pump, a read waits at most 20 ms so the pump runs often; without one, it waits up
        // to a second, and never past the deadline.
        const int wait = int(std::clamp<qint64>(left, 0, pump ? PumpInterval : 1000));
        switch (m_process->waitForLine(wait, line)) {
        case WorkerProcess::Wait::Line: {
            const QList<QByteArray> fields = line.split(' ');
            // Only the file being read counts its size in.
            if (fields.value(0) != "opened" || protocol::numberFrom(fields.value(1)) == sizedId)
                handleAnswer(fields);
            continue;
        }
        case WorkerProcess::Wait::Ended:
            return Wait::Died;
        case WorkerProcess::Wait::Timeout:
            break;
        }
        // The pump returning false ends the wait at once as GaveUp. The caller then treats this
        // like a timeout and loses the worker.
        if (pump && !pump())
            return Wait::GaveUp;
        if (Clock::now() >= start + limit + m_extraTime)
            return Wait::TimedOut;
    }
    return Wait::Satisfied;
}

FileFailure ImageWorker::failureFor(Wait how, milliseconds limit) const
{
    if (how == Wait::TimedOut)
        return {QStringLiteral("LogDecoderTimedOut"), {QString::number(((limit + m_extraTime).count() + 999) / 1000)}};
    return {QStringLiteral("LogDecoderCrashed"), {}};
}

void ImageWorker::loseWorker(const FileFailure &failure)
{
    if (m_process)
        m_process->kill();
    m_process.reset();
    // Entries that already have a result are skipped, so answers that arrived earlier, or an
    // earlier call, are never overwritten.
    for (Pending &pending : m_pending) {
        if (pending.result)
            continue;
        // A file that was written whole is moved into place here, as the worker would
        // have done: the file that cost the worker its life is the only one lost. If
        // the worker had begun that move itself, the result may or may not be in place.
        if (pending.written) {
            CheckedFile file(pending.destination, pending.temporary);
            if (file.adopt()) {
                if (file.commit())
                    pending.result = FileWorkResult{FileWorkResult::Outcome::Saved, std::nullopt, pending.missingTokens};
                else
                    pending.result = FileWorkResult{FileWorkResult::Outcome::NotSaved,
                                                    FileFailure::system(file.errorString()), pending.missingTokens};
                continue;
            }
        }
        // One that was not is lost with its temporary file.
        FileWorkResult result;
        // A file that was written but could not be adopted is reported as not saved; one never
        // written is reported as not loaded.
        result.outcome = pending.written ? FileWorkResult::Outcome::NotSaved : FileWorkResult::Outcome::NotLoaded;
        result.failure = failure;
        pending.result = result;
        ::unlink(encodeFileName(pending.temporary).constData());
    }
}

std::optional<FileFailure> ImageWorker::sendPrepare(const WaitPump &pump)
{
    m_prepareAnswer.clear();
    // Callers start the worker first, since m_process is used without a check. The limit grows
    // with the mark picture's byte count held in m_stampBytes.
    const milliseconds limit = m_baseTimeLimit + timeFor(m_stampBytes, BytesPerSecond);
    if (!m_process->sendLine(m_prepareRequest)) {
        const FileFailure failure{QStringLiteral("LogDecoderCrashed"), {}};
        loseWorker(failure);
        return failure;
    }
    const Wait how = waitFor([this] { return !m_prepareAnswer.isEmpty(); }, limit, 0, pump);
    if (how != Wait::Satisfied) {
        const FileFailure failure = failureFor(how, limit);
        loseWorker(failure);
        return failure;
    }
    if (m_prepareAnswer.value(0) == "ready")
        return std::nullopt;
    // A refusal from the worker keeps the worker running. Failure fields start at index 1, and
    // LogDamaged stands in when none can be read.
    return protocol::failureFrom(m_prepareAnswer, 1).value_or(FileFailure{QStringLiteral("LogDamaged"), {}});
}

std::optional<FileFailure> ImageWorker::prepare(const StampSettings &settings, const WaitPump &pump)
{
    // Files of an earlier stamp are finished first.
    while (takeResult(true, pump)) {
    }
    // The request is kept so that beginFile can prepare a restarted worker with it. beginFile
    // refuses to restart a worker if prepare never ran.
    m_prepareRequest = "prepare " + protocol::settings(settings) + ' ' + protocol::path(settings.markImagePath) + ' ' +
                       QByteArray::number(m_limits.maxPixels);
    m_stampBytes = settings.markType == MarkType::Picture ? fileBytes(settings.markImagePath) : 0;
    // A text mark needs the worker started with fonts; a picture mark needs only the picture's
    // byte count for its time.
    if (!ensureStarted(settings.markType == MarkType::Text))
        return FileFailure{QStringLiteral("LogDecoderCrashed"), {}};
    return sendPrepare(pump);
}

void ImageWorker::beginFile(const QString &source, const QString &destination, const StampSettings &settings,
                            QSize markerSize, int counter, const WaitPump &pump)
{
    // Returns once the worker has written the file or answered for it, not when the file is
    // finished; takeResult collects the result later.
    Pending pending;
    pending.id = m_nextId++;
    pending.destination = destination;
    // The temporary file is named here, so that it can be removed here if the worker
    // never comes back from writing it.
    pending.temporary = temporaryPathBeside(destination);
    // A fresh worker first gets the stamp the run prepared.
    const bool fonts = settings.markType == MarkType::Text;
    if (!m_process || !m_process->running() || (fonts && !m_fonts)) {
        std::optional<FileFailure> failure;
        if (m_prepareRequest.isEmpty() || !ensureStarted(fonts))
            failure = FileFailure{QStringLiteral("LogDecoderCrashed"), {}};
        else
            failure = sendPrepare(pump);
        // The entry is queued already settled as not loaded, so the caller still receives it in
        // order through takeResult.
        if (failure) {
            pending.result = FileWorkResult{FileWorkResult::Outcome::NotLoaded, failure, {}};
            m_pending.push_back(pending);
            return;
        }
    }
    const QByteArray request = "stamp " + QByteArray::number(pending.id) + ' ' + protocol::path(source) + ' ' +
                               protocol::path(destination) + ' ' + protocol::path(pending.temporary) + ' ' +
                               protocol::settings(settings) + ' ' + QByteArray::number(markerSize.width()) + ' ' +
                               QByteArray::number(markerSize.height()) + ' ' + QByteArray::number(counter);
    const qint64 id = pending.id;
    // The entry is queued before sending, so that loseWorker settles it too if the send fails.
    m_pending.push_back(pending);
    if (!m_process->sendLine(request)) {
        loseWorker({QStringLiteral("LogDecoderCrashed"), {}});
        return;
    }
    // The source's byte count extends the base limit, and the opened line for this id adds time
    // for its claimed pixels.
    const milliseconds limit = m_baseTimeLimit + timeFor(fileBytes(source), BytesPerSecond);
    const Wait how = waitFor(
        [this, id] {
            const Pending *begun = pendingWith(id);
            return begun == nullptr || begun->written || begun->result.has_value();
        },
        limit, id, pump);
    if (how != Wait::Satisfied)
        loseWorker(failureFor(how, limit));
}

// Only the front entry is returned, so results come back in the order the files were begun, even
// when later ones finish first. With wait false, the first waitFor is satisfied at once. Lines
// already buffered are then read with zero wait until the front is settled or none are left.
std::optional<FileWorkResult> ImageWorker::takeResult(bool wait, const WaitPump &pump)
{
    if (m_pending.empty())
        return std::nullopt;
    if (!m_pending.front().result && m_process) {
        // Answers that have arrived meanwhile, without waiting for more.
        const Wait how =
            waitFor([this, wait] { return !wait || m_pending.front().result.has_value(); }, m_baseTimeLimit, 0, pump);
        // A failed wait settles every unfinished entry through loseWorker, so the front then has a
        // result to return.
        if (how != Wait::Satisfied)
            loseWorker(failureFor(how, m_baseTimeLimit));
        else if (!wait) {
            QByteArray line;
            while (!m_pending.front().result && m_process &&
                   m_process->waitForLine(0, line) == WorkerProcess::Wait::Line)
                handleAnswer(line.split(' '));
        }
    }
    if (!m_pending.front().result)
        return std::nullopt;
    const FileWorkResult result = *m_pending.front().result;
    m_pending.pop_front();
    return result;
}

bool ImageWorker::renderPreview(const PreviewJob &job, const WaitPump &pump)
{
    // A preview always needs the worker started with fonts, which may replace a worker running
    // without them.
    if (!ensureStarted(true))
        return false;
    const auto rect = [](QRect r) {
        return QByteArray::number(r.x()) + ' ' + QByteArray::number(r.y()) + ' ' + QByteArray::number(r.width()) + ' ' +
               QByteArray::number(r.height());
    };
    const QByteArray request = "preview " + protocol::path(job.source) + ' ' + protocol::path(job.output) + ' ' +
                               protocol::settings(job.settings) + ' ' + protocol::path(job.settings.markImagePath) +
                               ' ' + QByteArray::number(m_limits.maxPixels) + ' ' + rect(job.marker) + ' ' +
                               rect(job.box) + ' ' + QByteArray::number(job.pane.width()) + ' ' +
                               QByteArray::number(job.pane.height());
    // The reply arrives as a done line with id 0, which handleAnswer stores in m_prepareAnswer,
    // the same field prepare uses. Field 2 holds the outcome, and only saved counts as success.
    m_prepareAnswer.clear();
    if (!m_process->sendLine(request)) {
        loseWorker({QStringLiteral("LogDecoderCrashed"), {}});
        return false;
    }
    const milliseconds limit = m_baseTimeLimit + timeFor(fileBytes(job.source), BytesPerSecond);
    const Wait how = waitFor([this] { return !m_prepareAnswer.isEmpty(); }, limit, 0, pump);
    if (how != Wait::Satisfied) {
        loseWorker(failureFor(how, limit));
        return false;
    }
    return m_prepareAnswer.value(2) == "saved";
}

} // namespace markwell
