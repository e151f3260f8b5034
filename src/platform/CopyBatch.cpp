#include "platform/CopyBatch.h"

#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CopyEngine.h"
#include "platform/CopyItem.h"
#include "platform/CopyWorkItems.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/LetterCase.h"
#include "platform/NativePath.h"
#include "platform/PlacingWithoutReplacing.h"
#include "platform/Removal.h"
#include "platform/WorkRecord.h"

using CopyEngine::monotonicMilliseconds;
using CopyEngine::Name;
using CopyEngine::readNames;

namespace {

// Calls `body(0)` to `body(count - 1)` on two threads at once. A small file's copy and its
// placing wait on the file system far more than they compute, and the waits of two overlap; but
// the items of a paste share one folder, whose lock every create and rename takes: a third and a
// fourth thread mostly spin on it, and the copying of one batch already runs beside the placing
// of the one before.
void sideBySide(size_t count, const std::function<void(size_t)>& body) {
    constexpr size_t lanes = 2;
    const size_t used = std::min(lanes, count);
    Dispatch::concurrentPerformLong(qsizetype(used), [&](qsizetype lane) {
        for (size_t k = size_t(lane); k < count; k += used) body(k);
    });
}

// How many names an item tries before it fails as taken: a program that takes every name in turn
// must not hold the copy forever.
constexpr int mostNamesTried = 100;

// The mount point of the file system that holds `folder`, which names it in errors.
QByteArray fileSystemOf(const QByteArray& folder) {
    const QByteArray real = resolvedNativePath(folder).value_or(folder);
    QByteArray best = QByteArrayLiteral("/");
    for (const QByteArray& point : CopyEngine::mountPoints()) {
        const bool within = real == point || point == "/" || real.startsWith(point + '/');
        if (within && point.size() >= best.size()) best = point;
    }
    return best;
}

// The error of a batch whose flush failed, naming the file system that could not store it.
Error flushError(const QByteArray& folder, int code) {
    return Error::make(ErrorDomain::posix, code,
                       QStringLiteral("The file system at \u201C%1\u201D could not store the copy on its disk: %2.")
                           .arg(displayText(fileSystemOf(folder)), QString::fromLocal8Bit(std::strerror(code))));
}

// What a batch does with an item, for its errors.
QString doing(bool moving) { return moving ? QStringLiteral("moved") : QStringLiteral("copied"); }

std::atomic<void (*)()> beforeRenamingMovedHook{nullptr};
std::atomic<void (*)()> afterRenamingMovedHook{nullptr};

// Renames `name` of the open folder `folder`, which nobody else may rename in, to `toName` of the
// open folder `to` that reaches the item itself under another spelling, through a free temporary
// name in `folder`: two renames that each refuse to replace. 0, or the error, the item back under
// its name.
int renameThroughTemporaryName(int folder, const QByteArray& name, int to, const QByteArray& toName) {
    const QByteArray temporary = "Tarnwell-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    if (const int error = renameAtWithoutReplacing(folder, name, folder, temporary)) return error;
    const int error = renameAtWithoutReplacing(folder, temporary, to, toName);
    if (error) (void)renameAtWithoutReplacing(folder, temporary, folder, name);
    return error;
}

}  // namespace

std::shared_ptr<const OpenFolder> OpenFolders::folder(const QByteArray& path, int& error) {
    bool held = false;
    return open(path, error, held);
}

int OpenFolders::descriptor(const QByteArray& path, int& error) {
    bool held = false;
    const std::shared_ptr<const OpenFolder> found = open(path, error, held);
    if (found && !held) error = EMFILE;
    return found && held ? found->descriptor.get() : -1;
}

std::shared_ptr<const OpenFolder> OpenFolders::open(const QByteArray& path, int& error, bool& held) {
    const QByteArray key = standardizedNativePath(path);
    const std::lock_guard<std::mutex> hold(lock);
    held = true;
    if (auto known = opened.find(key); known != opened.end()) return known->second;
    // A path handle: a move within a file system needs no right to list the folder.
    auto folder = std::make_shared<OpenFolder>();
    folder->descriptor.reset(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder->descriptor) {
        error = errno;
        return nullptr;
    }
    folder->noted = folderLeftAt(folder->descriptor.get(), path);
    held = opened.size() < mostHeld;
    if (held) opened.emplace(key, folder);
    return folder;
}

