// Copy path, Copy, Cut and Paste. Copy and Cut put file URLs on the clipboard in the forms the
// desktop's file managers read, their cut marker included, so other programs can paste them.
// Whether a paste of this program's own cut moves is decided by one rule: the items move while
// the clipboard still holds what this program cut. Another program's cut moves once. While the
// clipboard holds this program's Cut or Copy, a paste takes the very items cut or copied.
#include "explorer/Explorer.h"

#include <QLabel>
#include <QMimeData>

#include "explorer/CountText.h"
#include "explorer/FileClipboard.h"
#include "explorer/FileTable.h"
#include "phone/AndroidBrowser.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FirstFrame.h"
#include "platform/NativePath.h"
#include "platform/Pasteboard.h"

bool Explorer::canPaste() const {
    // Asking the clipboard costs round trips to the program that owns it, and the toolkit loads
    // every image plugin to list the kinds it could take: the first picture does not wait for
    // that (the window asks again once that picture is on screen).
    if (FirstFrame::holding()) return false;
    return !busy() && Pasteboard::general().canReadFileUrls();
}

void Explorer::copyPathAction() {
    if (AndroidBrowser* phone = activePhone()) {
        phone->copyPaths();
        return;
    }
    // The old contents go in every case, which also ends a pending cut.
    Pasteboard::general().clear();
    QList<QUrl> urls = commandURLs();
    if (urls.isEmpty()) urls.append(current());
    auto* data = new QMimeData;
    data->setText(Pasteboard::quotedPaths(urls));
    Pasteboard::general().writeData(data);
}

void Explorer::copyAction() {
    if (current().scheme() == QLatin1String("android")) {
        if (AndroidBrowser* phone = activePhone()) phone->copyFiles();
        return;
    }
    setClipboard(false);
}

void Explorer::cutAction() {
    if (AndroidBrowser* phone = activePhone()) {
        phone->cutFiles();
        return;
    }
    setClipboard(true);
}

void Explorer::setClipboard(bool cut) {
    if (busy()) {
        Dialogs::beep();
        return;
    }
    // Each item as its row stands for it: the paste takes that item, never another one given its
    // name meanwhile.
    QList<ChosenItem> items;
    if (const std::optional<QUrl> place = commandPlace()) items.append(ChosenItem{*place, std::nullopt});
    else {
        items.reserve(selectedCount());
        forEachSelected([&items](const Entry& entry) { items.append(chosenItem(entry)); });
    }
    if (items.isEmpty()) return;
    QList<QUrl> urls;
    urls.reserve(items.size());
    QList<std::pair<qsizetype, QUrl>> unknown;
    for (qsizetype i = 0; i < items.size(); ++i) {
        urls.append(items[i].url);
        if (!items[i].identity && items[i].url.isLocalFile()) unknown.append(std::pair<qsizetype, QUrl>(i, items[i].url));
    }
    const int count = Pasteboard::general().writeFileUrls(urls, cut);
    setCutURLs(cut ? urls : QList<QUrl>());
    // Recorded for a copy too: with an empty list it can never make a paste move.
    setCutChangeCount(count);
    FileClipboard::shared().note(std::move(items), cut, count);
    // A row that knew no identity (a place of the navigation pane): its item is the one its name
    // holds now, looked up where the disk may keep the window waiting.
    if (!unknown.isEmpty())
        Dispatch::onPool([unknown = std::move(unknown), count] {
            QHash<qsizetype, ItemIdentity> found;
            for (const auto& [index, url] : unknown)
                if (const std::optional<ItemIdentity> identity = identityOf(nativePath(url))) found.insert(index, *identity);
            Dispatch::onMain([found = std::move(found), count] { FileClipboard::shared().lookedUp(found, count); });
        });
    // Only the rows in sight change (a cut item's name dims): they are drawn again, where listing
    // the folder anew held the window for a cut of thousands, on the window's thread.
    table->viewport()->update();
    status->setText(itemCount(urls.size()) +
                    (cut ? QStringLiteral(" cut \u2014 paste to move") : QStringLiteral(" copied")));
}

void Explorer::pasteAction() {
    if (!current().isLocalFile()) {
        if (AndroidBrowser* phone = activePhone()) phone->pasteFiles();
        return;
    }
    Pasteboard& clipboard = Pasteboard::general();
    const ClipboardFiles files = clipboard.readFiles();
    if (busy() || files.urls.isEmpty()) return;
    findShownFolderAgain();
    // The cut list only decides between copy and move for this program's own cut; what moves is
    // what the clipboard holds. Its marker on what we wrote ourselves is left to the cut list, so
    // a cut that was used up pastes as a copy again.
    const bool otherProgramsCut = files.cut && !clipboard.holdsOwnWrite();
    // As the desktop's file managers do with their cuts: once moved, the items are no longer
    // where the clipboard says, so it is emptied now rather than offering them a second time.
    if (otherProgramsCut) clipboard.clear();
    // Where this program cut or copied them, the items its rows stood for then.
    const NotedItems noted = otherProgramsCut ? NotedItems() : FileClipboard::shared().notedFor(files.urls);
    transfer(files.urls, otherProgramsCut || FileClipboard::shared().cutPending(), std::nullopt, noted);
}
