#include "platform/FirstFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWindow>

#include "platform/Dispatch.h"

namespace FirstFrame {

namespace {

// A window that never comes on screen (minimised at once, or covered up by its desktop) does
// not hold the rest back for longer than this.
constexpr int longestHold = 3000;

bool waiting = false;
QList<std::function<void()>> queued;

// One piece of the held work per turn of the event loop: together they take longer than a
// frame, and a click that lands just after the window appears is answered between two of them.
// Work handed over meanwhile joins the end of the line.
void runNext() {
    if (queued.isEmpty()) return;
    const std::function<void()> work = queued.takeFirst();
    work();
    // Posted after what the piece posted itself, which is answered first.
    if (!queued.isEmpty()) Dispatch::onMain(runNext);
}

void release() {
    if (!waiting) return;
    waiting = false;
    runNext();
}

// Widgets paint and flush their first picture while their window's first expose event is
// delivered; the work follows on the next turn, after that delivery.
class ExposeWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched->isWindowType() && static_cast<QWindow*>(watched)->isExposed()) {
            qApp->removeEventFilter(this);
            deleteLater();
            Dispatch::onMain(release);
        }
        return false;
    }
};

}  // namespace

void hold() {
    if (waiting || !qApp) return;
    waiting = true;
    // Owned by the application: a start that hands its items to the running one and ends never
    // shows a window, and the watch must not outlive it.
    auto* watch = new ExposeWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
    QTimer::singleShot(longestHold, qApp, release);
}

bool holding() { return waiting; }

void after(std::function<void()> work) {
    if (waiting || !queued.isEmpty()) queued.append(std::move(work));
    else work();
}

}  // namespace FirstFrame
