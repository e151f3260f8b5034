#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <optional>

#include "fileops/ChosenItem.h"
#include "platform/FileOperations.h"

// One item that Move to Trash moved: where it was, where it is in the Trash, and which item went
// there (once the Trash has been emptied, its slot may hold another folder's item of the same name).
struct TrashedItem {
    QByteArray original, location;
    std::optional<ItemVersion> identity;
};

// The background half of Move to Trash: the items go one after another, in order; an item that
// cannot go is noted by the system's sentence alone and the rest go on. Each goes only while its
// name holds the item chosen; another item under it stays where it is, and is named.
class TrashWork {
public:
    // The rows are made into items by run(), on its thread.
    explicit TrashWork(ChosenRows chosen);

    // Does the work on the calling thread (a background one).
    void run();

    // The share of the items done so far, 0 to 0.99: only the end of the work shows the bar
    // full. Safe on any thread while run() works.
    double fraction() const;

    // Read once run() has returned.
    const QList<TrashedItem>& moved() const { return done; }
    const QStringList& failures() const { return failed; }

private:
    ChosenRows chosen;
    const qsizetype count;
    QList<TrashedItem> done;
    QStringList failed;
    std::atomic<qsizetype> handled{0};
};

// Brings trashed items back to where they were, in the order they were trashed, past any that
// cannot come back (changed in the Trash since, or its place taken): `items` keeps only those,
// and the answer names them and where they are (see takeBackEach). `progress` counts the items
// handled and lists the places of those brought back.
struct UndoProgress;
std::optional<QString> putBackTrashed(QList<TrashedItem>& items, UndoProgress& progress);
