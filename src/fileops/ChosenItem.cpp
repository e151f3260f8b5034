#include "fileops/ChosenItem.h"

#include "explorer/Entry.h"

ChosenItem chosenItem(const Entry& entry) {
    if (entry.device == 0 && entry.inode == 0) return {entry.url, std::nullopt};
    return {entry.url, ItemIdentity{entry.device, entry.inode}};
}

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

