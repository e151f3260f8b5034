// The phone table's selection as the browser's commands see it, what a change of selection
// updates, and the play buttons of media rows.
#include "phone/AndroidBrowser.h"

#include <QClipboard>
#include <QGuiApplication>

#include "explorer/Explorer.h"
#include "media/AudioPlayButton.h"
#include "media/AudioPreview.h"
#include "media/VideoPreview.h"
#include "phone/PhoneClipboard.h"
#include "phone/PhoneTable.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "views/ExplorerIconView.h"

// Follows the table's row order. Rows past the end of the items are skipped, since the selection
// can be older than the list until the table reloads.
QList<PhoneItem> AndroidBrowser::selectedItems() const {
    QList<PhoneItem> chosen;
    for (int row : table->selectedRowNumbers())
        if (row >= 0 && row < items.size()) chosen.append(items[row]);
    return chosen;
}

bool AndroidBrowser::canCopyFiles() const {
    if (busy) return false;
    const QList<PhoneItem> chosen = selectedItems();
    // A storage of the phone's root can be opened, never copied or moved.
    return !chosen.isEmpty() &&
           std::none_of(chosen.begin(), chosen.end(), [](const PhoneItem& item) { return item.id == phoneRootId; });
}

bool AndroidBrowser::canPasteFiles() const {
    if (busy || history.isEmpty()) return false;
    // Phone items on the clipboard are enough by themselves; local files are looked at only
    // without them.
    if (!PhoneClipboard::read(QGuiApplication::clipboard()->mimeData()).isEmpty()) return true;
    const QList<QUrl> files = clipboardFiles();
    if (files.isEmpty()) return false;
    // All or nothing: one symbolic link, or one file whose facts cannot be read, rules out the
    // whole paste.
    return std::all_of(files.begin(), files.end(), [](const QUrl& url) {
        const std::optional<FileFacts> facts = fm.linkFacts(url);
        return facts && !facts->symlink;
    });
}

QList<QUrl> AndroidBrowser::clipboardFiles() const {
    QList<QUrl> files;
    // URLs that are not local files are dropped, so a mixed clipboard still offers its local ones.
    for (const QUrl& url : Pasteboard::general().readFileUrls())
        if (url.isLocalFile()) files.append(url);
    return files;
}

void AndroidBrowser::tableViewSelectionDidChange() {
    // While syncingSelection is set the view mode is left alone, but the chrome and preview still
    // follow the selection.
    if (!syncingSelection) applyViewMode(false);
    updateChrome();
    updatePhonePreview();
}

QList<PhoneItem> AndroidBrowser::parentsOf(const PhoneItem& item) const {
    // An item with no recorded parents of its own is taken to lie under the current history.
    return resultParents.value(PhoneSearch::key(item), history);
}

QList<PhoneItem> AndroidBrowser::pathTo(const PhoneItem& item) const {
    QList<PhoneItem> path = parentsOf(item);
    path.append(item);
    return path;
}

void AndroidBrowser::playRow(const QUrl& url, const QPointer<AudioPlayButton>& button) {
    // Looked up by URL because the list may have been re-sorted or replaced since the button was
    // made; an item no longer listed plays nothing.
    const std::optional<int> found = rowOfEntry(url);
    if (!found) return;
    const int row = *found;
    const Entry entry(items[row]);
    if (VideoPreview::supports(entry.url)) {
        // A phone video plays over its tile: the large icons show it.
        if (owner) owner->setViewMode(2, true);
        icons->playMedia(row);
        return;
    }
    // The file may arrive after the browser or the button is gone. A lost browser ends the
    // playback request, while a lost button only skips the button's own updates.
    QPointer<AndroidBrowser> weak(this);
    prepareMedia(entry, [weak, button](std::optional<QUrl> local) {
        if (!weak || !local) return;
        if (button) button->resolvedURL = local;
        // Stops a playing video first, so that the two do not sound together.
        VideoPreview::shared().stop();
        AudioPreview::shared().toggle(*local, QList<QUrl>{*local});
        if (button) button->update();
    });
}
