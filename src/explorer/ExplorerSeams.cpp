// Window operations whose subsystems are not built yet. Each moves to its own feature file
// when its subsystem lands.
#include "explorer/Explorer.h"

#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "explorer/FileTable.h"
#include "navpane/PlacesTable.h"
#include "platform/Dialogs.h"
#include "platform/Pasteboard.h"
#include "explorer/ByteCount.h"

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


void Explorer::setupPlaces() {}
void Explorer::rebuildTabs() {}
void Explorer::watchAndroid() {}
bool Explorer::canPaste() const { return !busy() && Pasteboard::general().canReadFileUrls(); }
bool Explorer::handle(QKeyEvent*) { return false; }

// Called by the listing, navigation and the file table; each belongs to its own subsystem.
void Explorer::showError(const QString& title, const QString& message) { Dialogs::alert(this, title, message); }
void Explorer::focusFileList() {
    if (viewMode == 6) table->setFocus();
}
// Only the folder road of opening for now: a single folder that is not a package is entered.
void Explorer::openSelected() {
    const QList<Entry> chosen = selected();
    if (chosen.size() == 1 && chosen.first().directory && !chosen.first().package) navigate(chosen.first().url, true);
}
QMenu* Explorer::contextMenu() { return nullptr; }
void Explorer::cancelPendingRename() { renameClickURL.reset(); }
void Explorer::scheduleInlineRename() {}
void Explorer::finishInlineRename(bool) {}
void Explorer::clearFileDropHighlight() {}
void Explorer::handleEditingPointer(QEvent*) {}
bool Explorer::handleViewSizeWheel(QEvent*) { return false; }
void Explorer::updateTabScrollButtons() {}
void Explorer::startScopedSearch() {}
void Explorer::showFolderReadError(const Error& error) {
    if (emptyLabel) emptyLabel->setText(QStringLiteral("Cannot read this folder"));
    if (status) status->setText(error.message);
}
void Explorer::syncSidebarSelection() {}
void Explorer::syncIconView() {}
void Explorer::updateDetails() {}
void Explorer::openAndroid() {}
QString Explorer::columnText(const Entry& entry, const QString& key) const {
    if (key == QLatin1String("name")) return entry.name();
    if (key == QLatin1String("modified")) return entry.modified ? formatDate(*entry.modified) : QStringLiteral("\u2014");
    if (key == QLatin1String("created")) return entry.created ? formatDate(*entry.created) : QStringLiteral("\u2014");
    if (key == QLatin1String("kind")) return entry.kind;
    if (key == QLatin1String("size")) return entry.directory ? QString() : formatByteCount(entry.size);
    return {};
}
