// Window operations whose subsystems are not built yet. Each moves to its own feature file
// when its subsystem lands.
#include "explorer/Explorer.h"

#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "explorer/FileTable.h"
#include "navpane/PlacesTable.h"
#include "platform/Pasteboard.h"

void Explorer::buildUI() {
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    top->addWidget(address);
    top->addWidget(search);
    root->addLayout(top);
    auto* body = new QHBoxLayout();
    body->addWidget(sidebar, 0);
    body->addWidget(table, 1);
    root->addLayout(body, 1);
    status = new QLabel(this);
    countLabel = new QLabel(this);
    emptyLabel = new QLabel(QStringLiteral("This folder is empty"), this);
    root->addWidget(status);
}

void Explorer::minimizeWindow() { showMinimized(); }
void Explorer::zoomWindow() { isMaximized() ? showNormal() : showMaximized(); }
void Explorer::closeWindow() { close(); }
void Explorer::focusAddress() {}
void Explorer::pathClicked() {}
void Explorer::updateActionState() {}
void Explorer::updatePointer(std::optional<QPoint> point) { lastPointerPoint = point; }
void Explorer::scheduleHoverRefresh() {}

void Explorer::navigate(const QUrl& url, bool) {
    tabs[active].url = url;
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
bool Explorer::handle(QKeyEvent*) { return false; }
