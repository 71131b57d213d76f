/*
 * Runs a batch from a terminal or a script. Settings and image names are fixed at construction;
 * log entries go to standard output, while progress, messages and the replace prompt go to
 * standard error. Signal handlers only set a flag, which processEvents, the run's yield point,
 * takes before calling the attached run's btnProceedClick. clearProgress wipes the one-line
 * progress bar before any other text is written.
 */
#include "CommandLineHost.h"

#include "BatchRun.h"

#include <csignal>
#include <iostream>
#include <string>

#include <unistd.h>

namespace markwell {

namespace {

// Written by the signal handler and read by takeInterrupt; volatile sig_atomic_t makes that shared
// access defined.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int signal)
{
    interrupted = 1;
    // A second Ctrl+C ends the program at once.
    if (signal == SIGINT)
        std::signal(SIGINT, SIG_DFL);
}

void writeLine(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    // Each line is flushed at once, so standard output and the progress line on standard error
    // stay in order on a shared terminal.
    std::fflush(stream);
}

} // namespace

void installInterruptHandler()
{
    // A terminal that closes and a polite kill stop the run the way Ctrl+C does: after
    // the current files, with the summary, leaving no temporary file behind.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGHUP, onInterrupt);
    // Writing to a closed pipe then fails instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

bool takeInterrupt()
{
    const bool wasInterrupted = interrupted != 0;
    interrupted = 0;
    return wasInterrupted;
}

CommandLineHost::CommandLineHost(StampSettings settings, QStringList images, QStringList subfolders,
                                 QSize markerSize, bool quiet)
    : m_settings(std::move(settings))
    , m_images(std::move(images))
    , m_subfolders(std::move(subfolders))
    , m_quiet(quiet)
    , m_markerSize(markerSize)
    , m_log(*this)
    , m_progressOnTerminal(!quiet && isatty(STDERR_FILENO))
    , m_askOnTerminal(isatty(STDIN_FILENO))
{
}

QString CommandLineHost::destinationAt(int index, const StampSettings &settings) const
{
    QString folder = settings.customFolder;
    const QString subfolder = m_subfolders.value(index);
    if (settings.destMode == DestMode::Custom && !subfolder.isEmpty())
        folder += u'/' + subfolder.chopped(1);
    return outputPath(fileAt(index), settings.destMode, folder, settings.outputFormat);
}

void CommandLineHost::AddNoteToLog(const QString &message)
{
    if (!m_quiet)
        AddToLog(message);
}

void CommandLineHost::processEvents()
{
    // The && calls takeInterrupt only when a run is attached and its tag is 1, so a pending
    // interrupt stays set until then.
    if (m_run && m_run->tag() == 1 && takeInterrupt())
        m_run->btnProceedClick();
}

void CommandLineHost::showMessage(const QString &text, MessageIcon)
{
    clearProgress();
    writeLine(stderr, text);
}

ReplaceAnswer terminalReplaceAnswer(const QString &typed)
{
    const QString answer = typed.trimmed();
    if (answer.startsWith(u'y') || answer.startsWith(u'Y'))
        return ReplaceAnswer::Yes;
    if (answer.startsWith(u'a') || answer.startsWith(u'A'))
        return ReplaceAnswer::YesToAll;
    if (answer.startsWith(u'N'))
        return ReplaceAnswer::NoToAll;
    return ReplaceAnswer::No;
}

ReplaceAnswer CommandLineHost::askReplace(const QString &text, const QString &caption)
{
    // With no terminal on standard input, or at end of input, an existing file is not replaced.
    if (!m_askOnTerminal)
        return ReplaceAnswer::No;
    clearProgress();
    const QByteArray prompt =
        (caption + QStringLiteral(": ") + text + QStringLiteral(" [y/n, a: yes to all, N: no to all; n] "))
            .toLocal8Bit();
    std::fwrite(prompt.constData(), 1, std::size_t(prompt.size()), stderr);
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return ReplaceAnswer::No;
    return terminalReplaceAnswer(QString::fromLocal8Bit(answer.data(), qsizetype(answer.size())));
}

void CommandLineHost::setProgressMaximum(int maximum)
{
    m_progressMaximum = maximum;
}

void CommandLineHost::setProgressPosition(int position)
{
    if (!m_progressOnTerminal || m_progressMaximum <= 0)
        return;
    if (position == 0 && m_progressShown) {
        clearProgress();
        return;
    }
    constexpr int barWidth = 30;
    // Multiplied in 64 bits before dividing. With maximum 10 and position 4, 12 of the 30 cells
    // are filled and the counter reads 5/10, since it shows position + 1.
    const int filled = int(qint64(position) * barWidth / m_progressMaximum);
    const std::string bar = std::string(std::size_t(filled), '#') + std::string(std::size_t(barWidth - filled), '.');
    std::fprintf(stderr, "\r[%s] %d/%d", bar.c_str(), position + 1, m_progressMaximum);
    std::fflush(stderr);
    m_progressShown = true;
}

void CommandLineHost::clearProgress()
{
    if (!m_progressShown)
        return;
    // \r returns to the start of the line and \033[K erases from there to its end.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_progressShown = false;
}

void CommandLineHost::appendEntry(const QString &entry)
{
    clearProgress();
    writeLine(stdout, entry);
}

} // namespace markwell
