#include "fileops/ChosenItem.h"

#include "explorer/Entry.h"
#include "platform/NativePath.h"

ChosenItem chosenItem(const Entry& entry) {
    if (entry.device == 0 && entry.inode == 0) return {entry.url, std::nullopt};
    return {entry.url, ItemIdentity{entry.device, entry.inode}};
}

QList<ChosenItem> withIdentities(QList<ChosenItem> items) {
    for (ChosenItem& item : items)
        if (!item.identity && item.url.isLocalFile()) item.identity = identityOf(nativePath(item.url));
    return items;
}
