/*
 * Runs a child program with one Unix socket as both its standard input and output, and trades
 * newline-ended lines with it without an event loop. start spawns the child and keeps the parent's
 * end of the socket. sendLine writes whole lines, and waitForLine polls under its own deadline,
 * buffering bytes in m_pending until takeLine finds a newline. When the socket reports end of
 * input, the child is reaped and its signal or exit status recorded. kill and the destructor close
 * the socket and reap, so no child is left unreaped.
 */
#include "WorkerProcess.h"

#include "FileNames.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace markwell {

WorkerProcess::WorkerProcess(QString program, QStringList arguments)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
{
}

WorkerProcess::~WorkerProcess()
{
    // An idle worker ends by itself once its input closes; one that does not is killed.
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    // Checks without blocking about every 10 ms, for up to about one second, whether the child has
    // exited after its input closed; kill then signals only a child still running.
    for (int waited = 0; m_pid > 0 && waited < 1000; waited += 10) {
        reap(false);
        if (m_pid > 0)
            ::usleep(10000);
    }
    kill();
}

bool WorkerProcess::start(QString *error)
{
    // Any earlier child is killed and reaped first, and its end status and unread bytes dropped,
    // so one child's answers never mix with the next's.
    kill();
    m_signal = 0;
    m_exitStatus = 0;
    m_pending.clear();
    int sockets[2];
    // SOCK_CLOEXEC keeps both ends out of other spawned programs; the dup2 file actions give the
    // child descriptors 0 and 1 without that flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDOUT_FILENO);

    // The child starts with default signal handling and nothing blocked, whatever the
    // program has set up for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The program path goes as its file-name bytes and the arguments as UTF-8; argv points into
    // argumentBytes, which must outlive the posix_spawn call.
    const QByteArray program = encodeFileName(m_program);
    std::vector<QByteArray> argumentBytes{program};
    for (const QString &argument : std::as_const(m_arguments))
        argumentBytes.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const int spawned = ::posix_spawn(&m_pid, program.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(sockets[1]);
    if (spawned != 0) {
        // posix_spawn returns its error number instead of setting errno, hence strerror(spawned).
        m_pid = -1;
        ::close(sockets[0]);
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(spawned));
        return false;
    }
    m_socket = sockets[0];
    return true;
}

bool WorkerProcess::sendLine(const QByteArray &line)
{
    if (m_socket < 0)
        return false;
    QByteArray bytes = line + '\n';
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns writing to a dead child into an error return instead of a SIGPIPE; a
        // partial write continues from the count already sent.
        const ssize_t written = ::send(m_socket, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        sent += written;
    }
    return true;
}

bool WorkerProcess::takeLine(QByteArray &line)
{
    // A trailing partial line stays in m_pending until a later read completes it.
    const qsizetype end = m_pending.indexOf('\n');
    if (end < 0)
        return false;
    line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    return true;
}

WorkerProcess::Wait WorkerProcess::waitForLine(int milliseconds, QByteArray &line)
{
    // A buffered line is returned without polling; once the socket is closed, only buffered lines
    // remain.
    if (takeLine(line))
        return Wait::Line;
    if (m_socket < 0)
        return Wait::Ended;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The remaining wait comes from a monotonic clock on each pass, so interrupted calls and
        // reads without a newline never stretch the limit: 480 ms into a 500 ms wait, poll gets 20
        // ms.
        const long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        const int left = int(std::max<long long>(0, milliseconds - elapsed));
        pollfd watched{m_socket, POLLIN, 0};
        const int ready = ::poll(&watched, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return Wait::Timeout;
        char buffer[4096];
        const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // The child closed its end: it has ended or is about to.
            ::close(m_socket);
            m_socket = -1;
            reap(true);
            // A last line that arrived before the close is still handed out.
            return takeLine(line) ? Wait::Line : Wait::Ended;
        }
        m_pending.append(buffer, got);
        // Answers are short; a child that sends megabytes without a newline is broken.
        if (m_pending.size() > (1 << 20)) {
            kill();
            return Wait::Ended;
        }
        if (takeLine(line))
            return Wait::Line;
    }
}

void WorkerProcess::reap(bool block)
{
    if (m_pid <= 0)
        return;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // Records how the child ended; a waitpid error also clears m_pid, so no later call signals or
    // waits on that pid.
    if (done == m_pid) {
        if (WIFSIGNALED(status))
            m_signal = WTERMSIG(status);
        else if (WIFEXITED(status))
            m_exitStatus = WEXITSTATUS(status);
        m_pid = -1;
    } else if (done < 0) {
        m_pid = -1;
    }
}

void WorkerProcess::kill()
{
    // SIGKILL cannot be caught, so the blocking reap that follows returns promptly; the socket is
    // closed so nothing more is read from this child.
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    reap(true);
}

} // namespace markwell
