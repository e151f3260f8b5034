#pragma once

#include <QList>
#include <QUrl>

#include <atomic>

#include "fileops/CollisionNames.h"
#include "fileops/FailureLines.h"
#include "platform/FileOperations.h"

// One item of a copy or move: where it is and the free name it gets in the target folder (the
// name it took in the end, once it is done).
struct TransferJob {
    QUrl source;
    QUrl destination;
    // What the job made at the destination, noted once it is done, so that undo takes back
    // only that item and never one that took its place or changed since.
    std::optional<ItemVersion> made = std::nullopt;
    // The item meant at `source`, where it is known (noted when the transfer was asked for, else
    // when its work began): another item given its name since is left unread.
    std::optional<ItemIdentity> chosen = std::nullopt;
    // How `chosen` was meant where the user's Cut or Copy noted it ("cut", "copied"), for the
    // words that leave another item given its name; empty where the transfer noted it.
    QString meant = {};
    // The item's share of the measure of the transfer (see TransferProgressSnapshot), where the
    // look that noted `chosen` already tells it (anything but a folder): the work then does not
    // look again.
    std::optional<qint64> weight = std::nullopt;
    // For a move, the folder the item left, noted when it was moved: its Undo puts it back there
    // and nowhere else.
    std::optional<FolderLeft> left = std::nullopt;
};

// The Undo of a move's job: its item, as the move placed it, back into the folder it left, under
// its former name (see moveBackIntoFolderItLeft).
FileResult undoMove(const TransferJob& job);

// Where `source` lands in `folder` without replacing anything: its own name while it is free,
// else its copy names (CollisionNames.h). A name `claimed` answers true for counts as taken, as
// does anything at its path, a dangling link included: copying onto its name would write through
// it. Links to folders and packages count as folders, so their names get no extension split off.
QUrl freeDestination(const QUrl& source, const QUrl& folder, const NameTaken& claimed);
// The same, where the caller knows whether `source` is a folder and answers for every candidate
// name itself.
QUrl freeDestination(const QUrl& source, bool directory, const QUrl& folder, const NameTaken& taken);

// The background half of a copy or move: opens the target and source folders once for all its
// batches (see OpenFolders), measures what is to be done, noting each source's identity where the
// job knows none, clears the target folders of copies that killed processes left unfinished,
// then does the jobs, two side by side,
// without ever replacing anything, their copies flushed to the disk in batches that double (see
// CopyBatch::due). A failed job is noted and the rest go on. A job whose name another program takes
// before it is placed takes the next free name instead.
// Progress comes from a byte counter the copy bumps as it writes, so watching it costs the copy
// nothing.
class TransferWork {
public:
    TransferWork(QList<TransferJob> jobs, bool moving);

    // Does the work on the calling thread (a background one; it blocks for as long as it takes),
    // with helpers of its own while it lasts.
    void run();

    // The share done so far, 0 to 0.99: only the end of the work shows the bar full. Safe on any
    // thread while run() works.
    double fraction() const;

    // Read once run() has returned: the jobs as planned (with the items meant noted, and what
    // each made where it was done), and those done, as they were done (under the name each took).
    const QList<TransferJob>& planned() const { return jobs; }
    const QList<TransferJob>& completed() const { return done; }
    const QList<ItemFailure>& failures() const { return failed; }

private:
    QList<TransferJob> jobs;
    bool moving;
    QList<TransferJob> done;
    QList<ItemFailure> failed;
    CopyProgress progress;
    std::atomic<qint64> total{0};
};
