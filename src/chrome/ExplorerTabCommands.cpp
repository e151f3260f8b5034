// Switching, opening and closing the tabs of a window. Each command leaves `active` a valid
// index and shows the tab that ends up active; the strip follows through rebuildTabs().
#include "explorer/Explorer.h"

#include "chrome/TabDragging.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include "explorer/FileTable.h"
#include "explorer/PathBar.h"

namespace {

// The tab id a tab's title or close button carries as its object name.
std::optional<QUuid> tabIDOf(const QObject* sender) {
    if (!sender) return std::nullopt;
    const QUuid id = QUuid::fromString(sender->objectName());
    if (id.isNull()) return std::nullopt;
    return id;
}

}  // namespace

// Activating the tab that is already active shows it afresh: its folder is listed again.
void Explorer::activateTab(int index) {
    if (index < 0 || index >= tabs.size()) return;
    rememberListPosition();
    active = index;
    takeBackgroundFolderWatch(tabs[active]);
    table->clearSelection();
    {
        // The tab's own search text comes back; showing it is not the user typing.
        const QSignalBlocker quiet(search);
        search->setText(tabs[active].query);
    }
    address->hide();
    pathBar->show();
    refresh();
    // Each tab's list stands where that tab left it; a tab new to the window shows the top.
    showListPosition(tabs[active].keptPosition());
    rebuildTabs();
    watchDirectory();
    watchBackgroundFolders();
    focusFileList();
}

void Explorer::activateTabID(const QUuid& id) {
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == id) return activateTab(i);
}

void Explorer::newTab() {
    tabs.append(TabState(current()));
    activateTab(int(tabs.size()) - 1);
}

void Explorer::selectTab(QObject* sender) {
    if (const auto id = tabIDOf(sender)) activateTabID(*id);
}

void Explorer::closeTabButton(QObject* sender) {
    if (const auto id = tabIDOf(sender)) closeTabID(*id);
}

void Explorer::closeTabID(const QUuid& id) {
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == id) return closeTab(i);
}

// Closing the only tab closes the window, by the window's own rules: a busy window refuses
// and keeps its tab. While a tab drag runs the window only hides, and closes once the drag has
// ended.
void Explorer::closeTab(std::optional<int> index) {
    const int closing = index.value_or(active);
    if (closing < 0 || closing >= tabs.size()) return;
    if (tabs.size() == 1) {
        if (busy() || !TarnTabDrag::closeWhenDragEnds(this)) close();
        return;
    }
    tabs.removeAt(closing);
    if (closing < active) --active;
    activateTab(std::min(active, int(tabs.size()) - 1));
}
