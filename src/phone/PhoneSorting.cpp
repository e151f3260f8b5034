// The phone tab's order: the window's sort key, direction and grouping, a re-sort that keeps
// the selection, and the phone table's header clicks.
#include "phone/AndroidBrowser.h"

#include "explorer/Explorer.h"
#include "phone/PhoneSortOrder.h"
#include "phone/PhoneTable.h"

void AndroidBrowser::sortItems() {
    if (!owner) return;
    sortPhoneItems(items, SortOptions{owner->sortKey, owner->ascending, owner->groupByType});
}

void AndroidBrowser::resort() {
    QSet<quint32> chosen;
    for (const PhoneItem& item : selectedItems()) chosen.insert(item.id);
    sortItems();
    table->reloadData();
    QList<int> rows;
    for (int row = 0; row < items.size(); ++row)
        if (chosen.contains(items[row].id)) rows.append(row);
    table->selectRows(rows);
    applyViewMode(false);
}

void AndroidBrowser::sortDescriptorsDidChange(const QString& key, bool ascendingOrder) {
    if (owner) {
        owner->sortKey = key.isEmpty() ? QStringLiteral("name") : key;
        owner->ascending = ascendingOrder;
    }
    resort();
}
