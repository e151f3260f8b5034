// Window operations whose subsystems are not built yet. Each moves to its own feature file
// when its subsystem lands.
#include "explorer/Explorer.h"

#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>

#include "app/AppDelegate.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "fileops/TransferProgressEdge.h"
#include "navpane/PlacesTable.h"
#include "platform/Pasteboard.h"

namespace {

// Stands in for the window's key monitor: key presses inside the window go to handle() first.
class KeyMonitor : public QObject {
public:
    explicit KeyMonitor(Explorer* window) : QObject(window), window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        if (static_cast<QWidget*>(watched)->window() != window) return false;
        return window->handle(static_cast<QKeyEvent*>(event));
    }

private:
    Explorer* window;
};

}  // namespace

void Explorer::buildUI() {
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    top->addWidget(pathBar, 1);
    top->addWidget(address, 1);
    top->addWidget(search);
    address->hide();
    root->addLayout(top);
    auto* body = new QHBoxLayout();
    body->addWidget(sidebar, 0);
    body->addWidget(table, 1);
    root->addLayout(body, 1);
    status = new QLabel(this);
    countLabel = new QLabel(this);
    emptyLabel = new QLabel(QStringLiteral("This folder is empty"), this);
    transferProgress = new TransferProgressEdge(this);
    root->addWidget(transferProgress);
    root->addWidget(status);
    connect(table, &QAbstractItemView::doubleClicked, this, [this] { openSelected(); });
    QCoreApplication::instance()->installEventFilter(new KeyMonitor(this));
}

void Explorer::minimizeWindow() { showMinimized(); }
void Explorer::zoomWindow() { isMaximized() ? showNormal() : showMaximized(); }
void Explorer::closeWindow() { close(); }
void Explorer::focusAddress() {
    pathBar->hide();
    address->setText(current().toLocalFile());
    address->show();
    address->setFocus(Qt::ShortcutFocusReason);
    address->selectAll();
}
void Explorer::endAddressEditing() {
    if (!address->isVisible()) return;
    address->setText(current().toLocalFile());
    address->hide();
    pathBar->show();
}
void Explorer::pathClicked() {}
void Explorer::updateActionState() {}
void Explorer::updatePointer(std::optional<QPoint> point) { lastPointerPoint = point; }
void Explorer::scheduleHoverRefresh() {}

void Explorer::navigate(const QUrl& url, bool history) {
    TabState& tab = tabs[active];
    tab.url = url;
    if (history) {
        tab.history = tab.history.mid(0, tab.index + 1);
        tab.history.append(url);
        tab.index = int(tab.history.size()) - 1;
    }
    refresh();
}
void Explorer::refresh() {}
void Explorer::watchDirectory() {}
void Explorer::sortEntries() {}
void Explorer::updateSelectionStatus() {}

void Explorer::setupPlaces() {}
void Explorer::rebuildTabs() {}
void Explorer::watchAndroid() {}
bool Explorer::canPaste() const { return !busy() && Pasteboard::general().canReadFileUrls(); }
bool Explorer::handle(QKeyEvent* event) {
    if (event->key() == Qt::Key_F6) {
        cycleFocus(event->modifiers() & Qt::ShiftModifier);
        return true;
    }
    return false;
}

void Explorer::newTab() {
    tabs.append(TabState(current()));
    active = int(tabs.size()) - 1;
    refresh();
}

bool Explorer::windowShouldClose() {
    if (!busy()) return true;
    showError(QStringLiteral("Transfer in progress"),
              QStringLiteral("Wait for the current transfer to finish before closing this window."));
    return false;
}

void Explorer::windowWillClose() {
    if (AppDelegate* delegate = AppDelegate::shared()) delegate->windowClosed(this);
}

void Explorer::closeEvent(QCloseEvent* event) {
    if (!windowShouldClose()) {
        event->ignore();
        return;
    }
    windowWillClose();
    event->accept();
}
