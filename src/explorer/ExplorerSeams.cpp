// Window operations whose subsystems are not built yet. Each moves to its own feature file
// when its subsystem lands.
#include "explorer/Explorer.h"

#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QMenu>

#include "chrome/SmoothScrolling.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>

#include "app/AppDelegate.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "fileops/TransferProgressEdge.h"
#include "navpane/PlacesTable.h"
#include "platform/Dialogs.h"
#include "platform/Pasteboard.h"
#include "explorer/ByteCount.h"

void Explorer::setupPlaces() {}
void Explorer::watchAndroid() {}
bool Explorer::canPaste() const { return !busy() && Pasteboard::general().canReadFileUrls(); }
// Moving a tab into a window of its own is not built yet: the tab's menu item does nothing.
void Explorer::detachTabMenu(const QString&) {}
void Explorer::renameAction() {}
void Explorer::trashAction() {}
void Explorer::showCustomization() {}
void Explorer::pinAction() {}
QList<QUrl> Explorer::pinTargets() const { return {}; }
QString Explorer::pinActionTitle() const { return QStringLiteral("Pin to Quick access"); }
void Explorer::sendToAndroid() {}
void Explorer::saveFromAndroid() {}
void Explorer::showStorageOverview() {}
void Explorer::configureColumns() {}
void Explorer::configureIconView(QWidget*) {}
QWidget* Explorer::makeViewSizeControl() {
    viewSizeSlider = new QSlider(Qt::Horizontal, this);
    viewSizeSlider->setRange(0, 9);
    viewSizeSlider->setFixedWidth(80);
    return viewSizeSlider;
}
void Explorer::updatePhoneChrome() {}

// --- Used by search, history, menus, details pane and the window delegate
void Explorer::reloadTable() {
    if (table->rows()) table->reset();
}
void Explorer::syncSidebarSelection() {}
void Explorer::syncIconView() {}
void Explorer::setViewMode(int mode, bool) {
    if (mode >= 1 && mode <= 8) viewMode = mode;
}
void Explorer::populateViewMenu(QMenu* menu) {
    static const QStringList names = {"Extra large icons", "Large icons", "Medium icons", "Small icons",
                                      "List", "Details", "Tiles", "Content"};
    for (int mode = 1; mode <= 8; ++mode) {
        QAction* item = menu->addAction(names[mode - 1]);
        item->setCheckable(true);
        item->setChecked(viewMode == mode);
        QObject::connect(item, &QAction::triggered, this, [this, mode] { setViewMode(mode, true); });
    }
    menu->addSeparator();
    menu->addMenu(QStringLiteral("Columns"));
    menu->addSeparator();
}
void Explorer::hidePreviewPane() {}
void Explorer::closePropertiesWindows() { propertiesWindows.clear(); }
void Explorer::cutAction() {}
void Explorer::copyAction() {}
void Explorer::pasteAction() {}
void Explorer::copyPathAction() {}
void Explorer::newFolder() {}
void Explorer::newTextDocument() {}

// --- The phone browser's hand-over points: no tab has a phone browser yet.
AndroidBrowser* Explorer::activePhone() const { return nullptr; }
bool Explorer::phoneRefusesMove() const { return false; }
std::optional<QString> Explorer::phoneAddressText() const { return std::nullopt; }
bool Explorer::phoneResolveAddress(const QString&) { return false; }
bool Explorer::phonePathClicked(int) { return false; }
bool Explorer::phoneApplySearch() { return false; }
bool Explorer::phoneBack() { return false; }
bool Explorer::phoneToggleDetails() { return false; }
bool Explorer::phoneSetRowHeight(int) { return false; }

// Called by the listing, navigation and the file table; each belongs to its own subsystem.
// Only the folder road of opening for now: a single folder that is not a package is entered.
QMenu* Explorer::contextMenu() { return nullptr; }
void Explorer::cancelPendingRename() { renameClickURL.reset(); }
void Explorer::scheduleInlineRename() {}
void Explorer::finishInlineRename(bool) {}
void Explorer::clearFileDropHighlight() {}
void Explorer::handleEditingPointer(QEvent*) {}
bool Explorer::handleViewSizeWheel(QEvent*) { return false; }
void Explorer::openAndroid() {}
QString Explorer::columnText(const Entry& entry, const QString& key) const {
    if (key == QLatin1String("name")) return entry.name();
    if (key == QLatin1String("modified")) return entry.modified ? formatDate(*entry.modified) : QStringLiteral("\u2014");
    if (key == QLatin1String("created")) return entry.created ? formatDate(*entry.created) : QStringLiteral("\u2014");
    if (key == QLatin1String("kind")) return entry.kind;
    if (key == QLatin1String("size")) return entry.directory ? QString() : formatByteCount(entry.size);
    return {};

}

// --- Reached from the keyboard; each beeps until its feature lands.
void Explorer::snapWindow(int, bool) { Dialogs::beep(); }
void Explorer::expandToCurrentFolder() { Dialogs::beep(); }
bool Explorer::handleSidebarTreeKey(int, bool) { return false; }
QMenu* Explorer::sidebarMenu(int) { return nullptr; }
void Explorer::autosizeColumns() { Dialogs::beep(); }
void Explorer::permanentlyDeleteAction() { Dialogs::beep(); }
void Explorer::quickLook() { Dialogs::beep(); }
bool Explorer::quickLookVisible() const { return false; }
void Explorer::dismissQuickLook() {}
