#include "ParallelBatch.h"

#include "CommandLineHost.h"
#include "ImageWorker.h"
#include "LogMessages.h"
#include "OutputPath.h"
#include "RunChecks.h"
#include "TLanguage.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace markwell {

ParallelBatch::ParallelBatch(CommandLineHost &host, const TLanguage &language, StampSettings settings,
                             QStringList images, int jobs, QString workerProgram, ImageLimits limits)
    : m_host(host)
    , m_language(language)
    , m_settings(std::move(settings))
    , m_images(std::move(images))
    , m_jobs(std::max(1, jobs))
    , m_workerProgram(std::move(workerProgram))
    , m_limits(limits)
{
}

ParallelBatch::~ParallelBatch() = default;

RunResult ParallelBatch::run()
{
    RunResult result;
    if (const auto refusal = checkBeforeRun(m_settings, int(m_images.size()))) {
        m_host.showMessage(m_language.GetText(refusal->messageKey), refusal->icon);
        result.outcome = RunResult::Outcome::Refused;
        return result;
    }
    // The cores are shared out among the workers: a PNG, TIFF or WebP result is
    // compressed on its worker's share only, so that the run does not start many times
    // more compressing threads than there are cores.
    const int workerCount = int(std::min<qsizetype>(m_jobs, m_images.size()));
    const int encoderThreads = std::max(1, QThread::idealThreadCount() / std::max(1, workerCount));
    const auto makeWorker = [&] {
        auto worker = std::make_unique<ImageWorker>(m_workerProgram, m_limits);
        worker->setEncoderThreads(encoderThreads);
        return worker;
    };
    // The first worker prepares the stamp before anything else happens, so a stamp
    // picture that cannot be loaded stops the run before any question is asked.
    std::vector<std::unique_ptr<ImageWorker>> workers;
    workers.push_back(makeWorker());
    if (const std::optional<FileFailure> failure = workers.front()->prepare(m_settings, {})) {
        m_host.showMessage(stampFailedMessage(m_language, m_settings.markImagePath, failure), MessageIcon::Error);
        result.outcome = RunResult::Outcome::StampFailed;
        return result;
    }

    m_host.setProgressMaximum(int(m_images.size()));
    plan();

    const qsizetype threads = std::min<qsizetype>(m_jobs, std::max<qsizetype>(1, m_queue.size()));
    std::vector<std::thread> running;
    for (qsizetype i = 0; i < threads; ++i) {
        if (i > 0)
            workers.push_back(makeWorker());
        ImageWorker *worker = workers.back().get();
        running.emplace_back([this, worker, prepared = i == 0] {
            if (!prepared && worker->prepare(m_settings, {})) {
                // This worker cannot stamp; the others take the files.
                return;
            }
            work(*worker);
        });
    }

    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const bool busy = !m_queue.isEmpty() || !m_inFlight.isEmpty();
            if (!busy)
                break;
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
            if (takeInterrupt()) {
                // Files already begun are finished whole; the rest are not begun.
                m_stopping = true;
                m_queue.clear();
            }
            lock.unlock();
            flushLog();
            lock.lock();
        }
        // A worker that could not be prepared leaves its share to no one.
        for (const Task &task : std::as_const(m_queue))
            m_outcomes[task.index] = Outcome::NotLoaded;
        m_queue.clear();
    }
    for (std::thread &thread : running)
        thread.join();

    // After a cancel, files that were never begun leave no line, as in a run with one job.
    for (Outcome &outcome : m_outcomes) {
        if (outcome == Outcome::Pending)
            outcome = Outcome::Skipped;
    }
    flushLog();
    m_host.setProgressPosition(0);
    result.outcome = RunResult::Outcome::Finished;
    result.cancelled = m_stopping;
    result.saved = m_saved;
    result.failed = m_failed;
    result.listed = int(m_images.size());
    m_host.AddNoteToLog(finishedMessage(m_language, result.saved, result.listed));
    return result;
}

void ParallelBatch::plan()
{
    // Decided here in list order, as one job would. Two files of one run never share a
    // result: the second would replace the first's. A destination that an earlier file of
    // this run will write counts as existing.
    QHash<QString, int> written; // destination → the file whose result it is
    std::optional<bool> replaceAll; // set by an answer "to all"
    m_outcomes.fill(Outcome::Pending, m_images.size());
    m_failures.resize(m_images.size());
    m_missingTokens.resize(m_images.size());
    m_destinations.resize(m_images.size());
    m_sameDestinationAs.fill(-1, m_images.size());
    for (int i = 0; i < m_images.size(); ++i) {
        const QString &source = m_images[i];
        if (!fileExists(source)) {
            m_outcomes[i] = Outcome::NotExists;
            continue;
        }
        const QString destination = m_host.destinationAt(i, m_settings);
        m_destinations[i] = destination;
        // A file listed twice is asked about as any existing result is.
        const auto earlier = written.constFind(destination);
        if (earlier != written.constEnd() && !sameFile(m_images[*earlier], source)) {
            m_outcomes[i] = Outcome::SameDestination;
            m_sameDestinationAs[i] = *earlier;
            continue;
        }
        if (earlier != written.constEnd() || fileExists(destination)) {
            bool replace = m_settings.ifExists == IfExists::Overwrite;
            if (m_settings.ifExists == IfExists::Ask) {
                if (replaceAll) {
                    replace = *replaceAll;
                } else {
                    const ReplaceAnswer answer =
                        m_host.askReplace(fileMessage(m_language, destination, QStringLiteral("LogExists")),
                                          m_language.GetText(QStringLiteral("FileExists")));
                    if (answer == ReplaceAnswer::YesToAll || answer == ReplaceAnswer::NoToAll)
                        replaceAll = answer == ReplaceAnswer::YesToAll;
                    replace = answer == ReplaceAnswer::Yes || answer == ReplaceAnswer::YesToAll;
                }
            }
            if (!replace) {
                m_outcomes[i] = Outcome::Skipped;
                continue;
            }
        }
        written.insert(destination, i);
        m_queue.append({i, source, destination});
    }
}

