#include "BatchRun.h"

#include "BatchHost.h"
#include "FileWork.h"
#include "LogMessages.h"
#include "OutputPath.h"
#include "Placement.h"
#include "RunChecks.h"
#include "TLanguage.h"

#include <QFileInfo>
#include <QHash>

#include <deque>

namespace markwell {

namespace {

// The settings with position fields that can be used: offsets that stopped being whole
// numbers during the run give way to the last ones that were.
StampSettings withUsablePosition(StampSettings settings, PositionFields &lastGood)
{
    if (stampPosition(QSize(), QSize(), PositionFields::from(settings), QRect())) {
        lastGood = PositionFields::from(settings);
    } else {
        settings.positionType = lastGood.positionType;
        settings.xOffsetText = lastGood.xOffsetText;
        settings.yOffsetText = lastGood.yOffsetText;
        settings.xOffsetFrom = lastGood.xOffsetFrom;
        settings.yOffsetFrom = lastGood.yOffsetFrom;
    }
    return settings;
}

} // namespace

BatchRun::BatchRun(BatchHost &host, const TLanguage &language, FileWork &work)
    : m_host(host)
    , m_language(language)
    , m_work(work)
{
}

void BatchRun::setProceed(int tag, bool enabled, const char *captionKey)
{
    m_tag = tag;
    m_enabled = enabled;
    m_host.setProceedState(m_language.GetText(QString::fromLatin1(captionKey)), enabled);
}

RunResult BatchRun::btnProceedClick()
{
    if (m_tag == 1) {
        // The run notices the request at its next yield point.
        m_tag = 0;
        m_enabled = false;
        m_host.setProceedState(m_language.GetText(QStringLiteral("Cancel")), false);
        return {RunResult::Outcome::CancelRequested};
    }
    // A run that is stopping is still on the stack below this call; a second run
    // must not start inside it.
    if (m_running)
        return {RunResult::Outcome::Ignored};

    const StampSettings settings = m_host.currentSettings();
    if (const auto refusal = checkBeforeRun(settings, m_host.fileCount())) {
        m_host.showMessage(m_language.GetText(refusal->messageKey), refusal->icon);
        return {RunResult::Outcome::Refused};
    }

    m_running = true;
    const RunResult result = run();
    m_running = false;
    return result;
}

RunResult BatchRun::runFiles(PositionFields lastGoodPosition)
{
    int saved = 0;
    int failed = 0;
    bool cancelled = false;
    const auto yieldAndCheck = [&] {
        m_host.processEvents();
        cancelled = m_tag == 0;
        return !cancelled;
    };
    // While a file is being worked on the window keeps answering; a cancel waits for
    // the file to be finished whole.
    const WaitPump pump = [this] {
        m_host.processEvents();
        return true;
    };

    // Files begun whose result is not logged yet, oldest first. A file's result may still
    // be on its way to disk while the next one is worked on; its log line comes before
    // anything said about a later file.
    struct Begun
    {
        QString source;
        QString destination;
        std::optional<OutputFormat> converted; // written in this format, not the source's own
    };
    std::deque<Begun> begun;
    std::optional<bool> replaceAll; // set by an answer "to all"
    QStringList reportedTokens;     // each token without a value is told once a run
    QHash<QString, QString> written; // destination → the source whose result it is
    const auto logResults = [&](bool wait) {
        while (!begun.empty()) {
            const std::optional<FileWorkResult> result = m_work.takeResult(wait, pump);
            if (!result)
                return;
            const Begun file = begun.front();
            begun.pop_front();
            for (const QString &token : result->missingTokens) {
                if (reportedTokens.contains(token))
                    continue;
                reportedTokens.append(token);
                m_host.AddToLog(tokenMissingMessage(m_language, token, file.source));
            }
            if (result->outcome == FileWorkResult::Outcome::Saved)
                ++saved;
            else
                ++failed;
            if (result->outcome == FileWorkResult::Outcome::Saved && file.converted)
                m_host.AddNoteToLog(convertedFormatMessage(m_language, file.source, file.destination, *file.converted));
            else if (result->outcome == FileWorkResult::Outcome::NotLoaded)
                m_host.AddToLog(
                    fileMessage(m_language, file.source, QStringLiteral("LogCouldntBeLoaded"), result->failure));
            else if (result->outcome == FileWorkResult::Outcome::NotSaved)
                m_host.AddToLog(
                    fileMessage(m_language, file.destination, QStringLiteral("LogCouldntBeSaved"), result->failure));
        }
    };

    for (int i = 0; i < m_host.fileCount(); ++i) {
        if (!yieldAndCheck())
            break;
        m_host.setProgressPosition(i);
        // The list may have shrunk while the window handled events.
        if (i >= m_host.fileCount())
            break;

        QString source = m_host.fileAt(i);
        if (!fileExists(source)) {
            logResults(true);
            m_host.AddToLog(fileMessage(m_language, source, QStringLiteral("LogNotExists")));
            ++failed;
            continue;
        }

        const StampSettings current = m_host.currentSettings();
        const QString destination = m_host.destinationAt(i, current);
        // Two files of one run never share a result: the second would replace the first's.
        // A file listed twice is asked about as any existing result is.
        if (const auto earlier = written.constFind(destination); earlier != written.constEnd()) {
            if (!sameFile(*earlier, source)) {
                logResults(true);
                m_host.AddToLog(sameDestinationMessage(m_language, source, *earlier));
                ++failed;
                continue;
            }
            // The earlier one's result exists once it is written.
            logResults(true);
        }
        if (fileExists(destination)) {
            // An existing destination is only replaced by a complete new file: the save
            // writes beside it and renames over it.
            if (current.ifExists == IfExists::Skip)
                continue;
            if (current.ifExists == IfExists::Ask) {
                if (!replaceAll) {
                    logResults(true);
                    const ReplaceAnswer answer =
                        m_host.askReplace(fileMessage(m_language, destination, QStringLiteral("LogExists")),
                                          m_language.GetText(QStringLiteral("FileExists")));
                    if (answer == ReplaceAnswer::YesToAll || answer == ReplaceAnswer::NoToAll)
                        replaceAll = answer == ReplaceAnswer::YesToAll;
                    if (answer == ReplaceAnswer::No || answer == ReplaceAnswer::NoToAll)
                        continue;
                } else if (!*replaceAll) {
                    continue;
                }
            }
        }

        // A cancel pressed while the question was open stops the run before this file.
        if (!yieldAndCheck())
            break;
        // The question above let the window handle events; read the entry again.
        if (i >= m_host.fileCount())
            break;
        source = m_host.fileAt(i);
        const StampSettings placed = withUsablePosition(m_host.currentSettings(), lastGoodPosition);
        m_work.beginFile(source, destination, placed, m_host.markerSize(), i + 1, pump);
        begun.push_back({source, destination, convertedOutputFormat(source, placed.outputFormat)});
        written.insert(destination, source);
        logResults(false);

        if (!yieldAndCheck())
            break;
    }
    logResults(true);

    RunResult result;
    result.outcome = RunResult::Outcome::Finished;
    result.cancelled = cancelled;
    result.saved = saved;
    result.failed = failed;
    result.listed = m_host.fileCount();
    return result;
}

RunResult BatchRun::run()
{
    RunResult result;
    setProceed(1, true, "Cancel");

    const StampSettings start = m_host.currentSettings();
    // The run keeps the mark type it started with: its stamp was prepared for it.
    const std::optional<FileFailure> stampFailure = m_work.prepare(start, [this] {
        m_host.processEvents();
        return true;
    });
    if (stampFailure) {
        m_host.showMessage(stampFailedMessage(m_language, start.markImagePath, stampFailure), MessageIcon::Error);
        result.outcome = RunResult::Outcome::StampFailed;
    } else {
        m_host.setProgressMaximum(m_host.fileCount());
        result = runFiles(PositionFields::from(start));
        m_host.setProgressPosition(0);
        m_host.AddNoteToLog(finishedMessage(m_language, result.saved, result.listed));
    }

    setProceed(0, true, "Proceed");
    return result;
}

} // namespace markwell
