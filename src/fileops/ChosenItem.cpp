#include "fileops/ChosenItem.h"

#include "explorer/Entry.h"

std::optional<ItemIdentity> rowIdentity(const Entry& entry) {
    // Opening and copying follow a link; removing, trashing and renaming act on the link itself.
    // The row's own identity, as its facts were read; rows made otherwise know the numbers only.
    if (entry.identity.device != 0 || entry.identity.inode != 0) return entry.identity;
    ItemIdentity identity;
    identity.device = entry.symlink ? entry.linkDevice : entry.device;
    identity.inode = entry.symlink ? entry.linkInode : entry.inode;
    if (identity.device == 0 && identity.inode == 0) return std::nullopt;
    return identity;
}

ChosenItem chosenItem(const Entry& entry) { return {entry.url, rowIdentity(entry)}; }

QList<ChosenItem> ChosenRows::items() const {
    QList<ChosenItem> made;
    made.reserve(count);
    for (const RowRun& run : runs)
        for (int row = run.first; row <= run.last; ++row) {
            ChosenItem item = chosenItem(rows[row]);
            if (!item.identity) {
                const auto found = lookedUp.constFind(row);
                if (found != lookedUp.cend()) item.identity = *found;
            }
            made.append(std::move(item));
        }
    return made;
}

