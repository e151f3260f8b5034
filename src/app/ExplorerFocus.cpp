// The four keyboard focus regions of a window (address, search, navigation pane, file list),
// F6 cycling through them, and the command selection every file command acts on.
#include "explorer/Explorer.h"

#include <QLineEdit>

#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "explorer/TableSelection.h"
#include "navpane/PlacesTable.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneTable.h"
#include "platform/NativePath.h"
#include "views/ExplorerIconView.h"

namespace {

enum FocusRegion { addressRegion = 0, searchRegion = 1, navigationRegion = 2, fileListRegion = 3 };
constexpr int regionCount = 4;

}  // namespace

bool Explorer::focusIsInside(const QWidget* view) const {
    // The window's own focus child, so the answer does not depend on the window being active.
    const QWidget* focused = focusWidget();
    if (!view || !focused) return false;
    return focused == view || view->isAncestorOf(focused);
}

// The place selected in the navigation pane while it has the focus; none otherwise.
std::optional<QUrl> Explorer::commandPlace() const {
    if (focusIsInside(sidebar) && sidebar->selectionModel()) {
        const QModelIndexList rows = sidebar->selectionModel()->selectedRows();
        if (!rows.isEmpty()) {
            const int row = rows.first().row();
            // A heading yields the file list's selection, never a place.
            if (row >= 0 && row < places.size() && places[row].symbol != QLatin1String("#section"))
                return places[row].url;
        }
    }
    return std::nullopt;
}

QList<Entry> Explorer::commandSelection() const {
    if (const std::optional<QUrl> place = commandPlace()) return {Entry(*place)};
    return selected();
}

QList<QUrl> Explorer::commandURLs() const {
    if (const std::optional<QUrl> place = commandPlace()) return {*place};
    // Only the URLs: copying a hundred thousand whole rows costs many times more.
    QList<QUrl> urls;
    urls.reserve(selectedCount());
    forEachSelected([&urls](const Entry& entry) { urls.append(entry.url); });
    return urls;
}

QList<ChosenItem> Explorer::commandItems() const { return commandRows().items(); }

ChosenRows Explorer::commandRows() const {
    ChosenRows chosen;
    if (const std::optional<QUrl> place = commandPlace()) {
        chosen.rows = {Entry(*place)};
        chosen.runs = {{0, 0}};
    } else {
        chosen.rows = entries;
        for (const RowRun& run : selectedRuns(table)) {
            const int first = std::max(run.first, 0), last = std::min(run.last, int(entries.size()) - 1);
            if (first <= last) chosen.runs.push_back({first, last});
        }
    }
    // Only the identities are read here: a plain walk, where each row's URL would be a miss.
    const QList<Entry>& rows = chosen.rows;
    for (const RowRun& run : chosen.runs) {
        chosen.count += run.last - run.first + 1;
        for (int row = run.first; row <= run.last; ++row) {
            const Entry& entry = rows[row];
            if (rowIdentity(entry) || !entry.url.isLocalFile()) continue;
            if (const std::optional<ItemIdentity> identity = identityOf(nativePath(entry.url)))
                chosen.lookedUp.insert(row, *identity);
        }
    }
    return chosen;
}

bool Explorer::fileListFocused() const {
    if (const AndroidBrowser* phone = activePhone())
        return viewMode != 6 ? phone->icons->isFileListFocused() : focusIsInside(phone->table);
    if (viewMode != 6) return iconView->isFileListFocused();
    return focusIsInside(table);
}

void Explorer::focusFileList() {
    if (AndroidBrowser* phone = activePhone()) {
        phone->applyViewMode(true);
        return;
    }
    if (viewMode != 6) iconView->makeFileListFirstResponder();
    else table->setFocus(Qt::OtherFocusReason);
}

void Explorer::focusSearch() {
    search->setFocus(Qt::ShortcutFocusReason);
    search->selectAll();
}

void Explorer::cycleFocus(bool backward) {
    int region = fileListRegion;
    if (focusIsInside(address) || focusIsInside(pathBar))
        region = addressRegion;
    else if (focusIsInside(search))
        region = searchRegion;
    else if (focusIsInside(sidebar))
        region = navigationRegion;
    const int next = (region + (backward ? regionCount - 1 : 1)) % regionCount;
    if (next == addressRegion) {
        focusAddress();
        return;
    }
    endAddressEditing();
    switch (next) {
    case searchRegion:
        focusSearch();
        break;
    case navigationRegion:
        sidebar->setFocus(Qt::OtherFocusReason);
        break;
    default:
        focusFileList();
        break;
    }
}
