#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace markwell {

// A child process that answers requests line by line over one socket (its standard
// input and output). Works without an event loop, on any thread: the program waits
// for answers with a time limit of its own, and a child that dies or is killed never
// takes the program with it (no SIGPIPE, no blocking write to a dead reader).
class WorkerProcess
{
public:
    WorkerProcess(QString program, QStringList arguments);
    ~WorkerProcess(); // closes the child's input, lets it end for a moment, kills it if it does not
    WorkerProcess(const WorkerProcess &) = delete;
    WorkerProcess &operator=(const WorkerProcess &) = delete;

    bool start(QString *error = nullptr);
    bool running() const { return m_pid > 0; }

    bool sendLine(const QByteArray &line);

    enum class Wait { Line, Timeout, Ended };
    // The next whole answer line (without its newline), waiting up to `milliseconds`.
    Wait waitForLine(int milliseconds, QByteArray &line);

    // Kills the child at once and reaps it.
    void kill();
    // How the child ended: its exit status, or the signal that ended it.
    bool endedBySignal() const { return m_signal != 0; }
    int endSignal() const { return m_signal; }
    int exitStatus() const { return m_exitStatus; }

private:
    void reap(bool block);
    bool takeLine(QByteArray &line);

    QString m_program;
    QStringList m_arguments;
    pid_t m_pid = -1;
    int m_socket = -1;
    QByteArray m_pending;
    int m_signal = 0;
    int m_exitStatus = 0;
};

} // namespace markwell