std::optional<ParallelBatch::Task> ParallelBatch::takeTask(bool mayWait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_queue.isEmpty())
            return std::nullopt;
        // Two files with one destination are written one after the other, in order.
        const auto next = std::find_if(m_queue.begin(), m_queue.end(),
                                       [&](const Task &task) { return !m_inFlight.contains(task.destination); });
        if (next != m_queue.end()) {
            const Task task = *next;
            m_queue.erase(next);
            m_inFlight.append(task.destination);
            return task;
        }
        // Every file left waits for a destination in flight; one of them may be this
        // worker's own, so it finishes what it has before waiting.
        if (!mayWait)
            return std::nullopt;
        m_changed.wait(lock);
    }
}

void ParallelBatch::work(ImageWorker &worker)
{
    const QSize marker = m_host.markerSize();
    // A file's sync overlaps the next file's work; results come back in order.
    std::deque<Task> begun;
    const auto record = [&](bool wait) {
        while (!begun.empty()) {
            const std::optional<FileWorkResult> result = worker.takeResult(wait, {});
            if (!result)
                return;
            const Task task = begun.front();
            begun.pop_front();
            const Outcome outcome = result->outcome == FileWorkResult::Outcome::Saved       ? Outcome::Saved
                                    : result->outcome == FileWorkResult::Outcome::NotLoaded ? Outcome::NotLoaded
                                                                                            : Outcome::NotSaved;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_inFlight.removeOne(task.destination);
                m_outcomes[task.index] = outcome;
                m_failures[task.index] = result->failure;
                m_missingTokens[task.index] = result->missingTokens;
            }
            m_changed.notify_all();
        }
    };
    for (;;) {
        if (const std::optional<Task> task = takeTask(begun.empty())) {
            worker.beginFile(task->source, task->destination, m_settings, marker, task->index + 1, {});
            begun.push_back(*task);
            record(false);
        } else if (begun.empty()) {
            return; // nothing left to take
        } else {
            record(true);
        }
    }
}

void ParallelBatch::flushLog()
{
    // Log lines come out in list order, each as soon as every file before it is done.
    for (;;) {
        Outcome outcome;
        std::optional<FileFailure> failure;
        QStringList missingTokens;
        int i;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_logged >= m_outcomes.size() || m_outcomes[m_logged] == Outcome::Pending)
                return;
            i = m_logged++;
            outcome = m_outcomes[i];
            failure = m_failures[i];
            missingTokens = m_missingTokens[i];
        }
        for (const QString &token : missingTokens) {
            if (m_reportedTokens.contains(token))
                continue;
            m_reportedTokens.append(token);
            m_host.AddToLog(tokenMissingMessage(m_language, token, m_images[i]));
        }
        switch (outcome) {
        case Outcome::NotExists:
            m_host.AddToLog(fileMessage(m_language, m_images[i], QStringLiteral("LogNotExists")));
            ++m_failed;
            break;
        case Outcome::SameDestination:
            m_host.AddToLog(sameDestinationMessage(m_language, m_images[i], m_images[m_sameDestinationAs[i]]));
            ++m_failed;
            break;
        case Outcome::NotLoaded:
            m_host.AddToLog(fileMessage(m_language, m_images[i], QStringLiteral("LogCouldntBeLoaded"), failure));
            ++m_failed;
            break;
        case Outcome::NotSaved:
            m_host.AddToLog(fileMessage(m_language, m_destinations[i], QStringLiteral("LogCouldntBeSaved"), failure));
            ++m_failed;
            break;
        case Outcome::Saved:
            ++m_saved;
            if (const std::optional<OutputFormat> converted = convertedOutputFormat(m_images[i], m_settings.outputFormat))
                m_host.AddNoteToLog(convertedFormatMessage(m_language, m_images[i], m_destinations[i], *converted));
            break;
        case Outcome::Pending:
        case Outcome::Skipped:
            break;
        }
        m_host.setProgressPosition(std::min(m_logged, int(m_outcomes.size()) - 1));
    }
}

} // namespace markwell
