#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Descriptor.h"
#include "platform/Error.h"
#include "platform/ItemIdentity.h"

using FileResult = std::optional<Error>;
struct CopyProgress;
class Remover;

// A folder opened once for the items of a transfer, and what it was when opened: the folder its
// items leave when they are moved out of it.
struct OpenFolder {
    Descriptor descriptor;  // a path handle
    std::optional<FolderLeft> noted;
};

// The folders a transfer reads from or writes into, each opened once, the first time it is asked
// for, and held for every batch of the transfer: a folder renamed while the transfer runs keeps
// feeding or receiving its items, and nothing another user puts under its name meanwhile (a link
// to a folder of theirs, a folder of their own) feeds or receives any. Safe on any thread.
class OpenFolders {
public:
    // At most `mostHeld` folders are held; each further one is opened anew for whoever asks, and
    // held only as long as that asker holds it, so a transfer of items from thousands of folders
    // runs out of no descriptors.
    explicit OpenFolders(size_t mostHeld = std::numeric_limits<size_t>::max()) : mostHeld(mostHeld) {}

    // The folder at `path`; none, with `error` set, when it cannot be opened.
    std::shared_ptr<const OpenFolder> folder(const QByteArray& path, int& error);
    // The same, for a folder that is held: its descriptor, or -1 with `error` set.
    int descriptor(const QByteArray& path, int& error);
    // From now on the open folder `descriptor`, opened and checked by the caller, is the folder at
    // `path`; it is closed with the others.
    void hold(const QByteArray& path, int descriptor);

private:
    std::shared_ptr<const OpenFolder> open(const QByteArray& path, int& error, bool& held);
    size_t mostHeld;
    std::mutex lock;
    std::map<QByteArray, std::shared_ptr<const OpenFolder>> opened;  // by standardized path
};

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
// only with what the copy made inside it. The same holds for the sources: each is read through a
// descriptor of its folder, and every item read is compared with the item examined (see
// CopyItem.h), and with the item meant where the caller knows it; a move removes from its source
// only the item staged, and inside it only what its copy read, files as they were read (see
// removeMovedSource); a move within a file system takes the item staged out of a folder others
// may rename in through a work folder beside it, puts back anything else the rename took, and
// never looks at the name it gave the item again (see renameUnderFreeName). The folders read
// from and written into are opened once per transfer (see OpenFolders).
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
    // One item to copy or move: its source, the free name it gets, and, where the caller knows
    // it, the item meant (the undo of a move brings back only the item it moved): another item
    // under the source's name is then left as it is.
    struct Request {
        QByteArray from;
        QByteArray to;
        std::optional<ItemIdentity> chosen = std::nullopt;
        // How the caller came to know `chosen` ("cut", "copied"), for the words that leave
        // another item under the name; empty: "being copied" or "being moved".
        QString meant = {};
    };
    // How an item ended: none or the error, the path it was placed at, the item placed there as
    // it was once placed (known from the item itself, never from what the name holds later), and
    // for a move the folder the item left.
    struct Outcome {
        FileResult result;
        QByteArray placedAt;
        std::optional<ItemVersion> made = std::nullopt;
        std::optional<FolderLeft> left = std::nullopt;
    };

    // With `destinations` and `sources`, the folders written into and read from are the ones the
    // transfer opened (see OpenFolders); without, the batch opens each once.
    explicit CopyBatch(CopyProgress* progress = nullptr, NextName nextName = {},
                       std::shared_ptr<OpenFolders> destinations = nullptr, std::shared_ptr<OpenFolders> sources = nullptr);
    // Work items of a batch that was not ended are removed; their sources were never touched.
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    // Copies (or moves) `from` to the free name `to`; the outcome comes with the end of the batch.
    void add(const QByteArray& from, const QByteArray& to, bool moving, const std::optional<ItemIdentity>& chosen = std::nullopt);
    // The same for each request. Their copies are made two at a time: a small file costs more
    // waiting on the file system than copying, and a paste of thousands would wait on one after
    // another. `nextName` may then be asked from several threads at once.
    void add(const QList<Request>& requests, bool moving);
    // Whether the batch should end now, when `before` batches of the same transfer ended before
    // it. Batches double: the first ends at 128 items or 8 MiB, each next one at twice as many,
    // so a paste of n small items waits for the disk about log2(n / 128) times rather than once
    // every so often, and each flush overlaps the copying of the next batch, twice as long. A
    // batch also ends at 1 GiB or two seconds after its first copy: a long transfer still stores
    // its items in steps, so a crash costs at most the last few seconds of it, and its items keep
    // appearing as it runs. Moves to another file system hold their sources' folders open until
    // they end, so a batch of them also ends once it holds 256 of them.
    bool due(int before) const;
    // How many items a batch holds at most, when `before` batches of the same transfer ended
    // before it (see due).
    static size_t mostItems(int before);
    // Room for `count` items, where the caller knows about how many the batch will hold: a batch
    // of thousands then grows in one step, not by copying all it holds at each doubling.
    void reserve(size_t count);
    // Flushes, names and (for moves) removes the sources; one outcome per item added since the
    // batch began, in the order they were added. The next add begins a new batch.
    QList<Outcome> end();

private:
    struct Item;
    struct Disk;
    struct WorkFolder;
    FileResult openSource(Item& item);
    int examineSource(Item& item, struct stat& facts) const;
    FileResult destinationFolder(const QByteArray& folder, int& descriptor);
    FileResult findDisk(Item& item);
    FileResult makeWorkFolder(WorkFolder& folder);
    void removeWorkFolder(WorkFolder& folder);
    FileResult stage(Item& item, const QByteArray& work);
    FileResult place(Item& item);
    void takeBack(Item& item, Remover& remover);
    bool takeNextName(Item& item);
    FileResult renameUnderFreeName(Item& item);
    CopyProgress* progress;
    NextName nextName;
    std::shared_ptr<OpenFolders> destinations;
    std::shared_ptr<OpenFolders> sources;
    // The work folders that moves within a file system take their items out through, in folders
    // others may rename in (see renameUnderFreeName), until the batch ends.
    std::unique_ptr<Remover> movedOut;
    std::vector<std::unique_ptr<Item>> items;
    std::vector<Disk> disks;
    std::vector<std::unique_ptr<WorkFolder>> folders;
    size_t lastFolder = 0;  // the work folder of the last item staged, on disks[lastDisk]
    size_t lastDisk = 0;
    // The folder of the last source, shared by the items of that folder.
    std::shared_ptr<const OpenFolder> lastSource;
    QByteArray lastSourcePath;
    int sourcesHeld = 0;  // source folders held open until the batch ends
    std::atomic<qint64> bytes{0};
    qint64 startedAt = -1;  // the steady clock's milliseconds at the batch's first copy
};

// For tests: from now on `hook` runs each time a move within a file system has examined its item
// and is about to rename it (the moment another member could put another item under the
// source's name); nullptr clears it.
void injectBeforeRenamingMoved(void (*hook)());
// Likewise, `hook` runs each time a move within a file system has renamed its item to its new
// name, before it tells how it went (the moment another member could exchange that name with an
// item of theirs).
void injectAfterRenamingMoved(void (*hook)());
