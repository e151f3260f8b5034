// The window's own title-bar buttons and what happens when it gains or loses the focus,
// resizes, is asked to close and closes.
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTimer>

#include <utility>

#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "phone/AndroidBrowser.h"
#include "navpane/PlacesTable.h"
#include "platform/FolderWatcher.h"
#include "platform/Notifications.h"

void Explorer::minimizeWindow() { showMinimized(); }

void Explorer::zoomWindow() { isMaximized() ? showNormal() : showMaximized(); }

// The same road as any other close: the close request below decides.
void Explorer::closeWindow() { close(); }

bool Explorer::windowShouldClose() {
    if (busy()) {
        const BusyRefusal refusal = closeRefusal(busyWork);
        showError(refusal.title, refusal.text);
        return false;
    }
    return true;
}

void Explorer::windowWillClose() {
    Q_EMIT windowClosing();
    hidePreviewPane();
    closePropertiesWindows();
    if (shortcutsWindow) shortcutsWindow->close();
    if (watcher) watcher.reset();
    if (pinObserver) Notifications::remove(pinObserver);
    if (phoneNameObserver) Notifications::remove(phoneNameObserver);
}

void Explorer::windowDidBecomeKey() { updateActionState(); }

void Explorer::windowDidResignKey() { updatePointer(std::nullopt); }

void Explorer::windowDidResize() {
    scheduleHoverRefresh();
    sidebar->updateGeometry();
    revealActiveTab();
}

void Explorer::closeEvent(QCloseEvent* event) {
    if (!windowShouldClose()) {
        event->ignore();
        return;
    }
    windowWillClose();
    event->accept();
}

void Explorer::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) windowDidBecomeKey();
        else windowDidResignKey();
    }
    QWidget::changeEvent(event);
}

// While a command works, the window draws a frame at most this often (milliseconds). A trash or
// its put back changes the rows part after part, and each frame laid out every row again and
// drew the rows in sight: frames as fast as the parts took over half the main thread, and on a
// busy machine a thread that wants that much waits long for its turn, so the window stalled.
// Rows and progress followed by eye need no more.
constexpr int busyFrameInterval = 33;

bool Explorer::event(QEvent* event) {
    if (event->type() != QEvent::UpdateRequest) return QWidget::event(event);
    const auto draw = [this](QEvent* request) {
        const bool drawn = QWidget::event(request);
        lastFrame.start();
        return drawn;
    };
    if (busy() && lastFrame.isValid() && lastFrame.elapsed() < busyFrameInterval) {
        // What changes meanwhile is only marked; the held frame draws it all.
        if (!std::exchange(frameHeld, true))
            QTimer::singleShot(int(busyFrameInterval - lastFrame.elapsed()), Qt::PreciseTimer, this, [this, draw] {
                frameHeld = false;
                QEvent request(QEvent::UpdateRequest);
                draw(&request);
            });
        return true;
    }
    return draw(event);
}

void Explorer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    windowDidResize();
}

void Explorer::editMenuAction(int tag) {
    // A text field with the focus (the address, the search, an inline rename) takes the
    // command itself, so Select All there selects its text rather than the listed items.
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget()); field && field->window() == this) {
        switch (tag) {
        case 0: field->cut(); break;
        case 1: field->copy(); break;
        case 2: field->paste(); break;
        case 3: field->selectAll(); break;
        default: field->undo(); break;
        }
        return;
    }
    switch (tag) {
    case 0: cutAction(); break;
    case 1: copyAction(); break;
    case 2: pasteAction(); break;
    case 3:
        if (AndroidBrowser* phone = activePhone()) phone->selectAllItems();
        else table->selectAll();
        break;
    default: undoAction(); break;
    }
}
