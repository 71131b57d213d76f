/*
 * Answers the batch run's host calls from the window. Settings come from the form, file names from
 * lstFiles and the marker size from lblMark. Progress and the Proceed caption and state go to
 * ProgressBar and btnProceed, log lines to the form's log, and messages and the replace question
 * to the form's dialogs.
 */
#include "WindowBatchHost.h"

#include "Dialogs.h"
#include "TForm1.h"
#include "TStripedListBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace markwell {

StampSettings WindowBatchHost::currentSettings() const
{
    return m_form.currentSettings();
}

QSize WindowBatchHost::markerSize() const
{
    return m_form.lblMark->size();
}

int WindowBatchHost::fileCount() const
{
    return m_form.lstFiles->count();
}

QString WindowBatchHost::fileAt(int index) const
{
    // Reads the row's text straight from the list, so index must lie below fileCount().
    return m_form.lstFiles->item(index)->text();
}

void WindowBatchHost::processEvents()
{
    // Handles every pending window event, so the window repaints and takes input while the run
    // holds the thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WindowBatchHost::showMessage(const QString &text, MessageIcon icon)
{
    m_form.dialogs().showMessage(&m_form, text,
                                 icon == MessageIcon::Error ? MessageKind::Error : MessageKind::Information);
}

ReplaceAnswer WindowBatchHost::askReplace(const QString &text, const QString &caption)
{
    return m_form.dialogs().askReplace(&m_form, text, caption);
}

void WindowBatchHost::setProgressMaximum(int maximum)
{
    m_form.ProgressBar->setMaximum(maximum);
}

void WindowBatchHost::setProgressPosition(int position)
{
    m_form.ProgressBar->setValue(position);
}

void WindowBatchHost::setProceedState(const QString &caption, bool enabled)
{
    m_form.btnProceed->setText(caption);
    m_form.btnProceed->setEnabled(enabled);
}

void WindowBatchHost::AddToLog(const QString &message)
{
    m_form.AddToLog(message);
}

} // namespace markwell