void OpenFolders::hold(const QByteArray& path, int descriptor) {
    auto folder = std::make_shared<OpenFolder>();
    folder->descriptor.reset(descriptor);
    folder->noted = folderLeftAt(descriptor, path);
    const std::lock_guard<std::mutex> hold(lock);
    opened.insert_or_assign(standardizedNativePath(path), std::move(folder));
}

struct CopyBatch::Item {
    QByteArray from;
    QByteArray to;
    bool moving = false;
    std::optional<ItemIdentity> chosen;  // the item meant, where the caller knows it
    QString meant;                       // how the caller came to know it (see Request)
    // The folder that holds the source, shared by the items of that folder, and the source's name
    // in it. Held until the source is removed (a move to another file system), else let go once
    // the item is copied.
    std::shared_ptr<const OpenFolder> sourceFolder;
    QByteArray sourceName;
    std::optional<FolderLeft> left;  // a move's source folder, as it was opened
    ItemIdentity staged;  // the source as it was staged
    // Where the item is: it has its outcome; its copy waits in its work folder for the flush; or
    // a move's copy has its new name and its source waits for the second flush to be removed.
    enum class Stage { ended, copied, placed };
    Stage stage = Stage::ended;
    QByteArray work;                       // its copy's name in its work folder
    size_t folder = 0;                     // its work folder
    size_t disk = 0;
    bool directory = false;                // its copy is a folder
    std::optional<ItemVersion> copiedFile; // its copy, when a file, as it was written
    std::optional<mode_t> folderMode;      // the permissions a copied folder gets once placed
    std::vector<ItemIdentity> made;        // a move's copy, item by item, sorted
    std::vector<ItemVersion> read;         // a move's source, item by item as read, sorted by identity
    std::optional<ItemVersion> placed;     // the item as it was placed
    FileResult result;
};

// A destination file system of the batch, flushed through a folder on it that was opened before
// any of the batch's copies onto it began, so the flush reports every write-back error since.
struct CopyBatch::Disk {
    dev_t device = 0;
    QByteArray folder;
    std::unique_ptr<Descriptor> descriptor;
    int error = 0;
};

// The private folder (0700, hidden, with a work item's name) a batch makes in each destination
// folder. Every item is copied into it and renamed from it into place: nobody else can enter
// it, so from its making to its placing no item can be reached, swapped or filled by anyone
// else, and all that is in it is this copy's. It is this batch's one recorded work item there.
struct CopyBatch::WorkFolder {
    QByteArray path;           // the destination folder
    Descriptor destination;    // that folder, opened
    QByteArray name;           // the work folder's name in it
    Descriptor folder;         // the work folder, opened
    QByteArray marker;         // the name of the file inside it that proves it to a sweep
    ItemIdentity identity;     // of the work folder, which a copy never enters
};

CopyBatch::CopyBatch(CopyProgress* progress, NextName nextName, std::shared_ptr<OpenFolders> destinations,
                     std::shared_ptr<OpenFolders> sources)
    : progress(progress), nextName(std::move(nextName)),
      destinations(destinations ? std::move(destinations) : std::make_shared<OpenFolders>()),
      sources(sources ? std::move(sources) : std::make_shared<OpenFolders>()) {}

// Everything a batch that was never ended made is inside its work folders.
CopyBatch::~CopyBatch() {
    for (const std::unique_ptr<WorkFolder>& folder : folders) removeWorkFolder(*folder);
}

void CopyBatch::add(const QByteArray& from, const QByteArray& to, bool moving, const std::optional<ItemIdentity>& chosen) {
    add({{from, to, chosen}}, moving);
}

void injectBeforeRenamingMoved(void (*hook)()) { beforeRenamingMovedHook.store(hook); }

void injectAfterRenamingMoved(void (*hook)()) { afterRenamingMovedHook.store(hook); }

namespace {

// Only a folder can be the root, the home folder or where a volume is mounted: the check, which
// resolves the folders above and the home folder, is left out for the rest (a move of twenty
// thousand files within a volume spent more on it than on the renames), and for a folder that
// shows it is none of them. Where the item cannot be examined, it is asked.
bool mayBeProtected(const QByteArray& path) {
    struct statx facts {};
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &facts) != 0) return true;
    return S_ISDIR(facts.stx_mode) && mayBeProtectedLocation(facts);
}

}  // namespace

