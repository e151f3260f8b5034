// Listing the active tab's folder into the file list, watching it, and the selection's status.
#include "explorer/Explorer.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

#include "explorer/ByteCount.h"
#include "explorer/FileTable.h"
#include "explorer/FolderListing.h"
#include "explorer/FolderName.h"
#include "explorer/PathBar.h"
#include "platform/FolderWatcher.h"
#include "views/ExplorerIconView.h"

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
    // The search engine, icon view, details and preview panes follow the same visibility rules
    // through their own seams once they exist.

    if (phone) {
        entries.clear();
        table->reloadData();
        updateActionState();
        setVisibleIf(fileListScroll, false);
        setVisibleIf(iconView, false);
        setVisibleIf(emptyLabel, false);
        address->hide();
        pathBar->show();
        pathBar->setURL(current());
        search->setPlaceholderText(QStringLiteral("Search phone"));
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
    setVisibleIf(iconView, viewMode != 6);
    cancelPendingRename();
    finishInlineRename(false);
    clearFileDropHighlight();
    setKeyboardFocusRow(std::nullopt);

    QSet<QString> keptPaths;
    for (const Entry& entry : selected()) keptPaths.insert(entry.url.path());

    blockedFolder.reset();
    setVisibleIf(folderAccessPanel, false);

    const QString filter = search->text();
    if (searchScope != 0 && !filter.isEmpty()) {
        startScopedSearch();
        scheduleHoverRefresh();
        return;
    }

    FolderListing listing = readFolder(current().toLocalFile(), showHidden, filter);
    if (listing.error) {
        entries.clear();
        table->reloadData();
        showFolderReadError(*listing.error);
    } else {
        entries = std::move(listing.entries);
        sortEntries();
        table->reloadData();
        QItemSelection keep;
        if (!keptPaths.isEmpty()) {
            const int lastColumn = table->rows()->columnCount() - 1;
            for (int row = 0; row < entries.size(); ++row)
                if (keptPaths.contains(entries[row].url.path()))
                    keep.select(table->rows()->index(row, 0), table->rows()->index(row, lastColumn));
        }
        table->selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (emptyLabel) {
            emptyLabel->setText(filter.isEmpty() ? QStringLiteral("This folder is empty")
                                                 : QStringLiteral("No matching items in this folder"));
            emptyLabel->setVisible(entries.isEmpty());
        }
        if (status) status->setText(QString::number(entries.size()) + QStringLiteral(" items"));
    }

    setVisibleIf(clearSearchButton, !filter.isEmpty());
    address->setText(current().toLocalFile());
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
    scheduleHoverRefresh();
}

void Explorer::watchDirectory() {
    watcher.reset();
    if (!current().isLocalFile()) return;
    QPointer<Explorer> weak(this);
    watcher = std::make_unique<FolderWatcher>(current().toLocalFile(), [weak] {
        if (!weak) return;
        // An open name editor would be closed by the refresh; refresh when the rename ends.
        if (weak->renameEditor) {
            weak->pendingRenameRefresh = true;
            return;
        }
        weak->refresh();
    });
}

void Explorer::fileSelectionDidChange() {
    if (!extendingKeyboardSelection) setKeyboardFocusRow(std::nullopt);
    updateSelectionStatus();
    // The system preview panel reloads here once previews land.
}

void Explorer::updateSelectionStatus() {
    updateActionState();
    updateDetails();
    syncIconView();
    // The preview pane follows the selection here once it exists.
    if (!countLabel) return;
    const QList<Entry> chosen = selected();
    if (chosen.isEmpty()) {
        countLabel->setText(QStringLiteral("Ctrl+L  Path    \u2022    F1  Shortcuts"));
        return;
    }
    countLabel->setText(QString::number(chosen.size()) + QStringLiteral(" selected  \u00B7  ") +
                        formatByteCount(totalSize(chosen)));
}
