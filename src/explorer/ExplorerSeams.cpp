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
#include "panels/PreviewPanel.h"
#include "platform/Dialogs.h"
#include "views/ViewModes.h"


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
// the navigation tree's keys, the view modes (Ctrl+Shift+1 to 8) and the keys of the file commands itself.
bool Explorer::handle(QKeyEvent* event) {
    if (const std::optional<int> mode = viewModeShortcut(*event)) {
        setViewMode(*mode, true);
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_F6) {
        cycleFocus(modifiers & Qt::ShiftModifier);
        return true;
    }
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Previews, until the dispatcher takes them over: Escape closes an open preview panel,
    // Alt+P shows or hides the preview pane, Space in the file list the preview panel.
    if (key == Qt::Key_Escape && !held && PreviewPanel::sharedPreviewPanelExists() &&
        PreviewPanel::sharedPreviewPanel()->isVisible()) {
        PreviewPanel::sharedPreviewPanel()->orderOut();
        return true;
    }
    if (held == Qt::AltModifier && key == Qt::Key_P) {
        togglePreview();
        return true;
    }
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
    if (!held && key == Qt::Key_Space && fileListFocused()) {
        quickLook();
        return true;
    }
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
void Explorer::updatePhoneChrome() {}

// --- Used by search, history, menus, details pane and the window delegate
void Explorer::reloadTable() {
    if (table->rows()) table->reset();
}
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
bool Explorer::phoneTogglePreview() { return false; }
bool Explorer::phoneSetRowHeight(int) { return false; }

// Called by the listing, navigation and the file table; each belongs to its own subsystem.
// Only the folder road of opening for now: a single folder that is not a package is entered.
QMenu* Explorer::contextMenu() { return nullptr; }
void Explorer::clearFileDropHighlight() {}
void Explorer::openAndroid() {}
