#pragma once

#include "BatchHost.h"
#include "RunLog.h"

#include <QStringList>

#include <cstdio>

namespace markwell {

class BatchRun;

// Drives a batch run from a terminal or a script: fixed settings, the images of the
// command line, log lines on standard output, everything else on standard error.
class CommandLineHost final : public BatchHost, private LogSink
{
public:
    // `subfolders` holds, for each image, the folder below the output folder that its
    // result goes into (see ImageInputs). `markerSize` is the relative position marker's
    // size in the run's language (empty for an absolute position). A quiet host shows no
    // progress and leaves out the lines that report no problem.
    CommandLineHost(StampSettings settings, QStringList images, QStringList subfolders, QSize markerSize,
                    bool quiet = false);

    // The run that Ctrl+C cancels.
    void attach(BatchRun &run) { m_run = &run; }

    StampSettings currentSettings() const override { return m_settings; }
    QSize markerSize() const override { return m_markerSize; }
    int fileCount() const override { return int(m_images.size()); }
    QString fileAt(int index) const override { return m_images.at(index); }
    QString destinationAt(int index, const StampSettings &settings) const override;
    void processEvents() override;
    void showMessage(const QString &text, MessageIcon icon) override;
    ReplaceAnswer askReplace(const QString &text, const QString &caption) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    void setProceedState(const QString &, bool) override {}
    void AddToLog(const QString &message) override { m_log.AddToLog(message); }
    void AddNoteToLog(const QString &message) override;

private:
    void appendEntry(const QString &entry) override;
    void clearProgress();

    StampSettings m_settings;
    QStringList m_images;
    QStringList m_subfolders;
    const bool m_quiet;
    QSize m_markerSize;
    RunLog m_log;
    BatchRun *m_run = nullptr;
    bool m_progressShown = false;
    int m_progressMaximum = 0;
    const bool m_progressOnTerminal;
    const bool m_askOnTerminal;
};

// What a typed answer to the terminal's replace question means: y yes, a yes to all,
// N (capital) no to all, anything else (n, nothing) no.
ReplaceAnswer terminalReplaceAnswer(const QString &typed);

// Makes Ctrl+C, SIGTERM and SIGHUP ask the run to stop at its next yield point.
void installInterruptHandler();
// Whether the run was asked to stop since the last call.
bool takeInterrupt();

} // namespace markwell
