#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

#include "platform/CopyBatch.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"  // standardizedNativePath
#include "platform/ItemIdentity.h"
#include "platform/Removal.h"

// File work that never replaces anything, on native paths (the bytes the file system stores, so
// names that are not UTF-8 work). Every command that writes to the disk goes through here:
// transfers, rename, new items, the Trash, deletion. On Linux rename(2), link(2) and open(2)
// without O_EXCL silently overwrite; the user never asked for that, so each call below fails
// with EEXIST instead. A result of none means success. The copy engine behind copies and moves is
// split by the trust of each step: copying one item (CopyItem), placing it without replacing
// (PlacingWithoutReplacing), removal (Removal.h) and the batch (CopyBatch.h); every item is known
// by one identity type (ItemIdentity.h).

using FileResult = std::optional<Error>;

// How far a running copy has come, in the units of a transfer's measure: the bytes of regular
// files (an empty file counts one) and one for every other item. The copy adds to it with
// relaxed atomic additions, a progress timer reads it; neither waits for the other.
struct CopyProgress {
    std::atomic<qint64> done{0};
};

// Whether anything is at `path`, without following a final symbolic link: a dangling link
// counts as taken, because creating at its path would write through it.
bool itemExists(const QByteArray& path);

// Whether two paths name the same item: the same device and inode, final links not followed.
bool sameItem(const QByteArray& first, const QByteArray& second);

// A new empty folder; fails when anything is at `path` already.
FileResult createFolderExclusively(const QByteArray& path);

// Every missing folder along `path`, each made with `mode` (less the umask), like `mkdir -p`:
// folders that exist already are no error, anything else in the way is.
FileResult createFolders(const QByteArray& path, unsigned mode = 0777);
// A new file holding `contents`; fails when anything is at `path` already, a dangling link
// included. A file that cannot be finished (a write or its close fails) goes again, but only while
// its name holds the file made: in a folder others may rename in, another item may have the name
// by then, which stays, as does the file made, and the error says so after the system's sentence.
// `made`, when given, receives the file as made, through the descriptor that made it (the name may
// hold another item by the time it is looked at).
FileResult createFileExclusively(const QByteArray& path, const QByteArray& contents = {}, ItemVersion* made = nullptr);
// The same for `name` in the open folder `folder` (a descriptor, not AT_FDCWD).
FileResult createFileExclusively(int folder, const QByteArray& name, const QByteArray& contents = {},
                                 ItemVersion* made = nullptr);

// A new symbolic link at `path` holding `target`; fails when anything is at `path` already.
FileResult createSymbolicLink(const QByteArray& target, const QByteArray& path);

// Renames within one file system, failing with EEXIST when `to` is taken (renameat2
// RENAME_NOREPLACE). Where the file system cannot refuse to replace, the name is taken first by a
// call that fails when it is taken (a second link of a file, else an empty placeholder of the
// item's kind renamed over), so that nothing another program placed is ever replaced.
FileResult renameWithoutReplacing(const QByteArray& from, const QByteArray& to);
// The same between open folders: renameAtWithoutReplacing (PlacingWithoutReplacing.h).

// Copies an item and everything inside it. Symbolic links are copied as links, FIFOs and
// device nodes are made anew (never opened), permissions and times are kept. The copy is made
// in a private, hidden work folder beside `to` (see CopyBatch and CopyWorkItems) and takes the
// name `to` only once it is whole, its facts are set and it is flushed to the disk, so `to` never
// holds a cut-short copy, not even when the program is killed. Fails when `to` is taken; when the copy fails, what
// it made is removed again and the source is never touched. A failure inside a folder names the
// item that failed. A batch of one (see CopyBatch).
FileResult copyWithoutReplacing(const QByteArray& from, const QByteArray& to, CopyProgress* progress = nullptr);

// Moves an item, failing when `to` is taken. Within one file system it is a rename; across
// file systems the whole tree is copied as above, the copy is checked against the source and
// flushed to the disk with its new name, and only then is the source removed, only what the copy
// read of it (see removeMovedSource); a failed flush keeps the source. With `chosen`, only the
// item of that identity is moved: another item under the name `from` fails the move. Refuses the
// protected locations (see protectedLocationError).
FileResult moveWithoutReplacing(const QByteArray& from, const QByteArray& to, CopyProgress* progress = nullptr,
                                const std::optional<ItemIdentity>& chosen = std::nullopt);

