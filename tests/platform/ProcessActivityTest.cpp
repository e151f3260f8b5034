// The stalled-item watch tells a slow load from a stuck one by this figure: a thread that works,
// or waits for a CPU to work on, raises it; the asking thread's own work does not.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/ProcessActivity.h"

namespace {

qint64 threadCpuTime() {
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Keeps the calling thread on a CPU until it has worked `nanoseconds`.
void work(qint64 nanoseconds) {
    const qint64 until = threadCpuTime() + nanoseconds;
    std::atomic<qint64> sink = 0;
    while (threadCpuTime() < until) sink = sink + 1;
}

constexpr qint64 share = 300 * 1000 * 1000;  // nanoseconds

}  // namespace

TEST(ProcessActivity, CountsTheOtherThreadsWorkNotTheCallersOwn) {
    qint64 before = otherThreadsWorkNanoseconds();
    work(share);
    EXPECT_LT(otherThreadsWorkNanoseconds() - before, share) << "the caller's own work";

    // A worker that has worked and now waits: its figures stay while it lives.
    std::mutex lock;
    std::condition_variable told;
    bool worked = false, release = false;
    before = otherThreadsWorkNanoseconds();
    std::thread worker([&] {
        work(share);
        std::unique_lock hold(lock);
        worked = true;
        told.notify_all();
        told.wait(hold, [&] { return release; });
    });
    {
        std::unique_lock hold(lock);
        told.wait(hold, [&] { return worked; });
    }
    EXPECT_GE(otherThreadsWorkNanoseconds() - before, share) << "the worker's work";
    {
        std::lock_guard hold(lock);
        release = true;
    }
    told.notify_all();
    worker.join();
}
