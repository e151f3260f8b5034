#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Error.h"
#include "platform/FileSystem.h"  // standardizedNativePath

// File work that never replaces anything, on native paths (the bytes the file system stores, so
// names that are not UTF-8 work). Every command that writes to the disk goes through here:
// transfers, rename, new items, the Trash, deletion. On Linux rename(2), link(2) and open(2)
// without O_EXCL silently overwrite; the user never asked for that, so each call below fails
// with EEXIST instead. A result of none means success.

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

// Which item a path names and how it was then: another item put in its place, or the item
// changed since, has another identity.
struct ItemIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool operator==(const ItemIdentity&) const = default;
};
// None when nothing is at `path`; a final symbolic link is not followed.
std::optional<ItemIdentity> identityOf(const QByteArray& path);

// A new empty folder; fails when anything is at `path` already.
FileResult createFolderExclusively(const QByteArray& path);

// Every missing folder along `path`, each made with `mode` (less the umask), like `mkdir -p`:
// folders that exist already are no error, anything else in the way is.
FileResult createFolders(const QByteArray& path, unsigned mode = 0777);
// A new file holding `contents`; fails when anything is at `path` already, a dangling link
// included. A failed write leaves no file behind.
FileResult createFileExclusively(const QByteArray& path, const QByteArray& contents = {});
// The same for `name` in the open folder `folder`.
FileResult createFileExclusively(int folder, const QByteArray& name, const QByteArray& contents = {});

// A new symbolic link at `path` holding `target`; fails when anything is at `path` already.
FileResult createSymbolicLink(const QByteArray& target, const QByteArray& path);

// Renames within one file system, failing with EEXIST when `to` is taken (renameat2
// RENAME_NOREPLACE). Where the file system cannot refuse to replace, the name is taken first by a
// call that fails when it is taken (a second link of a file, else an empty placeholder of the
// item's kind renamed over), so that nothing another program placed is ever replaced.
FileResult renameWithoutReplacing(const QByteArray& from, const QByteArray& to);
// The same from `fromName` in the open folder `fromFolder` to `toName` in the open folder
// `toFolder` (AT_FDCWD for a path): the folders are the ones opened, whatever their paths name
// by now.
FileResult renameWithoutReplacing(int fromFolder, const QByteArray& fromName, int toFolder, const QByteArray& toName);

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
// flushed to the disk with its new name, and only then is the source removed; a failed flush
// keeps the source. Refuses the protected locations (see protectedLocationError).
FileResult moveWithoutReplacing(const QByteArray& from, const QByteArray& to, CopyProgress* progress = nullptr);

// Copies and moves of many items that wait for the disk once per batch instead of once per
// item: every flush waits for a journal commit, and a paste of thousands of small files would
// spend nearly all its time waiting. Each item is copied as copyWithoutReplacing does, its file's
// write-back started without waiting, into a private work folder (0700, hidden, recorded as a
// work item, see CopyWorkItems) the batch makes in each destination folder; ending the batch
// flushes each destination file system once (syncfs), and only then are the items renamed from
// there to their names without replacing anything, and the work folder removed. Moves to another
// file system flush their new names once more and then remove their sources; moves within one
// are renames, done at once.
//
// In a folder others may write to, another user can rename anything there between two calls. So
// every item is made, written, given its permissions, placed and (on failure) removed through
// descriptors of the work folder, which nobody else can enter; a folder copied gets its
// permissions once placed, through a descriptor of the very folder. A move's copy that must be
// taken back after it was placed goes only when the item under its name is the one placed, and
// only with what the copy made inside it.
//
// A failed flush fails every item of that file system in the batch: its work items are removed
// and its sources kept. A batch that is never ended (the program killed in its flush) leaves
// only its work folders, which CopyWorkItems sweeps.
//
// Another program may take an item's free name before the item is placed (two pastes of the same
// names into one folder at once). With `nextName`, the item then takes the name it answers, and
// the next while that is taken too; without it, or when it answers nothing, the item fails with
// EEXIST. Nothing is ever replaced either way, on file systems that cannot refuse to replace in a
// rename too (see renameWithoutReplacing).
class CopyBatch {
public:
    // The path to try next for the item from `from` whose destination `taken` is in use (in the
    // same folder).
    using NextName = std::function<QByteArray(const QByteArray& from, const QByteArray& taken)>;
    // How an item ended: none or the error, the path it was placed at, and the item placed there
    // as it was once placed (none for a move that was a rename).
    struct Outcome {
        FileResult result;
        QByteArray placedAt;
        std::optional<ItemIdentity> made = std::nullopt;
    };

