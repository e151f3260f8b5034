/*
 * An event filter on the application object notes the type, modifiers and click count of each
 * mouse button and key event before its receiver gets it, and current() and isAltDoubleClick()
 * read that note. The first note queues one call on the main thread that empties it again; notes
 * made before that call runs only overwrite the record. The filter belongs to the application
 * object, so before that exists and after it is gone readers get nothing.
 */
#include "platform/CurrentEvent.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>

#include "platform/Dispatch.h"

namespace {

class InputTracker : public QObject {
public:
    using QObject::QObject;
    std::optional<CurrentEvent::Info> latest;
    bool clearQueued = false;
    int lastPressCount = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            note(event, lastPressCount = 1);
            break;
        case QEvent::MouseButtonDblClick:
            note(event, lastPressCount = 2);
            break;
        case QEvent::MouseButtonRelease:
            // A double-click arrives as press, release, double-click, release, so the counts noted
            // are 1, 1, 2, 2.
            note(event, lastPressCount);
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            note(event, 0);
            break;
        default:
            break;
        }
        // False lets the event travel on to its receiver; the filter only watches.
        return false;
    }

private:
    void note(QEvent* event, int clickCount) {
        latest = CurrentEvent::Info{event->type(), static_cast<QInputEvent*>(event)->modifiers(), clickCount};
        // The clear already queued will empty this newer note too, so at most one is pending.
        if (clearQueued) return;
        clearQueued = true;
        // The delivery of this event finishes before the queued call runs, so the note lives
        // exactly as long as the event is being handled (and whatever it triggers synchronously).
        QPointer<InputTracker> self(this);
        Dispatch::onMain([self] {
            if (!self) return;
            self->latest.reset();
            self->clearQueued = false;
        });
    }
};

QPointer<InputTracker> tracker;

void installTracker() {
    if (tracker) return;
    tracker = new InputTracker(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tracker);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installTracker)

namespace CurrentEvent {

std::optional<Info> current() {
    if (!tracker) return std::nullopt;
    return tracker->latest;
}

bool isAltDoubleClick() {
    const auto info = current();
    if (!info || !(info->modifiers & Qt::AltModifier)) return false;
    const bool mouse = info->type == QEvent::MouseButtonDblClick || info->type == QEvent::MouseButtonPress ||
                       info->type == QEvent::MouseButtonRelease;
    return mouse && info->clickCount >= 2;
}

}  // namespace CurrentEvent
