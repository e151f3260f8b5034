// Copy path, Copy, Cut and Paste. Copy and Cut put file URLs on the clipboard in the forms the
// desktop's file managers read, their cut marker included, so other programs can paste them.
// Whether a paste of this program's own cut moves is decided by one rule: the items move while
// the clipboard still holds what this program cut. Another program's cut moves once.
#include "explorer/Explorer.h"

#include <QLabel>
#include <QMimeData>

#include "explorer/CountText.h"
#include "explorer/FileClipboard.h"
#include "explorer/FileTable.h"
#include "phone/AndroidBrowser.h"
#include "platform/Dialogs.h"
#include "platform/FirstFrame.h"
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
    const QList<QUrl> urls = commandURLs();
    if (urls.isEmpty()) return;
    const int count = Pasteboard::general().writeFileUrls(urls, cut);
    setCutURLs(cut ? urls : QList<QUrl>());
    // Recorded for a copy too: with an empty list it can never make a paste move.
    setCutChangeCount(count);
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
    transfer(files.urls, otherProgramsCut || FileClipboard::shared().cutPending());
}