    explicit CopyBatch(CopyProgress* progress = nullptr, NextName nextName = {});
    // Work items of a batch that was not ended are removed; their sources were never touched.
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    // Copies (or moves) `from` to the free name `to`; the outcome comes with the end of the batch.
    void add(const QByteArray& from, const QByteArray& to, bool moving);
    // The same for each pair of source and free name. Their copies are made two at a time: a
    // small file costs more waiting on the file system than copying, and a paste of thousands
    // would wait on one after another. `nextName` may then be asked from several threads at once.
    void add(const QList<std::pair<QByteArray, QByteArray>>& sourcesAndNames, bool moving);
    // Whether the batch should end now, when `before` batches of the same transfer ended before
    // it. Batches double: the first ends at 128 items or 8 MiB, each next one at twice as many,
    // so a paste of n small items waits for the disk about log2(n / 128) times rather than once
    // every so often, and each flush overlaps the copying of the next batch, twice as long. A
    // batch also ends at 1 GiB or two seconds after its first copy: a long transfer still stores
    // its items in steps, so a crash costs at most the last few seconds of it, and its items keep
    // appearing as it runs.
    bool due(int before) const;
    // Flushes, names and (for moves) removes the sources; one outcome per item added since the
    // batch began, in the order they were added. The next add begins a new batch.
    QList<Outcome> end();

private:
    struct Item;
    struct Disk;
    struct WorkFolder;
    FileResult findDisk(Item& item);
    FileResult makeWorkFolder(WorkFolder& folder);
    void removeWorkFolder(WorkFolder& folder);
    FileResult stage(Item& item, const QByteArray& work);
    FileResult place(Item& item);
    void takeBack(Item& item);
    bool takeNextName(Item& item);
    FileResult placeUnderFreeName(Item& item);
    CopyProgress* progress;
    NextName nextName;
    std::vector<Item> items;
    std::vector<Disk> disks;
    std::vector<std::unique_ptr<WorkFolder>> folders;
    size_t lastFolder = 0;  // the work folder of the last item staged, on disks[lastDisk]
    size_t lastDisk = 0;
    std::atomic<qint64> bytes{0};
    qint64 startedAt = -1;  // the steady clock's milliseconds at the batch's first copy
};

// Removes an item and everything inside it. Never follows a symbolic link (a link is removed,
// not its target) and never enters a folder something is mounted on (another volume or a bind
// mount) nor removes a file bound over by a mount: the rest goes, and the error names the item
// left in place. Refuses the protected locations.
FileResult removeItem(const QByteArray& path);

// Removes a copy this program made that never got its name, as removeItem does, when the item at
// `path` is still the one of that device and inode (ESTALE else); its folders may carry the
// original's read-only permissions by then and get write permission back. Only what this user
// owns goes or is made writable: whatever another user put inside stays, with the folders that
// hold it, and the error says so.
FileResult removeUnfinishedCopy(const QByteArray& path, quint64 device, quint64 inode);

// The root folder, the home folder and the mount point of any volume must not be moved,
// trashed or deleted as a whole: the error that says so, or none for any other path.
FileResult protectedLocationError(const QByteArray& path);

// Whether `path` is where a file system is mounted (bind mounts included).
bool isMountPoint(const QByteArray& path);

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
// Likewise, from now on renames behave as on a file system that refuses RENAME_NOREPLACE
// (renameat2 answers EINVAL there, as on some FUSE file systems); false restores them.
void injectNoReplaceRefused(bool refused);
// Likewise, batches read the time in milliseconds from `milliseconds` instead of the steady
// clock, so a test can let a paste last as long as it likes; nullptr restores the clock.
void injectClock(qint64 (*milliseconds)());

// How many times this process has waited for a disk to store copies (one syncfs each), failed
// waits included: benchmarks and tests count a paste's flushes by the difference.
qint64 flushesMade();
