// The window's search box and view mode on a phone tab: what the browser lists, and whether
// its table or its icon view shows it.
#include "phone/AndroidBrowser.h"

#include <QLabel>
#include <QLineEdit>

#include "chrome/FlatButton.h"
#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "phone/PhoneTable.h"
#include "views/ExplorerIconView.h"

// Fills `items` from the search box and shows them in the table or the icon view. Empty text
// brings back the last listing without asking the phone; other text starts phoneSearch, whose
// results replace `items` once it completes. `searching` marks a busy state as the search's own,
// which lets stopSearch() release it without touching other work.
void AndroidBrowser::applySearch() {
    Explorer* window = owner;
    if (!window) return;
    stopSearch();
    // With the search stopped, a browser that is still busy has other work, and its list is left
    // as it is.
    if (busy) return;
    const QString text = window->search->text();
    if (window->clearSearchButton) window->clearSearchButton->setVisible(!text.isEmpty());
    table->clearSelection();
    if (text.isEmpty()) {
        showListing();
        unlock(itemCount(items.size()));
        return;
    }
    searching = true;
    lock(QStringLiteral("Searching phone\u2026"));
    QPointer<AndroidBrowser> weak(this);
    phoneSearch->progress = [weak](int folders, int matches) {
        if (!weak) return;
        weak->status->setText(QStringLiteral("Searching phone\u2026 ") +
                              countOf(folders, QStringLiteral("folder"), QStringLiteral("folders")) + QStringLiteral(" \u00B7 ") +
                              countOf(matches, QStringLiteral("match"), QStringLiteral("matches")));
        // The status label is in no view itself, so each new count has to be carried to the
        // window's controls.
        weak->updateChrome();
    };
    phoneSearch->start(text, window->searchScope, history, baseItems, window->showHidden,
                       [weak](const QList<PhoneItem>& results, const PhoneSearch::Parents& parents, const QString& label) {
                           if (!weak) return;
                           weak->searching = false;
                           weak->resultParents = parents;
                           weak->items = results;
                           // Sorting comes before either view reads `items`, since row N and tile
                           // N must stand for the same item.
                           weak->sortItems();
                           weak->table->reloadData();
                           weak->applyViewMode(false);
                           weak->unlock(countOf(results.size(), QStringLiteral("result"), QStringLiteral("results")) +
                                        QStringLiteral(" \u00B7 ") + label);
                       });
}

void AndroidBrowser::stopSearch() {
    phoneSearch->cancel();
    // The abandoned search held the browser busy.
    if (searching) {
        // Cleared only for a search: a transfer's busy state must outlast this call.
        busy = false;
        searching = false;
    }
}

void AndroidBrowser::applyViewMode(bool focus) {
    Explorer* window = owner;
    if (!window) return;
    // Mode 6 is the details table; every other mode goes to the icon view.
    const bool details = window->viewMode == 6;
    table->setVisible(details);
    icons->setVisible(!details);
    if (!details) {
        // Marks the selection change that follows as a copy from the table, not a choice made in
        // the icon view.
        syncingSelection = true;
        // Rows are made again only when the items changed, not at every change of selection.
        if (shownEntriesFor != items) {
            shownEntries.clear();
            shownEntries.reserve(items.size());
            for (const PhoneItem& item : std::as_const(items)) shownEntries.append(Entry(item));
            shownEntriesFor = items;
        }
        // Row numbers serve as tile numbers: table rows 0 and 3 select tiles 0 and 3.
        IndexSet selection;
        for (int row : table->selectedRowNumbers()) selection.insert(row);
        icons->update(shownEntries, selection, window->viewMode, window->extraLargeIconSize);
        syncingSelection = false;
    }
    // Finished searches pass false, so the keyboard focus is not moved to the list when results
    // arrive.
    if (!focus) return;
    if (details) table->setFocus(Qt::OtherFocusReason);
    else icons->makeFileListFirstResponder();
}
