#include "fileops/ChosenItem.h"

#include "explorer/Entry.h"

std::optional<ItemIdentity> rowIdentity(const Entry& entry) {
    // Opening and copying follow a link; removing, trashing and renaming act on the link itself.
    const ItemIdentity identity = entry.symlink ? ItemIdentity{entry.linkDevice, entry.linkInode} : ItemIdentity{entry.device, entry.inode};
    if (identity == ItemIdentity{}) return std::nullopt;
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