void CopyBatch::add(const QList<Request>& requests, bool moving) {
    const size_t first = items.size();
    // Each item on its own: a batch's items go as it ends, and the next batches, which are larger,
    // take their memory again, where one block would need memory never touched before each time.
    items.reserve(first + size_t(requests.size()));
    for (qsizetype k = 0; k < requests.size(); ++k) items.push_back(std::make_unique<Item>());
    std::vector<size_t> copies;
    copies.reserve(size_t(requests.size()));
    for (qsizetype k = 0; k < requests.size(); ++k) {
        Item& item = *items[first + size_t(k)];
        item.from = requests[k].from;
        item.to = requests[k].to;
        item.chosen = requests[k].chosen;
        item.meant = requests[k].meant;
        item.moving = moving;
        if (moving && mayBeProtected(item.from)) item.result = protectedLocationError(item.from);
        if (!item.result) item.result = openSource(item);
        if (moving && !item.result) {
            item.result = renameUnderFreeName(item);
            // Another file system: the source goes only once a complete, checked copy is on the disk.
            if (item.result && item.result->code == EXDEV) item.result.reset();
            else item.sourceFolder.reset();
            if (!item.sourceFolder) continue;
        }
        if (!item.result) item.result = findDisk(item);
        if (item.result) item.sourceFolder.reset();
        else copies.push_back(first + size_t(k));
    }
    if (copies.empty()) return;
    if (startedAt < 0) startedAt = monotonicMilliseconds();
    sideBySide(copies.size(), [&](size_t k) {
        Item& item = *items[copies[k]];
        item.result = stage(item, QByteArray::number(qulonglong(copies[k])));
        // Only a move to another file system removes its source, once its copy is placed.
        if (item.result || !item.moving) item.sourceFolder.reset();
    });
    const OpenFolder* counted = nullptr;
    for (const size_t k : copies) {
        const OpenFolder* held = items[k]->sourceFolder.get();
        if (held && held != counted) ++sourcesHeld;
        if (held) counted = held;
    }
}

// The folder that holds the item's source, opened once for the transfer (see OpenFolders) and
// looked up once for the items of one folder (a paste's items come a folder at a time): each
// source is examined, read and removed relative to it.
FileResult CopyBatch::openSource(Item& item) {
    item.sourceName = lastComponent(item.from);
    if (item.sourceName.isEmpty()) return systemError(EINVAL);
    const QByteArray folderPath = parentPath(item.from);
    if (!lastSource || folderPath != lastSourcePath) {
        int error = 0;
        std::shared_ptr<const OpenFolder> opened = sources->folder(folderPath, error);
        if (!opened) return systemError(error);
        lastSource = std::move(opened);
        lastSourcePath = folderPath;
    }
    item.sourceFolder = lastSource;
    if (item.moving) {
        // The folder it leaves, which an Undo puts it back into and nowhere else.
        if (!lastSource->noted) return systemError(ENOTDIR);
        item.left = lastSource->noted;
    }
    return std::nullopt;
}

// Examines the item's source, and notes it as staged: the item that was meant, where the caller
// knows it (ESTALE when another item has its name by now). 0, or the error.
int CopyBatch::examineSource(Item& item, struct stat& facts) const {
    // With its birth, in the same one call: a number handed out again to another item since the
    // choice is told by it, or by the owner and the type.
    struct statx examined {};
    if (const int error = identityFactsAt(item.sourceFolder->descriptor.get(), item.sourceName.constData(), 0, examined)) return error;
    if (item.chosen && identityOf(examined) != *item.chosen) return ESTALE;
    plainFacts(examined, facts);
    item.staged = identityOf(examined);
    return 0;
}

// The destination folder, opened once for the transfer.
FileResult CopyBatch::destinationFolder(const QByteArray& folder, int& descriptor) {
    int error = 0;
    descriptor = destinations->descriptor(folder, error);
    return descriptor < 0 ? std::optional<Error>(systemError(error)) : std::nullopt;
}

// The next name the item may take in place of its taken one; false when there is none.
bool CopyBatch::takeNextName(Item& item) {
    if (!nextName) return false;
    const QByteArray next = nextName(item.from, item.to);
    if (next.isEmpty() || next == item.to) return false;
    item.to = next;
    return true;
}

