#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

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

void onPool(std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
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

WorkItem::WorkItem(std::function<void(const WorkItem&)> body)
    : body(std::move(body)), cancelled(std::make_shared<std::atomic_bool>(false)) {}

void WorkItem::cancel() { cancelled->store(true); }

bool WorkItem::isCancelled() const { return cancelled->load(); }

void WorkItem::run() const {
    if (!isCancelled()) body(*this);
}

}  // namespace Dispatch
