// Window operations whose subsystems are not built yet. Each moves to its own feature file
// when its subsystem lands.
#include "explorer/Explorer.h"

#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "explorer/FileTable.h"
#include "navpane/PlacesTable.h"
#include "platform/Pasteboard.h"

void Explorer::minimizeWindow() { showMinimized(); }
void Explorer::zoomWindow() { isMaximized() ? showNormal() : showMaximized(); }
void Explorer::closeWindow() { close(); }
void Explorer::focusAddress() {}
void Explorer::pathClicked() {}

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
void Explorer::newTab() {}
void Explorer::scrollTabsLeft() {}
void Explorer::scrollTabsRight() {}
void Explorer::back() {}
void Explorer::forward() {}
void Explorer::up() {}
void Explorer::refreshAction() { refresh(); }
void Explorer::addressGo() {}
void Explorer::focusSearch() { search->setFocus(); }
void Explorer::searchChanged() {}
void Explorer::clearSearch() { search->clear(); }
void Explorer::searchScopeMenu(QAbstractButton*) {}
void Explorer::newMenu(QAbstractButton*) {}
void Explorer::sortMenu(QAbstractButton*) {}
void Explorer::viewMenu(QAbstractButton*) {}
void Explorer::moreMenu(QAbstractButton*) {}
void Explorer::cutAction() {}
void Explorer::copyAction() {}
void Explorer::pasteAction() {}
void Explorer::renameAction() {}
void Explorer::trashAction() {}
void Explorer::showCustomization() {}
void Explorer::toggleDetails() {}
void Explorer::pinAction() {}
QList<QUrl> Explorer::pinTargets() const { return {}; }
QString Explorer::pinActionTitle() const { return QStringLiteral("Pin to Quick access"); }
void Explorer::sendToAndroid() {}
void Explorer::saveFromAndroid() {}
void Explorer::showStorageOverview() {}
void Explorer::togglePreview() {}
void Explorer::openSelected() {}
void Explorer::configureColumns() {}
void Explorer::configureIconView(QWidget*) {}
void Explorer::configureFolderAccess(QWidget*) {
    folderAccessPanel = new QWidget(this);
    folderAccessTitle = new QLabel(folderAccessPanel);
    folderAccessMessage = new QLabel(folderAccessPanel);
    folderAccessPanel->hide();
}
void Explorer::configureDetailsPane() {}
QWidget* Explorer::makeViewSizeControl() {
    viewSizeSlider = new QSlider(Qt::Horizontal, this);
    viewSizeSlider->setRange(0, 9);
    return viewSizeSlider;
}
void Explorer::updatePhoneChrome() {}
