// Moving the active tab to another location, with its history.
#include "explorer/Explorer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>

#include <optional>
#include <utility>

#include "explorer/FileTable.h"
#include "explorer/FolderListing.h"
#include "explorer/FolderName.h"
#include "explorer/FolderWhereabouts.h"
#include "explorer/KeptSelection.h"
#include "explorer/PathBar.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/FirstFrame.h"
#include "platform/FolderWatcher.h"
#include "platform/NativePath.h"
#include "views/ExplorerIconView.h"

namespace {

// The folder remembered most recently and not yet handed to the queue (main thread only).
// Until the first window is on screen the save waits; should the program end before that, the
// folder is saved on the way out.
std::optional<QString>& lastFolderWaiting() {
    static std::optional<QString> text;
    return text;
}

// How long a folder gone from under the window is given to come back at its path, in
// milliseconds, before the window leaves it for the folder above.
constexpr int folderSettlingTime = 250;

void saveWaitingLastFolder() {
    std::optional<QString> text = std::exchange(lastFolderWaiting(), std::nullopt);
    if (!text) return;
    // The save waits for the settings file's lock and syncs the file: off the main thread.
    Defaults::standard().saveStringLater(QStringLiteral("lastFolder"), *text);
}

// Cuts the forward part of the history and records `url` as the newest entry.
void record(TabState& tab, const QUrl& url) {
    tab.history = tab.history.mid(0, tab.index + 1);
    tab.positions.removeIf([&tab](const auto& position) { return position.key() > tab.index; });
    tab.history.append(url);
    tab.index = int(tab.history.size()) - 1;
}

// Emptying the field is the program's doing, not the user's typing: it starts no search.
void clearSearchField(QLineEdit* field) {
    const QSignalBlocker quiet(field);
    field->clear();
}

}  // namespace

void Explorer::navigate(const QUrl& url, bool history) {
    TabState& tab = tabs[active];
    // A step through the history has kept the position already, before it moved the index.
    if (history) rememberListPosition();
    if (url.scheme() == QLatin1String("android")) {
        // A phone browser busy with anything but a search keeps its folder.
        if (phoneRefusesMove()) return;
        tab.query.clear();
        clearSearchField(search);
        tab.url = url;
        if (history) record(tab, url);
        refresh();
        rebuildTabs();
        watchDirectory();
        return;
    }

    const QUrl folder = standardizedFolder(url);
    const QByteArray path = nativePath(folder);
    if (!fm.isDirectory(folder)) {
        showError(QStringLiteral("Folder not found"), displayText(path));
        return;
    }
    tab.query.clear();
    clearSearchField(search);
    tab.url = folder;
    if (history) record(tab, folder);
    address->hide();
    pathBar->show();
    table->clearSelection();
    refresh();
    // A folder opened anew shows its top; back and forward return to where the list stood.
    showListPosition(history ? std::nullopt : tab.keptPosition());
    rebuildTabs();
    watchDirectory();
    focusFileList();
    rememberLastFolder(folder);
}

void Explorer::followShownFolder(bool settled) {
    const QUrl shown = current();
    if (!shown.isLocalFile()) return;
    const QByteArray path = nativePath(shown);
    const FolderWhereabouts where = findFolderAgain(path, shownFolderDevice(), shownFolderInode());
    if (where.kind == FolderWhereabouts::Kind::atItsPath) {
        // Back, or made anew: listed and watched again (the listing starts the new watch).
        refresh();
        return;
    }
    if (where.kind == FolderWhereabouts::Kind::moved) {
        followShownFolderTo(where);
        return;
    }
    if (!settled) {
        // `rm -rf out && mkdir out` and the like make the folder anew a moment later.
        const QUuid tab = tabs[active].id;
        Dispatch::afterOnMainFor(this, folderSettlingTime, [this, tab, shown] {
            if (tabs[active].id == tab && current() == shown) followShownFolder(true);
        });
        return;
    }
    // Not at its path, nor renamed beside it, yet its watch still follows it: it was moved
    // somewhere out of sight (into another folder, to the Trash), which no event names. Else the
    // listing's own words say why the folder is not shown any more ("… doesn't exist.").
    if (watcher && watcher->watchedPath() == path && watcher->folderDevice() == shownFolderDevice() &&
        watcher->folderInode() == shownFolderInode() && watcher->folderStillExists())
        foldersMovedAway.insert(path);
    std::optional<QString> why;
    if (foldersMovedAway.contains(path)) why = QStringLiteral("The folder \u201C%1\u201D was moved away.").arg(folderName(shown));
    else if (const std::optional<Error> error = readFolder(shown, false, {}).error) why = error->message;
    const QUrl now = standardizedFolder(urlFromNativePath(where.path));
    // As Up does: the folder left stays in the history, so Back returns to it once it is back.
    rememberListPosition();
    TabState& tab = tabs[active];
    record(tab, now);
    tab.url = now;
    table->clearSelection();
    refresh();
    showListPosition(std::nullopt);
    rebuildTabs();
    watchDirectory();
    rememberLastFolder(now);
    if (why && status) {
        status->setText(*why);
        folderLeftSaid = *why;
    }
}

bool Explorer::findShownFolderAgain() {
    const QUrl shown = current();
    if (!shown.isLocalFile()) return false;
    if (fm.isDirectory(shown)) return false;
    const FolderWhereabouts where = findFolderAgain(nativePath(shown), shownFolderDevice(), shownFolderInode());
    if (where.kind == FolderWhereabouts::Kind::moved) {
        followShownFolderTo(where);
        return true;
    }
    // Gone, unless it comes back in a moment: then the tab leaves for the folder above.
    if (where.kind == FolderWhereabouts::Kind::gone) followShownFolder(false);
    return false;
}

