#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/FileOperations.h"

// What the files of the copy engine share and nothing outside them uses: the names in an open
// folder, the failures and hooks that tests inject, the flush and the clock of a batch. The engine
// is split by the trust each step has: copying one item (CopyItem), placing it without replacing
// anything (PlacingWithoutReplacing), removing what may be removed (Removal), and the batch that
// ties them together (CopyBatch).
namespace CopyEngine {

struct Name {
    std::string text;
    unsigned char type;  // d_type; DT_UNKNOWN when the file system does not say
};

// The names in an open folder, "." and ".." left out. Read in full before anything in the
// folder changes, so removing or creating while walking never skips or repeats a name.
int readNames(int folder, std::vector<Name>& names);

// Shortens the next write so that an injected write failure strikes exactly at its byte; the
// error to fail with when no byte may be written any more, else 0.
int limitForInjectedFailure(size_t& chunk);
// Counts bytes written towards an injected failure and the copy's progress.
void noteWritten(qint64 bytes, CopyProgress* progress);
// Counts one item that holds no bytes (a folder, a link, an empty file) in the progress.
void noteItem(CopyProgress* progress);

// The injected hooks, each run when set (see FileOperations.h).
void beforeRecord();
void beforeOpen();
void afterPlacing();

// Waits until everything written to the file system of `descriptor` since it was opened (or
// since its last flush) is on the disk; 0, or the error of the write-back.
int flushFileSystem(int descriptor);

// The steady clock's milliseconds, or the injected clock's.
qint64 monotonicMilliseconds();

// Mount points as the kernel lists them, with the octal escapes of spaces and the like undone.
QList<QByteArray> mountPoints();

}  // namespace CopyEngine
