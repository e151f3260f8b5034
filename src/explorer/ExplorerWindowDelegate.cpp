// The window's own title-bar buttons and what happens when it gains or loses the focus,
// resizes, is asked to close and closes.
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLineEdit>
#include <QResizeEvent>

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
        showError(QStringLiteral("Transfer in progress"),
                  QStringLiteral("Wait for the current transfer to finish before closing this window."));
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
