#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <vector>

#include "platform/Dispatch.h"

namespace {

// Every part runs exactly once, and the call returns only after the last one; with every
// thread of the pool held by other jobs the caller does all the parts itself.
TEST(Dispatch, ConcurrentPerformRunsEveryPartOnceEvenWhenThePoolIsBusy) {
    for (const qsizetype count : {0, 1, 7, 3000}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        Dispatch::concurrentPerform(count, [&](qsizetype part) { runs[size_t(part)].fetch_add(1); });
        for (qsizetype part = 0; part < count; ++part)
            ASSERT_EQ(runs[size_t(part)].load(), 1) << "part " << part << " of " << count;
    }

    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore started, release;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        Dispatch::onPool([&] {
            started.release();
            release.acquire();
        });
    started.acquire(threads);
    std::atomic<int> elsewhere{0}, total{0};
    QThread* caller = QThread::currentThread();
    Dispatch::concurrentPerform(100, [&](qsizetype) {
        if (QThread::currentThread() != caller) elsewhere.fetch_add(1);
        total.fetch_add(1);
    });
    release.release(threads);
    pool->waitForDone();
    EXPECT_EQ(total.load(), 100);
    EXPECT_EQ(elsewhere.load(), 0);
}

}  // namespace
