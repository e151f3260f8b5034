#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <optional>

#include "fileops/ChosenItem.h"
#include "fileops/FileUndo.h"
#include "platform/FileOperations.h"
#include "platform/Trash.h"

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
    const QList<Trash::Trashed>& moved() const { return done; }
    const QStringList& failures() const { return failed; }

private:
    ChosenRows chosen;
    const qsizetype count;
    QList<Trash::Trashed> done;
    QStringList failed;
    std::atomic<qsizetype> handled{0};
};

// Brings trashed items back, each only into the folder it left, in the order they were trashed,
// past any that cannot come back (changed in the Trash since, its folder gone or now another, its
// name taken, or its volume's Trash out of reach): `items` keeps only those, and the result's
// alert names them and where they are (see takeBackEach); items no longer in the Trash drop out. `progress` counts the items handled and
// lists the places of those brought back.
UndoResult putBackTrashed(QList<Trash::Trashed>& items, UndoProgress& progress);
