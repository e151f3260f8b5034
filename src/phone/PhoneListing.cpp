// Listing the phone's storages or a phone folder, and moving the tab into a folder and out.
#include "phone/AndroidBrowser.h"

#include <QLineEdit>

#include "explorer/Explorer.h"
#include "phone/PhoneBridge.h"
#include "phone/PhoneSortOrder.h"
#include "phone/PhoneTable.h"
#include "phone/PhoneTexts.h"

// While busy this only stops the search, so moveFrom unlocks before it calls here. The reply
// replaces baseItems, and showListing then derives the visible rows from them.
void AndroidBrowser::reload() {
    stopSearch();
    if (busy) return;
    lock(QStringLiteral("Reading phone\u2026"));
    QStringList request;
    // At the phone's root the history is empty and the request stays empty, which lists the
    // storages.
    if (!history.isEmpty())
        request = {QString::number(history.last().storage), QString::number(history.last().id)};
    QPointer<AndroidBrowser> weak(this);
    PhoneBridge::run(request, {}, [weak](const PhoneReply& reply) {
        if (!weak) return;
        AndroidBrowser& browser = *weak;
        browser.metadataRequested.clear();
        // A reply without items empties the table instead of leaving the previous folder's rows.
        browser.baseItems = reply.items.value_or(QList<PhoneItem>());
        sortPhoneListing(browser.baseItems);
        browser.showListing();
        browser.unlock(reply.error ? *reply.error : phoneListingStatus(browser.items));
        // The browser may have gone away during unlock, so the pointer is tested again before
        // further use.
        if (!weak) return;
        if (!reply.error && browser.owner && !browser.owner->search->text().isEmpty()) browser.applySearch();
        if (browser.pendingNewFolder) {
            const QString name = *browser.pendingNewFolder;
            // Cleared before the error test, so a failed listing cannot start a rename at some
            // later reload.
            browser.pendingNewFolder.reset();
            if (reply.error) return;
            for (int row = 0; row < browser.items.size(); ++row) {
                if (!browser.items[row].folder || browser.items[row].name != name) continue;
                browser.table->selectRows({row});
                browser.renameSelection();
                break;
            }
        }
    });
}

void AndroidBrowser::showListing() {
    const bool hidden = owner && owner->showHidden;
    resultParents.clear();
    items.clear();
    // Filters a copy: baseItems keeps the hidden entries.
    for (const PhoneItem& item : std::as_const(baseItems))
        if (PhoneSearch::visible(item, hidden)) items.append(item);
    sortItems();
    table->reloadData();
    applyViewMode(false);
}

void AndroidBrowser::openItem(const PhoneItem& item) {
    if (!item.folder) {
        openPhoneFile(item);
        return;
    }
    go(pathTo(item));
}

void AndroidBrowser::openFolder() {
    if (busy) return;
    const std::optional<int> row = table->clickedRow;
    if (!row || *row < 0 || *row >= items.size()) return;
    openItem(items[*row]);
}

void AndroidBrowser::back() {
    if (history.isEmpty()) return;
    // Drops the last folder: three levels become two, and a single storage becomes the empty list,
    // the root.
    go(history.mid(0, history.size() - 1));
}
