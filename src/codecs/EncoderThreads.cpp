#include "EncoderThreads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace markwell {

namespace {

std::atomic<int> s_threads{0};

} // namespace

int encoderThreads()
{
    const int threads = s_threads.load(std::memory_order_relaxed);
    return threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency()));
}

void setEncoderThreads(int threads)
{
    s_threads.store(std::max(0, threads), std::memory_order_relaxed);
}

} // namespace markwell
