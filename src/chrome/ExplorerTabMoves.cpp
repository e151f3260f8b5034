// Tabs between windows: a tab moved within its strip or into another window by a drop, and a tab
// detached into a window of its own. A tab travels as its whole state (id, folder, history,
// search text); the selection goes with the active tab, by URL.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScreen>
#include <QSet>

#include "app/AppDelegate.h"
#include "chrome/TabDragging.h"
#include "chrome/TabStripLayout.h"
#include "chrome/WindowFrames.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "explorer/TableSelection.h"
#include "views/ExplorerIconView.h"

namespace {

std::optional<int> tabIndex(const Explorer& window, const QUuid& id) {
    for (int index = 0; index < window.tabs.size(); ++index)
        if (window.tabs[index].id == id) return index;
    return std::nullopt;
}

QSet<QUrl> selectedURLs(const Explorer& window) {
    QSet<QUrl> urls;
    for (const Entry& entry : window.selected()) urls.insert(entry.url);
    return urls;
}

// Exactly the rows whose items are among `urls` become the selection.
void selectURLs(Explorer& window, const QSet<QUrl>& urls) {
    std::set<int> rows;
    for (int row = 0; row < window.entries.size(); ++row)
        if (urls.contains(window.entries[row].url)) rows.insert(rows.end(), row);
    selectExactly(window.table, rows);
}

}  // namespace

bool Explorer::showsSheet() const {
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown != this && shown->isVisible() && shown->isModal() && shown->parentWidget() &&
            shown->parentWidget()->window() == this)
            return true;
    return false;
}

bool Explorer::keysPassUntouched() const {
    if (TarnTabDrag::active()) return true;
    return viewMode != 6 && current().scheme() != QLatin1String("android") && iconView &&
           iconView->isFileListFocused();
}

void Explorer::detachTabMenu(const QString& idText) {
    // Only the 36-character form names a tab; Qt's reading would also take braces and trailing text.
    if (idText.size() != 36) return;
    const QUuid id = QUuid::fromString(idText);
    if (!id.isNull()) detachTab(id);
}

Explorer* Explorer::detachTab(const QUuid& id) {
    AppDelegate* delegate = AppDelegate::shared();
    std::optional<int> index = tabIndex(*this, id);
    if (busy() || !index || !delegate) return nullptr;
    if (renameEditor) {
        // A refused name keeps its editor open, with its alert: the tab stays where it is until
        // the name is mended or given up.
        finishInlineRename(true);
        if (renameEditor) return nullptr;
        index = tabIndex(*this, id);
        if (!index) return nullptr;
    }
    const TabState tab = tabs[*index];
    const QSet<QUrl> remembered = *index == active ? selectedURLs(*this) : QSet<QUrl>();

    auto* detached = new Explorer(tab.url);
    detached->tabs = {tab};
    detached->showHidden = showHidden;
    detached->sortKey = sortKey;
    detached->ascending = ascending;
    detached->activateTab(0);
    detached->setViewMode(viewMode, true);
    selectURLs(*detached, remembered);
    delegate->adopt(detached);

    // Beside the source, inside the visible part of the source's screen.
    const QRect source = windowFrame(this);
    QScreen* screen = screenHolding(source);
    const QRect placed = detachedWindowFrame(
        source, screen ? std::optional<QRect>(screen->availableGeometry()) : std::optional<QRect>());
    applyWindowFrame(detached, placed);
    detached->show();

    closeTab(*index);
    detached->raise();
    detached->activateWindow();
    return detached;
}

bool Explorer::moveTab(const QUuid& id, Explorer* target, int index) {
    if (!target || busy() || target->busy() || showsSheet() || target->showsSheet()) return false;
    const std::optional<int> from = tabIndex(*this, id);
    if (!from) return false;

    if (target == this) {
        const QUuid activeID = tabs[active].id;
        const int destination = tabMoveDestination(*from, index, int(tabs.size()));
        const TabState moved = tabs.takeAt(*from);
        tabs.insert(destination, moved);
        active = tabIndex(*this, activeID).value_or(0);
        rebuildTabs();
        return true;
    }

    cancelPendingRename();
    target->cancelPendingRename();
    finishInlineRename(true);
    target->finishInlineRename(true);
    // A refused name keeps its editor open in its tab, which stays until the name is mended.
    if (renameEditor || target->renameEditor) return false;
    // The rename may have refreshed the source; its tab is found again by its id.
    const std::optional<int> position = tabIndex(*this, id);
    if (!position) return false;
    const TabState tab = tabs[*position];
    const QSet<QUrl> remembered = *position == active ? selectedURLs(*this) : QSet<QUrl>();
    const int destination = std::clamp(index, 0, int(target->tabs.size()));
    target->tabs.insert(destination, tab);
    target->activateTab(destination);
    selectURLs(*target, remembered);
    closeTab(*position);
    target->raise();
    target->activateWindow();
    return true;
}
