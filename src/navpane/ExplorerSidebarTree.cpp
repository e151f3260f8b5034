// What the user does with the rows of the navigation pane: opening a row, expanding and
// collapsing folders with the chevron or the keys, moving between a folder, its parent and its
// first subfolder, and revealing the shown folder in the tree. Every expansion rebuilds the
// pane, which renumbers its rows; a row's identity (its root and the paths down to it) finds
// the row again afterwards.
#include "explorer/Explorer.h"

#include <QLabel>
#include <QSet>

#include "navpane/NavigationPlaces.h"
#include "navpane/PlacesTable.h"
#include "navpane/SidebarTree.h"
#include "platform/CurrentEvent.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"

namespace {

// The root of a row: up through its parents, each of which stands above its child.
int rootOf(const QList<std::optional<int>>& parents, int row) {
    int at = row;
    while (at < parents.size() && parents[at] && *parents[at] < at) at = *parents[at];
    return at;
}

}  // namespace

bool Explorer::sidebarCanExpand(int row) const {
    if (row < 0 || row >= places.size() || places[row].isSection() || row >= sidebarDepths.size()) return false;
    if (sidebarDepths[row] >= SidebarTreeBuilder::maximumDepth) return false;
    if (sidebarDepths[row] == 0)
        if (const auto known = rootRowsExpandable.constFind(pathKey(places[row].url)); known != rootRowsExpandable.constEnd())
            return *known;
    return SidebarTreeBuilder::isExpandable(places[row].url);
}

std::optional<QStringList> Explorer::sidebarIdentity(int row) const {
    if (row < 0 || row >= places.size() || places[row].isSection()) return std::nullopt;
    QList<int> chain = {row};
    while (chain.last() < sidebarParents.size()) {
        const std::optional<int> parent = sidebarParents[chain.last()];
        if (!parent || *parent >= chain.last()) break;
        chain.append(*parent);
    }
    const Place& root = places[chain.last()];
    QStringList identity = {root.title, root.symbol};
    for (auto at = chain.crbegin(); at != chain.crend(); ++at) identity.append(pathKey(places[*at].url));
    return identity;
}

std::optional<int> Explorer::sidebarRow(const std::optional<QStringList>& identity) const {
    if (!identity) return std::nullopt;
    for (int row = 0; row < places.size(); ++row)
        if (sidebarIdentity(row) == identity) return row;
    return std::nullopt;
}

void Explorer::selectSidebarTreeRow(int row, bool navigateFolder) {
    if (row < 0 || row >= places.size() || places[row].isSection()) return;
    const std::optional<QStringList> identity = sidebarIdentity(row);
    const QUrl url = places[row].url;
    if (navigateFolder && !sameLocation(url, current())) navigate(url, true);
    const int found = sidebarRow(identity).value_or(row);
    if (found >= places.size()) return;
    syncingSidebar = true;
    sidebar->selectRow(found);
    syncingSidebar = false;
    sidebar->scrollTo(sidebar->model()->index(found, 0));
    // Navigation took the focus to the file list; moving through the tree keeps it here.
    sidebar->setFocus(Qt::OtherFocusReason);
    scheduleHoverRefresh();
}

void Explorer::setSidebarExpanded(int row, bool expanded) {
    if (!sidebarCanExpand(row)) return;
    const std::optional<QStringList> rowIdentity = sidebarIdentity(row);
    const std::optional<QStringList> selectionIdentity = sidebarIdentity(sidebar->selectedRow());
    const QString path = pathKey(places[row].url);
    if (expanded)
        expandedSidebarPaths.insert(path);
    else
        expandedSidebarPaths.remove(path);
    setupPlaces();
    if (const std::optional<int> selection = sidebarRow(selectionIdentity))
        selectSidebarTreeRow(*selection, false);
    else if (const std::optional<int> same = sidebarRow(rowIdentity))
        selectSidebarTreeRow(*same, false);
}

void Explorer::toggleSidebarExpansion(int row) {
    if (row < 0 || row >= places.size()) return;
    setSidebarExpanded(row, !expandedSidebarPaths.contains(pathKey(places[row].url)));
}