void Explorer::watchBackgroundFolders() {
    std::map<QUuid, std::unique_ptr<FolderWatcher>> kept;
    for (int index = 0; index < tabs.size(); ++index) {
        const TabState& tab = tabs[index];
        if (index == active || !tab.url.isLocalFile()) continue;
        const QByteArray path = nativePath(tab.url);
        const auto found = backgroundFolderWatches.find(tab.id);
        if (found != backgroundFolderWatches.end() && found->second->watchedPath() == path) {
            kept.emplace(tab.id, std::move(found->second));
            continue;
        }
        std::unique_ptr<FolderWatcher> watch = FolderWatcher::forPresence(tab.url);
        // The folder the tab listed, not another made at its path since.
        if (tab.inode != 0 && (watch->folderDevice() != tab.device || watch->folderInode() != tab.inode)) continue;
        kept.emplace(tab.id, std::move(watch));
    }
    backgroundFolderWatches = std::move(kept);
}

void Explorer::takeBackgroundFolderWatch(const TabState& tab) {
    const auto found = backgroundFolderWatches.find(tab.id);
    if (found == backgroundFolderWatches.end()) return;
    const std::unique_ptr<FolderWatcher> watch = std::move(found->second);
    backgroundFolderWatches.erase(found);
    const QByteArray path = nativePath(tab.url);
    // Not at its path any more, yet its watch still follows it: moved somewhere no event names,
    // as the shown tab's watch would have told.
    if (watch->watchedPath() == path && !watch->watches(path) && watch->folderStillExists())
        foldersMovedAway.insert(path);
}

void Explorer::followShownFolderTo(const FolderWhereabouts& where) {
    // Found again under its new path: what left the old one is known now.
    foldersMovedAway.remove(nativePath(current()));
    const QByteArray from = where.renamedFrom, to = where.renamedTo;
    const auto renamed = [&from, &to](const QUrl& url) {
        return url.isLocalFile() ? urlFromNativePath(pathAfterRename(nativePath(url), from, to)) : url;
    };
    // Back and forward still lead where they did: every entry at or below the folder renamed
    // follows it, and so do the selected items, which are the same items under new paths.
    TabState& tab = tabs[active];
    for (QUrl& entry : tab.history) entry = renamed(entry);
    const QUrl now = standardizedFolder(urlFromNativePath(where.path));
    tab.url = now;
    if (tab.index >= 0 && tab.index < tab.history.size()) tab.history[tab.index] = now;
    QList<QUrl> chosen;
    forEachSelected([&](const Entry& entry) { chosen.append(renamed(entry.url)); });
    refresh();
    selectAgain(KeptSelection(chosen));
    rebuildTabs();
    watchDirectory();
    rememberLastFolder(now);
}

quint64 Explorer::shownFolderDevice() const {
    const TabState& tab = tabs[active];
    return tab.inode != 0 || !watcher ? tab.device : watcher->folderDevice();
}

quint64 Explorer::shownFolderInode() const {
    const TabState& tab = tabs[active];
    return tab.inode != 0 || !watcher ? tab.inode : watcher->folderInode();
}

ListPosition Explorer::listPosition() const {
    if (viewMode == 6) return {viewMode, QPoint(table->horizontalScrollBar()->value(), table->verticalScrollBar()->value())};
    return {viewMode, iconView->scrollView->contentOffset().toPoint()};
}

void Explorer::rememberListPosition() {
    // The tab shown may have closed; the first listing of a window is its only tab's.
    const QUuid shown = listedTab.isNull() ? tabs.value(active, tabs.first()).id : listedTab;
    for (TabState& tab : tabs)
        if (tab.id == shown && tab.url.isLocalFile()) tab.positions.insert(tab.index, listPosition());
}

void Explorer::showListPosition(const std::optional<ListPosition>& position) {
    listedTab = tabs[active].id;
    if (!current().isLocalFile()) return;
    // A glide still under way would carry the new list on to where the old one was going.
    iconView->scrollView->stopSmoothing();
    const bool same = position && position->viewMode == viewMode;
    if (viewMode == 6) {
        // The rows are laid out now, so the scroll bars reach as far as this folder's rows.
        table->doItemsLayout();
        if (same) table->horizontalScrollBar()->setValue(position->offset.x());
        table->verticalScrollBar()->setValue(same ? position->offset.y() : 0);
    } else {
        iconView->scrollView->scrollContentTo(same ? QPointF(position->offset) : QPointF());
    }
}

void Explorer::rememberLastFolder(const QUrl& folder) {
    // The setting holds text: a path that is not UTF-8 cannot be kept in it faithfully, and a
    // changed path would reopen some other folder, so such a folder is not remembered.
    const QByteArray path = nativePath(folder);
    const QString text = displayText(path);
    if (folder.isLocalFile() && !QCoreApplication::arguments().contains(QStringLiteral("--self-test")) &&
        text.toUtf8() == path) {
        // At launch even the hand-over waits until the window shows: a save running beside the
        // window's construction would hold the settings the window reads.
        lastFolderWaiting() = text;
        FirstFrame::after(saveWaitingLastFolder);
    }
}

void Explorer::finishRememberingLastFolder() {
    saveWaitingLastFolder();
    Defaults::finishSavesQueued();
}