// Puts an item a move took out of a folder back into that folder, and nowhere else (the Undo of a
// move): the item `moved`, at `from` where the move placed it, under `name` in the folder it left
// (`left`, noted when the move ran), never replacing anything. The folder is opened by the path
// noted, a final symbolic link not followed, compared with the folder noted, and the item is
// placed through that descriptor. Where the path reaches another item by now (the folder renamed
// aside and another one, or a link, put under its name), nothing moves and the error says so
// (ESTALE); so does another item under the name `from`; where nothing is at the path (the folder
// removed or renamed away), the error is the "putBack" one, folderLeftGone. Otherwise as
// moveWithoutReplacing.
FileResult moveBackIntoFolderItLeft(const QByteArray& from, const ItemIdentity& moved, const FolderLeft& left,
                                    const QByteArray& name, CopyProgress* progress = nullptr);

// The root folder, the home folder and the mount point of any volume must not be moved,
// trashed or deleted as a whole: the error that says so, or none for any other path.
FileResult protectedLocationError(const QByteArray& path);

// Whether the folder examined as `facts` (by statx, not followed, with its attributes) may be a
// protected location: false only where it provably is none, neither the root of a mount (as the
// root folder is too) nor the home folder, so that a command over many folders asks
// protectedLocationError, which resolves the folders above and reads the mount table, only of
// those that may be.
bool mayBeProtectedLocation(const struct statx& facts);

// Whether `path` is where a file system is mounted (bind mounts included).
bool isMountPoint(const QByteArray& path);

// The top folder of the file system holding the resolved folder `folder` on device `device`:
// the folders above it are taken while they lie on that device.
QByteArray volumeTop(const QByteArray& folder, dev_t device);
// The volume that holds `path` (where nothing is at it, the nearest folder above that exists), as
// a message names it: "the volume at" its top folder, or "its volume" where no folder of an
// absolute `path` is found.
QString volumeNamed(const QByteArray& path);

// The folder part of a path ("/a/b" gives "/a", "/a" gives "/") and the last component.
QByteArray parentPath(const QByteArray& path);
QByteArray lastComponent(const QByteArray& path);

// The canonical path with every symbolic link resolved; none when it does not resolve.
std::optional<QByteArray> resolvedNativePath(const QByteArray& path);

// For tests of the failure paths: from now on, writing file contents fails with `error` once
// `afterBytes` more bytes have been written (ENOSPC stands in for a full disk). Cleared by
// clearInjectedWriteFailure.
void injectWriteFailure(int error, qint64 afterBytes);
void clearInjectedWriteFailure();
// Likewise, from now on flushing a copy to the disk fails with `error` (EIO stands in for a
// failed write-back); 0 clears it.
void injectSyncFailure(int error);
// Likewise, from now on `hook` runs on the copying thread each time it is about to wait for the
// disk (it may block there, for a test that kills the copy at that moment); nullptr clears it.
void injectBeforeFlush(void (*hook)());
// Likewise, `hook` runs each time a copy has made its work item (inside its recorded work
// folder).
void injectBeforeRecord(void (*hook)());
// Likewise, `hook` runs each time a copy is about to open a source item it has examined, on the
// copying thread (the moment another user could put another item under its name).
void injectBeforeOpen(void (*hook)());
// Likewise, `hook` runs each time a batch has placed its items, on the thread that ends it, before
// it tells how each went (the moment another program could put another item under a name just
// taken).
void injectAfterPlacing(void (*hook)());
// Likewise, from now on closing a new file createFileExclusively made answers `error` once the
// file is closed (EIO stands in for a network volume that refused the written data at close), and
// `hook`, when given, runs then, before what was made is taken back (the moment another user
// could exchange names); 0 clears it.
void injectCloseFailure(int error, void (*hook)() = nullptr);
// Likewise, from now on renames behave as on a file system that refuses RENAME_NOREPLACE
// (renameat2 answers EINVAL there, as on some FUSE file systems); false restores them.
void injectNoReplaceRefused(bool refused);
// Likewise, batches read the time in milliseconds from `milliseconds` instead of the steady
// clock, so a test can let a paste last as long as it likes; nullptr restores the clock.
void injectClock(qint64 (*milliseconds)());

// How many times this process has waited for a disk to store copies (one syncfs each), failed
// waits included: benchmarks and tests count a paste's flushes by the difference.
qint64 flushesMade();
