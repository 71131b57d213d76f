#pragma once

#include "BatchRun.h"
#include "FileWork.h"
#include "ImageCheck.h"
#include "StampSettings.h"

#include <QList>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace markwell {

class CommandLineHost;
class ImageWorker;
class TLanguage;

// A batch run spread over several worker processes at once. It behaves as a run with
// one job: the same checks and messages, the questions about existing destinations
// asked here in list order, the same outputs, log lines in list order and the same
// counts.
class ParallelBatch
{
public:
    ParallelBatch(CommandLineHost &host, const TLanguage &language, StampSettings settings, QStringList images,
                  int jobs, QString workerProgram, ImageLimits limits);
    ~ParallelBatch();

    RunResult run();

private:
    // What becomes of one listed file.
    enum class Outcome { Pending, NotExists, SameDestination, Skipped, Saved, NotLoaded, NotSaved };
    struct Task
    {
        int index;
        QString source;
        QString destination;
    };

    void plan();
    // One worker thread: takes tasks until none is left or the run stops.
    void work(ImageWorker &worker);
    // The next file whose destination no worker is writing; nothing when none is left,
    // or when every one left must wait and `mayWait` is false.
    std::optional<Task> takeTask(bool mayWait);
    void finish(int index, Outcome outcome, std::optional<FileFailure> failure);
    void flushLog();

    CommandLineHost &m_host;
    const TLanguage &m_language;
    StampSettings m_settings;
    QStringList m_images;
    int m_jobs;
    QString m_workerProgram;
    ImageLimits m_limits;

    // Shared with the worker threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<Outcome> m_outcomes;
    QList<std::optional<FileFailure>> m_failures;
    QList<QStringList> m_missingTokens;
    QStringList m_reportedTokens; // each token without a value is told once a run
    QList<QString> m_destinations;
    QList<int> m_sameDestinationAs; // for SameDestination: the file whose result it is
    QList<Task> m_queue;
    QList<QString> m_inFlight;
    bool m_stopping = false;

    int m_logged = 0;
    int m_saved = 0;
    int m_failed = 0;
};

} // namespace markwell
