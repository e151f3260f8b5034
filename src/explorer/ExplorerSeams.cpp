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
#include <QApplication>
#include <QKeyEvent>

#include "app/AppDelegate.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "fileops/TransferProgressEdge.h"
#include "navpane/PlacesTable.h"
#include "platform/Dialogs.h"
#include "explorer/ByteCount.h"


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




void Explorer::watchAndroid() {}
// Until the shortcut dispatcher lands, the window answers F6 and Shift+F6, Ctrl+T, Ctrl+W, Ctrl+Shift+E,
// the navigation tree's keys and the keys of the file commands itself.
bool Explorer::handle(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_F6) {
        cycleFocus(modifiers & Qt::ShiftModifier);
        return true;
    }
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_Escape && renameEditor) {
        finishInlineRename(false);
        return true;
    }
    if (held == Qt::ControlModifier && key == Qt::Key_T) {
        newTab();
        return true;
    }
    if (held == Qt::ControlModifier && key == Qt::Key_W) {
        closeTab(std::nullopt);
        return true;
    }
    if (key == Qt::Key_E && (held & Qt::ShiftModifier) && (held & (Qt::ControlModifier | Qt::MetaModifier)) &&
        !(held & Qt::AltModifier)) {
        expandToCurrentFolder();
        return true;
    }
    if (!held && focusIsInside(sidebar) && handleSidebarTreeKey(key, event->modifiers() & Qt::KeypadModifier))
        return true;
    // Text being typed keeps its own keys.
    if (qobject_cast<QLineEdit*>(QApplication::focusWidget())) return false;
    const bool ctrl = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier;
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) return false;
    const std::function<void()> command = [&]() -> std::function<void()> {
        if (!ctrl && !shift && (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter))
            return [this] { renameAction(); };
        if (!ctrl && !shift && key == Qt::Key_Delete) return [this] { trashAction(); };
        if (ctrl && !shift && (key == Qt::Key_C || key == Qt::Key_Insert)) return [this] { copyAction(); };
        if (ctrl && shift && key == Qt::Key_C) return [this] { copyPathAction(); };
        if (ctrl && !shift && key == Qt::Key_X) return [this] { cutAction(); };
        if ((ctrl && !shift && key == Qt::Key_V) || (shift && !ctrl && key == Qt::Key_Insert))
            return [this] { pasteAction(); };
        if (ctrl && !shift && key == Qt::Key_Z) return [this] { undoAction(); };
        if (ctrl && shift && key == Qt::Key_N) return [this] { newFolder(); };
        return {};
    }();
    if (!command) return false;
    command();
    return true;
}
// Moving a tab into a window of its own is not built yet: the tab's menu item does nothing.
void Explorer::detachTabMenu(const QString&) {}
void Explorer::showCustomization() {}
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
void Explorer::togglePreview() {
    previewVisible = !previewVisible;
    if (previewVisible) {
        detailsVisible = false;
        if (detailsScroll) detailsScroll->hide();
    }
}
void Explorer::hidePreviewPane() {}
void Explorer::closePropertiesWindows() { propertiesWindows.clear(); }
void Explorer::helpAction() {}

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
void Explorer::clearFileDropHighlight() {}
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
