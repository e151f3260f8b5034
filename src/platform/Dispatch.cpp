#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>

#include <atomic>
#include <utility>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Dispatch {

void onMain(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void afterOnMain(int milliseconds, std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // A single-shot timer must be started on the main thread to fire there.
    onMain([milliseconds, work = std::move(work)] {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), work);
    });
}

namespace {

// A window's drawing is asked for by a low-priority event; one of the same priority posted after
// it is delivered after it, and what that work asks to be drawn waits for the next turn.
class WorkEvent : public QEvent {
public:
    explicit WorkEvent(std::function<void()> work) : QEvent(kind()), work(std::move(work)) {}
    static QEvent::Type kind() {
        static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    std::function<void()> work;
};

// Deleted with its owner, so work for a window that has closed never runs.
class WorkRunner : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* event) override {
        if (event->type() != WorkEvent::kind()) return QObject::event(event);
        const std::function<void()> work = std::move(static_cast<WorkEvent*>(event)->work);
        deleteLater();
        work();
        return true;
    }
};

}  // namespace

void behindDrawingOnMain(QObject* owner, std::function<void()> work) {
    QCoreApplication::postEvent(new WorkRunner(owner), new WorkEvent(std::move(work)), Qt::LowEventPriority);
}

void onPool(std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
}

// How many looks at items may wait at once before the next one queues: each is one item the
// user chose, and nobody chooses that many items of a volume that does not answer.
constexpr int itemPoolThreads = 64;

void onItemPool(std::function<void()> work) {
    // Never destroyed: a pool's end waits for its threads, and one of them may wait on a volume
    // for good.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(itemPoolThreads);
        return made;
    }();
    pool->start(std::move(work));
}

namespace {

// One concurrentPerform call, kept alive by whichever of its helpers starts last: a helper
// that starts after the call has returned finds no part left and never touches the body.
struct ConcurrentRun {
    ConcurrentRun(qsizetype count, const std::function<void(qsizetype)>& body) : count(count), body(&body) {}

    void work() {
        for (;;) {
            const qsizetype part = next.fetch_add(1);
            if (part >= count) return;
            (*body)(part);
            if (finished.fetch_add(1) + 1 == count) {
                QMutexLocker locker(&mutex);
                done.wakeAll();
            }
        }
    }

    void waitForAll() {
        QMutexLocker locker(&mutex);
        while (finished.load() < count) done.wait(&mutex);
    }

    const qsizetype count;
    const std::function<void(qsizetype)>* body;
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> finished{0};
    QMutex mutex;
    QWaitCondition done;
};

void perform(QThreadPool* pool, qsizetype count, const std::function<void(qsizetype)>& body) {
    if (count <= 0) return;
    auto run = std::make_shared<ConcurrentRun>(count, body);
    // Only threads that are free now: queued behind long jobs, a helper would come too late.
    const qsizetype helpers = std::min<qsizetype>(count - 1, pool->maxThreadCount());
    for (qsizetype i = 0; i < helpers; ++i)
        if (!pool->tryStart([run] { run->work(); })) break;
    run->work();
    run->waitForAll();
}

}  // namespace

void concurrentPerform(qsizetype count, const std::function<void(qsizetype)>& body) {
    perform(QThreadPool::globalInstance(), count, body);
}

void concurrentPerformLong(qsizetype count, const std::function<void(qsizetype)>& body) {
    static QThreadPool longWork;
    perform(&longWork, count, body);
}

SerialQueue::SerialQueue() : pool(std::make_unique<QThreadPool>()) {
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
}

SerialQueue::~SerialQueue() {
    pool->clear();
    pool->waitForDone();
}

void SerialQueue::async(std::function<void()> work) { pool->start(std::move(work)); }

void SerialQueue::waitUntilIdle() { pool->waitForDone(); }

// How many jobs of a DiskWaits run at once, over all of them: enough to keep a disk's queue full,
// with each thread mostly asleep.
constexpr int diskWaitThreads = 32;
// Their niceness. Removals in one folder contend for its lock, and 32 threads spin for it: twice
// the processor time of 4 threads for the same 100,000 removals. At the window's own priority,
// on a busy machine, that pushed other programs' work onto the window's processor, and a put
// back's longest stall passed 100 ms in half the runs. A little below it, they give way to the
// window; on an idle machine they run as fast as before.
constexpr int diskWaitNiceness = 5;

struct DiskWaits::Pending {
    QMutex mutex;
    QWaitCondition fewer;  // a job has run
    qsizetype count = 0;
};

DiskWaits::DiskWaits() : pending(std::make_shared<Pending>()) {}

DiskWaits::~DiskWaits() { wait(); }

void DiskWaits::async(std::function<void()> job) {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(diskWaitThreads);
        return made;
    }();
    {
        QMutexLocker locker(&pending->mutex);
        ++pending->count;
    }
    pool->start([job = std::move(job), pending = pending]() mutable {
        // Once for each thread of the pool, which runs nothing else. Raising one's own niceness
        // needs no privilege; failing, the job runs as it would have.
        static thread_local const bool lowered = [] {
            const auto self = id_t(::syscall(SYS_gettid));
            return ::setpriority(PRIO_PROCESS, self, std::max(diskWaitNiceness, ::getpriority(PRIO_PROCESS, self))) == 0;
        }();
        (void)lowered;
        // The job, with what it holds (open folders among them), is let go before it counts as
        // run: once a wait returns, nothing of its jobs is open, not even for the moment the pool
        // takes to free them (a volume would be busy for its unmounting).
        std::exchange(job, nullptr)();
        QMutexLocker locker(&pending->mutex);
        --pending->count;
        pending->fewer.wakeAll();
    });
}

void DiskWaits::wait() { waitUntilAtMost(0); }

void DiskWaits::waitUntilAtMost(qsizetype jobs) {
    QMutexLocker locker(&pending->mutex);
    while (pending->count > jobs) pending->fewer.wait(&pending->mutex);
}

WorkItem::WorkItem(std::function<void(const WorkItem&)> body)
    : body(std::move(body)), cancelled(std::make_shared<std::atomic_bool>(false)) {}

void WorkItem::cancel() { cancelled->store(true); }

bool WorkItem::isCancelled() const { return cancelled->load(); }

void WorkItem::run() const {
    if (!isCancelled()) body(*this);
}

}  // namespace Dispatch
