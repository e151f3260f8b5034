/*
 * Sorts phone items in place in two ways: a fixed folders-first order by name, and an order set by
 * key, direction and grouping. The second builds one Entry per item up front, sorts those prepared
 * copies and moves the items back, so no comparison has to build an Entry. Both sorts are stable.
 */
#include "phone/PhoneSortOrder.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "explorer/Entry.h"

namespace {

// Below any real date, so undated items come first when ascending and last when descending.
constexpr qint64 distantPast = std::numeric_limits<qint64>::min();

qint64 timeKey(const std::optional<QDateTime>& date) {
    return date && date->isValid() ? date->toMSecsSinceEpoch() : distantPast;
}

template <typename T>
int order(const T& a, const T& b) {
    // Compares rather than subtracts: with unsigned sizes, 3 - 5 would wrap to a huge positive
    // number, where this gives -1.
    return a < b ? -1 : (a > b ? 1 : 0);
}

// An item with the values it is compared by, worked out once.
struct Prepared {
    PhoneItem item;
    QString kind;
    qint64 modified;
    qint64 created;
};

}  // namespace

void sortPhoneListing(QList<PhoneItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const PhoneItem& a, const PhoneItem& b) {
        if (a.folder != b.folder) return a.folder;
        return compareNames(a.name, b.name) < 0;
    });
}

void sortPhoneItems(QList<PhoneItem>& items, const SortOptions& options) {
    std::vector<Prepared> prepared;
    prepared.reserve(size_t(items.size()));
    for (const PhoneItem& item : std::as_const(items)) {
        const Entry entry(item);
        prepared.push_back({item, entry.kind, timeKey(entry.modified), timeKey(entry.created)});
    }
    const QString& key = options.key;
    const auto compareKeys = [&key](const Prepared& a, const Prepared& b) {
        if (key == QLatin1String("size")) return order(a.item.size, b.item.size);
        if (key == QLatin1String("modified")) return order(a.modified, b.modified);
        if (key == QLatin1String("created")) return order(a.created, b.created);
        if (key == QLatin1String("kind")) return compareNames(a.kind, b.kind);
        // The name key ends here, and so does a key not listed above.
        return compareNames(a.item.name, b.item.name);
    };
    std::stable_sort(prepared.begin(), prepared.end(), [&](const Prepared& a, const Prepared& b) {
        if (options.groupByType && a.kind != b.kind) {
            const int group = compareNames(a.kind, b.kind);
            // Kind texts the collator finds equal still form two groups; their text decides.
            return group != 0 ? group < 0 : a.kind < b.kind;
        }
        int result = compareKeys(a, b);
        if (result == 0) result = compareNames(a.item.name, b.item.name);
        // Descending tests for > 0 instead of negating < 0, so equal items give false both ways,
        // as std::stable_sort requires.
        return options.ascending ? result < 0 : result > 0;
    });
    items.clear();
    for (Prepared& one : prepared) items.append(std::move(one.item));
}
