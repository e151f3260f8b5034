#pragma once

#include <QList>
#include <QUrl>

#include <set>
#include <utility>
#include <vector>

struct Entry;

// Items of a listing kept by path, to find the same items in the rows that replace them (a
// refresh, a sort, search results arriving). A hundred thousand items are kept and found again
// at every refresh of a folder with everything selected, so the items are matched by their URLs,
// hashed on the pool's idle threads too; only items whose URLs match nothing are compared by
// native path, which takes its bytes from the URL one item at a time.
class KeptSelection {
public:
    KeptSelection() = default;
    explicit KeptSelection(const QList<QUrl>& items);

    bool isEmpty() const { return items.isEmpty(); }
    // The rows of `rows` holding a kept item, lowest first.
    std::set<int> rowsIn(const QList<Entry>& rows) const;

private:
    QList<QUrl> items;
    // (hash of the URL, index in `items`), by hash.
    std::vector<std::pair<size_t, qsizetype>> byHash;
};
