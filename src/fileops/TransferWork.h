#pragma once

#include <QList>
#include <QUrl>

#include <atomic>

#include "fileops/FailureLines.h"
#include "platform/FileOperations.h"

// One item of a copy or move: where it is and the free name it gets in the target folder.
struct TransferJob {
    QUrl source;
    QUrl destination;
    // What the job made at the destination, noted once it is done, so that undo takes back
    // only that item and never one that took its place or changed since.
    std::optional<ItemIdentity> made;
};

// The background half of a copy or move: measures what is to be done, clears the target folders
// of copies that killed processes left unfinished, then does the jobs one after the other
// without ever replacing anything, their copies flushed to the disk a batch at a time (see
// CopyBatch). A failed job is noted and the rest go on.
// Progress comes from a byte counter the copy bumps as it writes, so watching it costs the copy
// nothing.
class TransferWork {
public:
    TransferWork(QList<TransferJob> jobs, bool moving);

    // Does the work on the calling thread (a background one; it blocks for as long as it takes).
    void run();

    // The share done so far, 0 to 0.99: only the end of the work shows the bar full. Safe on any
    // thread while run() works.
    double fraction() const;

    // Read once run() has returned.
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
