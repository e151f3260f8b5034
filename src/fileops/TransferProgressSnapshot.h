#pragma once

#include <QList>
#include <QUrl>

#include <optional>

#include "platform/ItemIdentity.h"

struct stat;

// How far a local copy or move has come, measured from the outside: the copy itself reports
// nothing, so the transfer notes every item that will appear at its destinations before it
// starts, and later asks how much of that already exists there. Regular files weigh their size
// in bytes, everything else (folders, links, special files) one unit, so a tree of many empty
// items still moves the bar. The measure never reaches 1: only the end of the work itself may
// show the bar full.
class TransferProgressSnapshot {
public:
    struct Item {
        QUrl destination;
        qint64 weight = 1;
        bool regular = false;
    };

    // Each job is (source, destination) with the destination's final name. What cannot be read
    // is left out. Walks the sources; run it off the main thread.
    explicit TransferProgressSnapshot(const QList<QPair<QUrl, QUrl>>& jobs);

    // The share of the total weight present at the destinations now, 0 to 0.99. Safe on any
    // thread, while the copy writes.
    double fraction() const;

    // The weight of one source item and everything inside it in the same measure, read from
    // its native path with one stat per item and nothing kept: for a progress that counts what
    // the copy writes instead of looking at the destinations.
    static qint64 weightOf(const QByteArray& source);
    // The same for `name` in the open folder `folder`, noting the item's own identity (a link's,
    // not its target's) in `identity`.
    static qint64 weightOf(int folder, const QByteArray& name, std::optional<ItemIdentity>& identity);
    // The weight of an item examined as `facts`, where they tell it: everything but a folder,
    // whose weight is that of all it holds.
    static std::optional<qint64> weightOfExamined(const struct stat& facts);

    const QList<Item>& items() const { return itemList; }
    qint64 total() const { return totalWeight; }

private:
    QList<Item> itemList;
    qint64 totalWeight = 1;
};