// Moves the item within its file system: renames the item staged from its folder to its name in
// the destination folder, or the next free one while another program takes each name first;
// EXDEV when they are on two file systems. A rename takes whatever holds the name at that
// instant, and another member of a folder others may write to can give both names to other items
// at any time: so the item is renamed out of a folder others may rename in only through a work
// folder beside it, where what arrived is compared with the item staged (see
// Remover::takeOutMovedItem), and the item placed is the one staged, known without looking at
// the name it went to again. Whatever holds that name afterwards (another member may exchange it
// with an item of theirs the moment it is taken) is left as it is: the item went there, and is
// wherever he renamed it.
FileResult CopyBatch::renameUnderFreeName(Item& item) {
    int destination = -1;
    if (FileResult failed = destinationFolder(parentPath(item.to), destination)) return failed;
    struct stat facts {};
    if (const int error = examineSource(item, facts)) return copyError(item.from, {}, error, doing(true), item.meant);
    const int source = item.sourceFolder->descriptor.get();
    // Another file system: copied, and its source removed once the copy is on the disk. Told
    // before the item is taken out of its folder.
    struct stat into {};
    if (::fstat(destination, &into) != 0) return systemError(errno);
    if (item.sourceFolder->noted && quint64(into.st_dev) != item.sourceFolder->noted->identity.device) return systemError(EXDEV);

    if (const auto hook = beforeRenamingMovedHook.load()) hook();
    if (!movedOut) movedOut = std::make_unique<Remover>();
    int work = -1;
    ItemVersion arrived = versionOf(facts);
    arrived.identity = item.staged;  // with its birth, which a plain stat does not tell
    if (FileResult failed = movedOut->takeOutMovedItem(source, item.sourceName, item.staged, work, arrived))
        return failed->code == ESTALE ? copyError(item.from, {}, ESTALE, doing(true), item.meant) : *failed;
    // Where it is taken out, nobody else can reach it by name; else nobody else may rename what
    // its folder holds, and the name holds the item examined.
    const int from = work >= 0 ? work : source;
    const QByteArray folder = standardizedNativePath(parentPath(item.to));
    int error = 0;
    for (int tried = 1;; ++tried) {
        // The next free name is in the same folder, the one opened.
        if (standardizedNativePath(parentPath(item.to)) != folder) {
            error = EEXIST;
            break;
        }
        error = renameAtWithoutReplacing(from, item.sourceName, destination, lastComponent(item.to));
        if (!error) break;
        // The new name reaches the item itself (a change of letter case on a volume that ignores
        // case, where the folder's listing, not the identity, may be what tells): it goes through
        // a free temporary name in its folder. Taken out, it has left its name, which reaches
        // nothing now.
        struct stat taken {};
        if (work < 0 && error == EEXIST && ::fstatat(destination, lastComponent(item.to).constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0 &&
            (identityOf(taken) == item.staged || isOtherSpellingOf(item.to, item.from))) {
            error = renameThroughTemporaryName(source, item.sourceName, destination, lastComponent(item.to));
            break;
        }
        if (error != EEXIST || tried == mostNamesTried || !takeNextName(item)) break;
    }
    if (error) {
        // Back under its name in the folder it was taken out of, or, where that name is taken
        // by now, left in the work folder, and the error says where.
        if (work >= 0)
            if (FileResult stays = movedOut->putBackMovedItem(source, item.sourceName)) return stays;
        return systemError(error);
    }
    if (const auto hook = afterRenamingMovedHook.load()) hook();
    item.placed = arrived;
    return std::nullopt;
}

// The destination folder's file system, opened for the flush the first time the batch meets it,
// and the batch's work folder in that folder, made in the destination folder the transfer opened.
// The items of a paste share their folder: both are looked up once a batch.
FileResult CopyBatch::findDisk(Item& item) {
    const QByteArray folderPath = parentPath(item.to);
    if (!folders.empty() && folderPath == folders[lastFolder]->path) {
        item.disk = lastDisk;
        item.folder = lastFolder;
        return std::nullopt;
    }
    size_t folder = 0;
    while (folder < folders.size() && folders[folder]->path != folderPath) ++folder;
    if (folder == folders.size()) {
        auto made = std::make_unique<WorkFolder>();
        made->path = folderPath;
        int destination = -1;
        if (FileResult failed = destinationFolder(folderPath, destination)) return failed;
        made->destination.reset(::fcntl(destination, F_DUPFD_CLOEXEC, 0));
        if (!made->destination) return systemError(errno);
        if (FileResult failed = makeWorkFolder(*made)) return failed;
        folders.push_back(std::move(made));
    }
    struct stat where {};
    if (::fstat(folders[folder]->destination.get(), &where) != 0) return systemError(errno);
    size_t disk = 0;
    while (disk < disks.size() && disks[disk].device != where.st_dev) ++disk;
    if (disk == disks.size()) {
        auto descriptor = std::make_unique<Descriptor>(::openat(folders[folder]->destination.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!*descriptor) return systemError(errno);
        disks.push_back({where.st_dev, folderPath, std::move(descriptor)});
        disk = disks.size() - 1;
    }
    lastFolder = folder;
    lastDisk = disk;
    item.disk = disk;
    item.folder = folder;
    return std::nullopt;
}

// Makes the work folder in its destination folder and records it (see CopyWorkItems::makeFolderIn).
FileResult CopyBatch::makeWorkFolder(WorkFolder& folder) {
    CopyWorkItems::MadeFolder made;
    if (FileResult failed = CopyWorkItems::makeFolderIn(folder.destination.get(), folder.path, made)) return failed;
    folder.name = made.name;
    folder.marker = made.marker;
    folder.folder.reset(made.descriptor);
    struct stat facts {};
    if (::fstat(folder.folder.get(), &facts) == 0) folder.identity = identityOf(facts);
    return std::nullopt;
}

// Removes the work folder and whatever is left in it, all of it this copy's. Only the folder held
// open is emptied; its name is then removed only while it still names that folder, now empty.
// What stays is still recorded, for a later sweep.
void CopyBatch::removeWorkFolder(WorkFolder& folder) {
    if (!folder.folder) return;
    std::vector<Name> names;
    if (readNames(folder.folder.get(), names) != 0) return;
    // The marker goes last, once all else has gone, so that what stays is still proven.
    const std::string marker = folder.marker.toStdString();
    bool emptied = true;
    for (const Name& name : names)
        if (name.text != marker && removeWhatTheCopyMade(folder.folder.get(), QByteArray::fromStdString(name.text))) emptied = false;
    struct stat named {};
    if (!emptied || ::fstatat(folder.destination.get(), folder.name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        identityOf(named) != folder.identity)
        return;
    (void)::unlinkat(folder.folder.get(), folder.marker.constData(), 0);
    if (removeEmptyItem(folder.destination.get(), folder.name, folder.identity) != 0) return;
    WorkRecord::noteFinished(joinedPath(folder.path, folder.name));
    folder.folder.reset();
}

// Copies an item into its work folder, where it waits for the flush. A move's copy is also
// checked against the original before it may take the name. Items of one batch are staged side
// by side: only the item itself is written here.
FileResult CopyBatch::stage(Item& item, const QByteArray& work) {
    struct stat facts {};
    if (const int error = examineSource(item, facts)) return copyError(item.from, {}, error, doing(item.moving), item.meant);
    const WorkFolder& folder = *folders[item.folder];
    // An item that can take no other name fails before a byte is copied when its name is taken.
    // One that can is named where it is placed: the rename finds a name taken meanwhile, and the
    // names of a paste were found free when it was planned, so looking again for each would cost
    // a paste of thousands as many lookups for nothing.
    struct stat taken {};
    if (!nextName && ::fstatat(folder.destination.get(), lastComponent(item.to).constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
        return systemError(EEXIST);

    CopyContext context;
    context.progress = progress;
    if (item.moving) {
        context.made = &item.made;
        context.read = &item.read;
    }
    context.notEntered.push_back(folder.identity);
    bool created = false;
    const int source = item.sourceFolder->descriptor.get();
    const int error = copyItemAt(source, item.sourceName.constData(), facts, folder.folder.get(), work.constData(), context, created);
    bytes.fetch_add(context.written, std::memory_order_relaxed);
    FileResult failed;
    if (error) failed = copyError(item.from, context.failedAt, error, doing(item.moving), item.meant);
    else if (item.moving && !sameTree(source, item.sourceName.constData(), folder.folder.get(), work.constData()))
        failed = Error::make(ErrorDomain::posix, EIO, QStringLiteral("The copy did not match the original, so nothing was moved."));
    // Only what this copy made goes: `created` stays false when the work name was taken. What
    // could not be removed stays in the work folder, for a later sweep.
    if (failed) {
        if (created) (void)removeWhatTheCopyMade(folder.folder.get(), work);
        return failed;
    }
    std::sort(item.made.begin(), item.made.end());
    std::sort(item.read.begin(), item.read.end(), [](const ItemVersion& a, const ItemVersion& b) { return a.identity < b.identity; });
    item.work = work;
    item.directory = S_ISDIR(facts.st_mode);
    item.copiedFile = context.workFile;
    item.stage = Item::Stage::copied;
    item.folderMode = context.folderMode;
    return std::nullopt;
}

// Renames the item from its work folder to its name in the destination folder, or the next free
// one while another program takes each name first. A copied folder gets its permissions only
// once placed, through a descriptor of the very folder (never by its name, which another member
// could give to one of theirs meanwhile), so a kill in between leaves it private.
FileResult CopyBatch::place(Item& item) {
    const WorkFolder& folder = *folders[item.folder];
    // Nobody else can reach the work folder: the copy is of the kind it was made as, and a file
    // was noted as it was written, which the rename leaves as it is. A folder is held, to be given
    // its permissions once placed.
    Descriptor made;
    if (!item.copiedFile) {
        made.reset(::openat(folder.folder.get(), item.work.constData(),
                            item.directory ? O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!made) return systemError(errno);
    }
    for (int tried = 1;; ++tried) {
        // The next free name is in the same folder; another folder's would be no work folder's.
        if (standardizedNativePath(parentPath(item.to)) != standardizedNativePath(folder.path)) return systemError(EEXIST);
        const int error = renameAtWithoutReplacing(folder.folder.get(), item.work, folder.destination.get(), lastComponent(item.to));
        if (!error) break;
        if (error != EEXIST || tried == mostNamesTried || !takeNextName(item)) return systemError(error);
    }
    if (item.copiedFile) {
        item.placed = item.copiedFile;
        return std::nullopt;
    }
    if (item.folderMode) (void)::fchmod(made.get(), *item.folderMode);
    struct statx facts {};
    if (identityFactsAt(made.get(), "", AT_EMPTY_PATH, facts) == 0) item.placed = versionOf(facts);
    return std::nullopt;
}

// Takes back a move's copy that has its name but could not be flushed there: in the destination
// folder another member may have put anything under that name by now, and anything inside the
// copy once it got its permissions. So the item under the name is entered only when it is the
// copy placed, and inside it only what the copy made goes; the rest stays, with the folders that
// hold it. By its name, only that one entry goes, once empty.
void CopyBatch::takeBack(Item& item, Remover& remover) {
    if (!item.placed) return;
    const WorkFolder& folder = *folders[item.folder];
    (void)remover.takeBackPlacedCopy(folder.destination.get(), lastComponent(item.to), item.placed->identity, item.made);
}

namespace {

constexpr qint64 firstItems = 128;

}  // namespace

void CopyBatch::reserve(size_t count) { items.reserve(count); }

size_t CopyBatch::mostItems(int before) { return size_t(firstItems << std::clamp(before, 0, 30)); }

bool CopyBatch::due(int before) const {
    constexpr qint64 firstBytes = qint64(8) << 20;
    constexpr qint64 mostBytes = qint64(1) << 30;
    constexpr qint64 mostMilliseconds = 2000;
    constexpr int mostSourcesHeld = 256;
    const int doublings = std::clamp(before, 0, 30);
    return items.size() >= mostItems(before) ||
           bytes.load(std::memory_order_relaxed) >= std::min(firstBytes << doublings, mostBytes) ||
           (startedAt >= 0 && monotonicMilliseconds() - startedAt >= mostMilliseconds) || sourcesHeld >= mostSourcesHeld;
}

QList<CopyBatch::Outcome> CopyBatch::end() {
    // The work folders the moves within a file system renamed their items through are empty again.
    movedOut.reset();
    for (Disk& disk : disks) disk.error = CopyEngine::flushFileSystem(disk.descriptor->get());

    // Placed side by side, as they were copied; each item's own fields only. What is not placed
    // stays in its work folder, which goes as a whole below.
    sideBySide(items.size(), [&](size_t k) {
        Item& item = *items[k];
        if (item.stage != Item::Stage::copied) return;
        if (const int error = disks[item.disk].error) item.result = flushError(disks[item.disk].folder, error);
        else item.result = place(item);
        item.stage = !item.result && item.moving ? Item::Stage::placed : Item::Stage::ended;
    });
    CopyEngine::afterPlacing();
    for (const std::unique_ptr<WorkFolder>& folder : folders) removeWorkFolder(*folder);

    bool movesPlaced = false;
    for (const std::unique_ptr<Item>& item : items) movesPlaced = movesPlaced || item->stage == Item::Stage::placed;
    if (movesPlaced) {
        // The new names too: a crash after a source is removed must not lose both. Where that
        // flush fails, the copies go and the originals stay.
        for (Disk& disk : disks)
            if (!disk.error) disk.error = CopyEngine::flushFileSystem(disk.descriptor->get());
        Remover remover;
        for (const std::unique_ptr<Item>& each : items) {
            Item& item = *each;
            if (item.stage != Item::Stage::placed) continue;
            item.stage = Item::Stage::ended;
            if (const int error = disks[item.disk].error) {
                takeBack(item, remover);
                item.placed.reset();
                item.result = flushError(disks[item.disk].folder, error);
            } else if (FileResult failed = remover.removeMovedSource(item.sourceFolder->descriptor.get(), item.sourceName, item.staged, item.read)) {
                item.result = Error::make(
                    ErrorDomain::posix, failed->code,
                    QStringLiteral("The item was copied to its new place, but the original could not be removed: ") +
                        failed->message);
            }
            item.sourceFolder.reset();
        }
    }

    QList<Outcome> results;
    results.reserve(qsizetype(items.size()));
    for (const std::unique_ptr<Item>& each : items) {
        Item& item = *each;
        const bool done = !item.result;
        const std::optional<ItemVersion> placed = done ? item.placed : std::nullopt;
        results.append({std::move(item.result), std::move(item.to), placed, done ? std::move(item.left) : std::nullopt});
    }
    items.clear();
    disks.clear();
    folders.clear();
    lastFolder = lastDisk = 0;
    lastSource.reset();
    lastSourcePath.clear();
    sourcesHeld = 0;
    bytes.store(0);
    startedAt = -1;
    return results;
}

FileResult copyWithoutReplacing(const QByteArray& from, const QByteArray& to, CopyProgress* progress) {
    CopyBatch batch(progress);
    batch.add(from, to, false);
    return batch.end().constFirst().result;
}

FileResult moveWithoutReplacing(const QByteArray& from, const QByteArray& to, CopyProgress* progress,
                                const std::optional<ItemIdentity>& chosen) {
    CopyBatch batch(progress);
    batch.add(from, to, true, chosen);
    return batch.end().constFirst().result;
}

FileResult moveBackIntoFolderItLeft(const QByteArray& from, const ItemIdentity& moved, const FolderLeft& left,
                                    const QByteArray& name, CopyProgress* progress) {
    int error = 0;
    Descriptor folder(openFolderLeft(left, error));
    if (!folder) {
        if (error == ESTALE)
            return Error::make(ErrorDomain::posix, ESTALE,
                               QStringLiteral("%1 now names another item than the folder \u201C%2\u201D was moved from, so it "
                                              "was left where it is.")
                                   .arg(displayText(left.path), displayText(name)));
        // The folder renamed away or removed: the item is where the move put it, and nothing
        // else is wrong with it.
        if (error == ENOENT)
            return Error::make(ErrorDomain::putBack, PutBackErrorCode::folderLeftGone,
                               QStringLiteral("The folder \u201C%1\u201D was moved from is no longer at %2, so it was left "
                                              "where it is.")
                                   .arg(displayText(name), displayText(left.path)));
        return systemError(error);
    }
    // The batch places into this very folder, whatever its path reaches meanwhile.
    auto destinations = std::make_shared<OpenFolders>();
    destinations->hold(left.path, folder.release());
    CopyBatch batch(progress, {}, std::move(destinations));
    batch.add(from, joinedPath(left.path, name), true, moved);
    return batch.end().constFirst().result;
}
