#pragma once

#include "OutputPath.h"
#include "RunChecks.h"
#include "StampSettings.h"

#include <QSize>
#include <QString>

namespace markwell {

// The answer to "this result file exists: replace it?". The answers "to all" hold for
// the rest of the run.
enum class ReplaceAnswer { Yes, No, YesToAll, NoToAll };

// What a batch run needs of whoever drives it: the window, or the command line.
class BatchHost
{
public:
    virtual ~BatchHost() = default;

    // The settings as they stand now; the run reads them again before each file.
    virtual StampSettings currentSettings() const = 0;
    // The relative position marker's current size.
    virtual QSize markerSize() const = 0;

    // The file list, read afresh at each use: it may change while the run yields.
    virtual int fileCount() const = 0;
    virtual QString fileAt(int index) const = 0;
    // Where the result of the file at `index` goes with `settings`.
    virtual QString destinationAt(int index, const StampSettings &settings) const
    {
        return outputPath(fileAt(index), settings.destMode, settings.customFolder, settings.outputFormat);
    }

    // The yield point: handle what is waiting (clicks, repaints). A cancel takes
    // effect here.
    virtual void processEvents() = 0;

    virtual void showMessage(const QString &text, MessageIcon icon) = 0;
    // Whether to replace an existing result file: Yes, No, Yes to All or No to All,
    // without icon.
    virtual ReplaceAnswer askReplace(const QString &text, const QString &caption) = 0;

    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;

    // The Proceed command's caption and whether it can be used.
    virtual void setProceedState(const QString &caption, bool enabled) = 0;

    virtual void AddToLog(const QString &message) = 0;
    // A line that reports no problem (the run's summary): a host may leave it out.
    virtual void AddNoteToLog(const QString &message) { AddToLog(message); }
};

} // namespace markwell
