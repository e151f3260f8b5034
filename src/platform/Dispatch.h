#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

// The program's only ways of running work elsewhere: the main thread's event loop, the
// shared pool for background jobs, one-at-a-time serial queues and timers.
namespace Dispatch {

// Runs `work` on the main thread at its next turn (also when called from the main thread).
void onMain(std::function<void()> work);

// Runs `work` on the main thread after `milliseconds`.
void afterOnMain(int milliseconds, std::function<void()> work);

// Runs `work` on the main thread (called there) behind the drawing already asked for, and only
// while `owner` exists: work that changes much of a window then has that change drawn at a turn
// of the event loop of its own, rather than at the same turn as what was waiting to be drawn.
void behindDrawingOnMain(QObject* owner, std::function<void()> work);

// Runs `work` on the shared background pool.
void onPool(std::function<void()> work);

// Runs `work` on a pool of its own, for a look at one of the user's items (its facts, what it
// holds) that the window waits for to show it. Such a look waits as long as the item's volume
// does (for good, on a network share whose server went away) and meanwhile holds a thread of this
// pool only, never one of the shared pool's. Nothing waits for this pool, not even the program's
// end.
void onItemPool(std::function<void()> work);

// Calls `body(0)` to `body(count - 1)`, each once, on the calling thread and on any of the
// pool's threads that are idle, and returns when every call has returned. For work that
// splits into parts that touch no widget and share nothing writable; the calling thread works
// through the parts itself too, so a pool busy with other jobs only makes it slower.
void concurrentPerform(qsizetype count, const std::function<void(qsizetype)>& body);

// The same on a pool of its own, for parts that may run for minutes (a folder walked to the
// bottom for its size): on the shared pool they would keep its threads from the short jobs
// queued behind them.
void concurrentPerformLong(qsizetype count, const std::function<void(qsizetype)>& body);

// Runs `work` on the main thread only while `owner` still exists: closures that outlive
// their call never touch a window that has closed.
template <typename Owner>
void onMainFor(Owner* owner, std::function<void()> work) {
    QPointer<Owner> weak(owner);
    onMain([weak, work = std::move(work)] {
        if (weak) work();
    });
}

template <typename Owner>
void afterOnMainFor(Owner* owner, int milliseconds, std::function<void()> work) {
    QPointer<Owner> weak(owner);
    afterOnMain(milliseconds, [weak, work = std::move(work)] {
        if (weak) work();
    });
}

// A queue that runs its jobs one at a time, in order, on a thread of its own.
class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();  // waits for the running job; jobs not started are dropped
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    // Blocks until every job queued so far has run.
    void waitUntilIdle();

private:
    std::unique_ptr<QThreadPool> pool;
};

// Jobs that spend their time waiting for the disk rather than working (removing thousands of
// small files where each removal waits for the disk to discard its blocks), run side by side on
// a pool of their own with more threads than there are cores: the disk then has many requests
// to serve at once, and the shared pool's threads stay free for short jobs. wait() returns once
// every job added so far has run and been let go of; so does the destructor. waitUntilAtMost(n) returns once no more
// than n of them are still to run, so that work feeding them need not run far ahead.
class DiskWaits {
public:
    DiskWaits();
    ~DiskWaits();
    DiskWaits(const DiskWaits&) = delete;
    DiskWaits& operator=(const DiskWaits&) = delete;

    void async(std::function<void()> job);
    void wait();
    void waitUntilAtMost(qsizetype jobs);

private:
    struct Pending;
    std::shared_ptr<Pending> pending;
};

// A job that can be cancelled before or while it runs; the job checks isCancelled().
class WorkItem {
public:
    explicit WorkItem(std::function<void(const WorkItem&)> body);
    void cancel();
    bool isCancelled() const;
    void run() const;

private:
    std::function<void(const WorkItem&)> body;
    std::shared_ptr<std::atomic_bool> cancelled;
};

}  // namespace Dispatch
