#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/Descriptor.h"
#include "platform/Error.h"
#include "platform/FileOperations.h"
#include "platform/ItemIdentity.h"

struct stat;

// Copying one item and everything inside it, for the copy engine (CopyBatch). The source is read
// through descriptors of the very items that were examined: each item is opened relative to its
// folder and compared with what was examined before a byte is read, so an item another user puts
// in its place in between is never read, and the copy fails naming it (ESTALE). The copy is made
// inside a private folder of this copy's own, so from its making to its placing nobody else can
// reach it: each item is made, written and given its permissions relative to a descriptor of a
// folder this copy made.

struct CopyContext {
    CopyProgress* progress = nullptr;
    // The bytes of the files copied, which decide when a batch is large enough to flush.
    qint64 written = 0;
    // Where below the copied item the copy failed ("sub/file"), empty when at the item itself.
    std::string failedAt;
    // The folders a walk must not enter: the private folder the copy is made in, and the copy's
    // own top folder. A folder copied into one of its own subfolders would otherwise meet its
    // growing copy while walking and never end.
    std::vector<ItemIdentity> notEntered;
    // The first item a copy makes is its work item.
    bool workItemMade = false;
    // The work item, when it is a file, as it was once written and closed: nothing changes it
    // in the private folder, and the rename that places it leaves its identity and times.
    std::optional<ItemVersion> workFile;
    // The permissions the work item gets once it has its name, when it is a folder: moving a
    // folder to another folder needs the right to write to it, which a read-only one lacks.
    // Everything else gets its permissions at once, inside the private folder nobody else can
    // enter.
    std::optional<mode_t> folderMode;
    // Every item the copy made, when they are kept: a move's copy that must be taken back after
    // it was placed, when others may have put their own items inside it by then.
    std::vector<ItemIdentity>* made = nullptr;
    // Every item of the source as it was read, when they are kept: a move removes from its source
    // only these, and files only as they were copied.
    std::vector<ItemVersion>* read = nullptr;
};

// Copies `sourceName` of the open folder `sourceFolder`, examined as `facts`, to `targetName` of
// the open folder `targetFolder`, a folder of this copy's own. 0, or the error; `created` tells
// whether anything was made under `targetName`.
int copyItemAt(int sourceFolder, const char* sourceName, const struct stat& facts, int targetFolder,
               const char* targetName, CopyContext& context, bool& created);

// Opens `name` of the open folder `folder`, an item examined as `examined`, with `flags` (O_RDONLY,
// O_DIRECTORY, O_PATH), never following a final link and never waiting on a FIFO: 0 only when the
// item opened is the one examined, of the same kind; ESTALE when another item has its name by now;
// else the system's error. `opened` receives the facts of the item opened. Whatever reads a source
// reads through `item`, never through the name again.
int openExaminedItem(int folder, const char* name, const struct stat& examined, int flags, Descriptor& item,
                     struct stat& opened);
// The target of the link examined as `examined` under `name` of the open folder `folder`, read
// through a handle of that very link (see openExaminedItem).
int readExaminedLink(int folder, const char* name, const struct stat& examined, std::string& target,
                     struct stat& opened);

// Whether the copy matches the source: every item there with the same kind, every file with the
// same size and every link with the same target.
bool sameTree(int sourceFolder, const char* sourceName, int targetFolder, const char* targetName);

// The error of a copy of `from` that failed at `failedAt` below the copied item: the system's
// sentence, naming the item that failed when it lies inside a folder, so the user can find it.
// `doing` says what the copy was for ("copied", "moved"), for an item whose name came to hold
// another item; `meant`, how the item copied was meant where the user noted it ("cut"), for
// that item itself.
Error copyError(const QByteArray& from, const std::string& failedAt, int code, const QString& doing,
                const QString& meant = {});
