#include "EncoderThreads.h"

#include <QThread>

#include <algorithm>
#include <atomic>

namespace markwell {

namespace {

std::atomic<int> s_threads{0};

} // namespace

int encoderThreads()
{
    const int threads = s_threads.load(std::memory_order_relaxed);
    // The processors this process may run on (taskset, a cluster job's share), not
    // every processor of the machine.
    return threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
}

void setEncoderThreads(int threads)
{
    s_threads.store(std::max(0, threads), std::memory_order_relaxed);
}

} // namespace markwell