bool Explorer::handleSidebarTreeKey(int key, bool keypad) {
    const bool left = key == Qt::Key_Left, right = key == Qt::Key_Right;
    const bool plus = keypad && key == Qt::Key_Plus, minus = keypad && key == Qt::Key_Minus;
    if (!left && !right && !plus && !minus) return false;
    const int row = sidebar->selectedRow();
    if (row < 0 || row >= places.size() || places[row].isSection()) return false;
    const bool expanded = expandedSidebarPaths.contains(pathKey(places[row].url));
    const bool expandable = sidebarCanExpand(row);
    const int parent = row < sidebarParents.size() ? sidebarParents[row].value_or(-1) : -1;
    if ((right || plus) && expandable && !expanded) {
        setSidebarExpanded(row, true);
    } else if ((left || minus) && expandable && expanded) {
        setSidebarExpanded(row, false);
    } else if (right && expanded) {
        const int below = row + 1;
        if (below < places.size() && below < sidebarParents.size() && sidebarParents[below] == row &&
            !places[below].isSection())
            selectSidebarTreeRow(below, true);
    } else if (left && parent >= 0) {
        selectSidebarTreeRow(parent, true);
    }
    return true;
}

void Explorer::expandToCurrentFolder() {
    QUrl target = current();
    if (target.isLocalFile()) {
        // The tree lists folders by their real paths under the root; a link leads there too.
        if (const std::optional<QByteArray> resolved = resolvedNativePath(nativePath(target)))
            target = urlFromNativePath(*resolved);
        expandedSidebarPaths.insert(pathKey(target));
        QByteArray path = nativePath(target);
        QSet<QByteArray> met;
        for (int step = 0; step < SidebarTreeBuilder::maximumDepth; ++step) {
            path = parentPath(path);
            if (met.contains(path)) break;
            met.insert(path);
            expandedSidebarPaths.insert(pathKey(urlFromNativePath(path)));
            if (path == "/") break;
        }
    }
    // A phone folder expands nothing (phone rows have no tree); only a pin of it can be found.
    setupPlaces();
    std::optional<int> chosen;
    for (int row = 0; row < places.size(); ++row) {
        if (places[row].isSection() || !sameLocation(places[row].url, target)) continue;
        if (!chosen) chosen = row;
        const QUrl root = places[rootOf(sidebarParents, row)].url;
        if (root.isLocalFile() && root.path() == QLatin1String("/")) {
            chosen = row;
            break;
        }
    }
    if (chosen) {
        selectSidebarTreeRow(*chosen, false);
        return;
    }
    sidebar->setFocus(Qt::OtherFocusReason);
    status->setText(QStringLiteral("The current folder is not shown in the navigation tree"));
}

void Explorer::openSidebarSelection() {
    if (syncingSidebar) return;
    const int row = sidebar->selectedRow();
    if (row < 0 || row >= places.size() || places[row].isSection()) return;
    const bool focused = focusIsInside(sidebar);
    const std::optional<QStringList> identity = sidebarIdentity(row);
    navigate(places[row].url, true);
    // The listing selects the first row of the shown folder, which may stand higher up (Home
    // above the same folder in the tree); the row the user chose stays selected.
    if (const std::optional<int> chosen = sidebarRow(identity); chosen && *chosen != sidebar->selectedRow()) {
        syncingSidebar = true;
        sidebar->selectRow(*chosen);
        syncingSidebar = false;
    }
    if (focused) sidebar->setFocus(Qt::OtherFocusReason);
}

void Explorer::sidebarClicked(int row) {
    if (row >= 0 && row == sidebar->selectedRow()) openSidebarSelection();
}

void Explorer::sidebarSelectionDidChange() {
    // A click selects first and opens when it ends; the keys open a row as they select it.
    const std::optional<CurrentEvent::Info> event = CurrentEvent::current();
    if (event && event->type == QEvent::KeyPress) openSidebarSelection();
}
