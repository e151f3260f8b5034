// Listing the active tab's folder into the file list, watching it, and the selection's status.
#include "explorer/Explorer.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

#include <utility>

#include "explorer/ByteCount.h"
#include "explorer/FileTable.h"
#include "explorer/FolderListing.h"
#include "explorer/FolderName.h"
#include "explorer/PathBar.h"
#include "explorer/ExplorerSearch.h"
#include "panels/ExplorerPreviewPane.h"
#include "panels/PreviewPanel.h"
#include "views/ExplorerIconView.h"
#include "chrome/SmoothScrolling.h"
#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/FolderWatcher.h"
#include "platform/NativePath.h"

namespace {

bool isPhone(const QUrl& url) { return url.scheme() == QLatin1String("android"); }

void setVisibleIf(QWidget* widget, bool visible) {
    if (widget) widget->setVisible(visible);
}

void enableIf(QAbstractButton* button, bool enabled) {
    if (button) button->setEnabled(enabled);
}

}  // namespace

void Explorer::connectFileTable() {
    QPointer<Explorer> weak(this);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [weak] {
        if (weak) weak->fileSelectionDidChange();
    });
    connect(table, &QAbstractItemView::doubleClicked, this, [weak](const QModelIndex&) {
        if (weak) weak->openSelected();
    });
    connect(table, &FileTable::sortRequested, this, [weak](const QString& key, bool ascendingOrder) {
        if (weak) weak->sortDescriptorsDidChange(key, ascendingOrder);
    });
}

void Explorer::refresh() {
    const bool phone = isPhone(current());
    setVisibleIf(phoneSendButton, phone);
    setVisibleIf(phoneSaveButton, phone);
    setVisibleIf(phoneHost, phone);
    search->setEnabled(true);
    // Every redisplay ends a running search: results of the folder left behind, or of text since
    // cleared, must never land on this listing.
    searchEngine->cancel();

    if (phone) {
        entries.clear();
        table->reloadData();
        updateActionState();
        setVisibleIf(fileListScroll, false);
        setVisibleIf(iconView, false);
        setVisibleIf(emptyLabel, false);
        // The phone browser shows its own details and preview; the window's stay hidden here.
        setVisibleIf(detailsScroll, false);
        setVisibleIf(previewPane, false);
        address->hide();
        pathBar->show();
        pathBar->setURL(current());
        search->setPlaceholderText(QStringLiteral("Search phone"));
        setVisibleIf(clearSearchButton, !search->text().isEmpty());
        setWindowTitle(QStringLiteral("Android USB \u2014 Tarnwell"));
        if (status) status->setText(QStringLiteral("Android USB"));
        const TabState& tab = tabs[active];
        enableIf(backButton, tab.index > 0);
        enableIf(forwardButton, tab.index < tab.history.size() - 1);
        enableIf(upButton, true);
        openAndroid();
        return;
    }

    setVisibleIf(fileListScroll, viewMode == 6);
    // The panes the user has on come back after a phone tab hid them.
    setVisibleIf(detailsScroll, detailsVisible);
    setVisibleIf(previewVisible ? ensurePreviewPane() : previewPane, previewVisible);
    setVisibleIf(iconView, viewMode != 6);
    cancelPendingRename();
    finishInlineRename(false);
    clearFileDropHighlight();
    setKeyboardFocusRow(std::nullopt);

    KeptSelection kept = keptSelection();
    // The icon view goes back to its top for a list of other items; listed again, the folder
    // stays where it stands (a folder opened anew is put at its top by navigation).
    const QPointF iconOffset = iconView->scrollView->contentOffset();

    blockedFolder.reset();
    setVisibleIf(folderAccessPanel, false);
    table->header()->show();

    const QString filter = search->text();
    if (searchScope != 0 && !filter.isEmpty()) {
        startScopedSearch();
        scheduleHoverRefresh();
        return;
    }

    FolderListing listing = readFolder(current(), showHidden, filter);
    if (listing.error) {
        entries.clear();
        table->reloadData();
        showFolderReadError(*listing.error);
    } else {
        // The rows shown until now are let go on the pool: freeing a large folder's rows takes a
        // while, and nothing on screen needs them any more.
        Dispatch::onPool([gone = std::exchange(entries, std::move(listing.entries))] {});
        sortEntries();
        table->reloadData();
        selectAgain(kept);
        // The kept items hold the last references to the rows let go above.
        Dispatch::onPool([gone = std::move(kept)] {});
        if (emptyLabel) {
            emptyLabel->setText(filter.isEmpty() ? QStringLiteral("This folder is empty")
                                                 : QStringLiteral("No matching items in this folder"));
            emptyLabel->setVisible(entries.isEmpty());
        }
        if (status) status->setText(QString::number(entries.size()) + QStringLiteral(" items"));
    }

    setVisibleIf(clearSearchButton, !filter.isEmpty());
    showAddressText();
    pathBar->setURL(current());
    pathBar->update();
    search->setPlaceholderText(QStringLiteral("Search ") + folderName(current()));
    setWindowTitle(folderName(current()) + QStringLiteral(" \u2014 Tarnwell"));
    const TabState& tab = tabs[active];
    enableIf(backButton, tab.index > 0);
    enableIf(forwardButton, tab.index < tab.history.size() - 1);
    enableIf(upButton, current().path() != QLatin1String("/"));
    syncSidebarSelection();
    updateSelectionStatus();
    syncIconView();
    if (viewMode != 6) iconView->scrollView->scrollContentTo(iconOffset);
    scheduleHoverRefresh();
}

void Explorer::watchDirectory() {
    watcher.reset();
    if (!current().isLocalFile()) return;
    QPointer<Explorer> weak(this);
    watcher = std::make_unique<FolderWatcher>(current(), [weak] {
        if (!weak) return;
        // An open name editor would be closed by the refresh; refresh when the rename ends.
        if (weak->renameEditor) {
            weak->pendingRenameRefresh = true;
            return;
        }
        // A change on disk re-lists the folder, but a command's message in the status line
        // ("Copying items…", "2 items copied · Ctrl+Z to undo") stays over the item count: most
        // changes seen here are that command's own. What else the listing says wins: the
        // folder's read error, or a search started again.
        const auto countText = [&weak] { return QString::number(weak->entries.size()) + QStringLiteral(" items"); };
        const QString said = weak->status->text();
        const bool commandSaid = said != countText();
        weak->refresh();
        if (weak && commandSaid && weak->status->text() == countText()) weak->status->setText(said);
    });
}

void Explorer::fileSelectionDidChange() {
    if (!extendingKeyboardSelection) setKeyboardFocusRow(std::nullopt);
    updateSelectionStatus();
    if (PreviewPanel::sharedPreviewPanelExists()) PreviewPanel::sharedPreviewPanel()->reloadData();
}

void Explorer::updateSelectionStatus() {
    updateActionState();
    updateDetails();
    syncIconView();
    if (previewVisible && previewPane) previewPane->update(urlsOf(selected()));
    if (!countLabel) return;
    const int count = selectedCount();
    if (count == 0) {
        countLabel->setText(QStringLiteral("Ctrl+L  Path    \u2022    F1  Shortcuts"));
        return;
    }
    qint64 total = 0;
    forEachSelected([&total](const Entry& entry) { total = addSizes(total, entry.size); });
    countLabel->setText(QString::number(count) + QStringLiteral(" selected  \u00B7  ") + formatByteCount(total));
}
