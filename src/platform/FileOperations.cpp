#include "platform/FileOperations.h"

#include <QFile>
#include <QList>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/CopyWorkItems.h"
#include "platform/Descriptor.h"
#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/LetterCase.h"
#include "platform/NativePath.h"
#include "platform/Volumes.h"
#include "platform/WorkRecord.h"

namespace {

struct Name {
    std::string text;
    unsigned char type;  // d_type; DT_UNKNOWN when the file system does not say
};

// The names in an open folder, "." and ".." left out. Read in full before anything in the
// folder changes, so removing or creating while walking never skips or repeats a name.
int readNames(int folder, std::vector<Name>& names) {
    const int copy = ::dup(folder);
    if (copy < 0) return errno;
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        const int error = errno;
        ::close(copy);
        return error;
    }
    // The copy shares its position with `folder`: a folder read before is read again from its start.
    ::rewinddir(stream);
    int error = 0;
    errno = 0;
    while (const dirent* item = ::readdir(stream)) {
        const char* raw = item->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
        names.push_back({raw, item->d_type});
        errno = 0;
    }
    error = errno;
    ::closedir(stream);
    return error;
}

// ---------------------------------------------------------------- injected failures

std::atomic<bool> failureArmed{false};
std::atomic<int> failureError{0};
std::atomic<qint64> failureBudget{0};

// Shortens the next write so that an armed failure strikes exactly at its byte; the error to
// fail with when no byte may be written any more, else 0.
int limitForInjectedFailure(size_t& chunk) {
    if (!failureArmed.load(std::memory_order_relaxed)) return 0;
    const qint64 budget = failureBudget.load();
    if (budget <= 0) return failureError.load();
    chunk = std::min<size_t>(chunk, size_t(budget));
    return 0;
}

void noteWritten(qint64 bytes, CopyProgress* progress) {
    if (failureArmed.load(std::memory_order_relaxed)) failureBudget.fetch_sub(bytes);
    if (progress) progress->done.fetch_add(bytes, std::memory_order_relaxed);
}

void noteItem(CopyProgress* progress) {
    if (progress) progress->done.fetch_add(1, std::memory_order_relaxed);
}

std::atomic<int> injectedSyncError{0};
std::atomic<void (*)()> beforeFlush{nullptr};
std::atomic<void (*)()> beforeRecord{nullptr};
std::atomic<qint64 (*)()> injectedClock{nullptr};
std::atomic<qint64> flushCount{0};

// Waits until everything written to the file system of `descriptor` since it was opened (or
// since its last flush) is on the disk; 0, or the error of the write-back.
int flushFileSystem(int descriptor) {
    flushCount.fetch_add(1, std::memory_order_relaxed);
    if (const auto hook = beforeFlush.load()) hook();
    if (const int injected = injectedSyncError.load()) return injected;
    return ::syncfs(descriptor) == 0 ? 0 : errno;
}

// ---------------------------------------------------------------- copying

// Which items a copy made, by device and inode, kept for a copy that may have to be taken back
// after it was placed: by then others may have put their own items inside it.
using MadeItems = std::vector<std::pair<quint64, quint64>>;

struct CopyContext {
    CopyProgress* progress = nullptr;
    // The bytes of the files copied, which decide when a batch is large enough to flush.
    qint64 written = 0;
    // Where below the copied item the copy failed ("sub/file"), empty when at the item itself.
    std::string failedAt;
    // The folders a walk must not enter: the private folder the copy is made in, and the copy's
    // own top folder. A folder copied into one of its own subfolders would otherwise meet its
    // growing copy while walking and never end.
    std::vector<std::pair<dev_t, ino_t>> notEntered;
    // The first item a copy makes is its work item.
    bool workItemMade = false;
    // The permissions the work item gets once it has its name, when it is a folder: moving a
    // folder to another folder needs the right to write to it, which a read-only one lacks.
    // Everything else gets its permissions at once, inside the private folder nobody else can
    // enter.
    std::optional<mode_t> folderMode;
    // Every item the copy made, when it is kept (see MadeItems).
    MadeItems* made = nullptr;
};

// Notes the item just made: `descriptor` is it opened, else -1 and it is `name` of `folder` (a
// folder of this copy, where nobody else can put another item in its place). Whether it is the
// work item, the copy's first.
bool noteMadeItem(CopyContext& context, int folder, const char* name, int descriptor) {
    if (context.made) {
        struct stat facts {};
        if (descriptor >= 0 ? ::fstat(descriptor, &facts) == 0 : ::fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) == 0)
            context.made->emplace_back(quint64(facts.st_dev), quint64(facts.st_ino));
    }
    if (context.workItemMade) return false;
    context.workItemMade = true;
    if (const auto hook = beforeRecord.load()) hook();
    return true;
}

bool fallsBackToReadWrite(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == ETXTBSY || error == EPERM;
}

// Copies the bytes of `in` to `out`: in the kernel where it can (copy_file_range shares the
// page cache and reflinks where the file system allows), else through one large buffer.
int copyContents(int in, int out, qint64 size, CopyProgress* progress) {
    constexpr size_t kernelChunk = size_t(64) << 20;  // few calls per file; progress still moves
    bool kernel = size > 0;
    qint64 copied = 0;
    while (kernel) {
        size_t chunk = kernelChunk;
        if (const int injected = limitForInjectedFailure(chunk)) return injected;
        const ssize_t done = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
        if (done < 0) {
            if (errno == EINTR) continue;
            if (copied == 0 && fallsBackToReadWrite(errno)) break;
            return errno;
        }
        // Some file systems (procfs, sysfs) report a size but give nothing through the kernel
        // copy: their bytes come through read.
        if (done == 0) {
            if (copied == 0) break;
            return 0;
        }
        copied += done;
        noteWritten(done, progress);
        // The size it had when the copy began: one call fewer per file than asking until EOF.
        if (copied >= size) return 0;
    }

    thread_local std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        size_t chunk = buffer.size();
        if (const int injected = limitForInjectedFailure(chunk)) return injected;
        ssize_t got = ::read(in, buffer.data(), chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return 0;
        const char* at = buffer.data();
        while (got > 0) {
            const ssize_t written = ::write(out, at, size_t(got));
            if (written < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            at += written;
            got -= written;
            noteWritten(written, progress);
        }
    }
}

// Permissions as the copy keeps them: without the owner's identity, set-user-ID and
// set-group-ID on a file would lend the copier's rights to whoever runs it.
mode_t keptMode(const struct stat& facts) {
    return S_ISDIR(facts.st_mode) ? (facts.st_mode & 03777) : (facts.st_mode & 01777);
}

int copyItemAt(int sourceFolder, const char* sourceName, const struct stat& facts, int targetFolder,
               const char* targetName, CopyContext& context, bool& created);

// Every copy is made inside a private folder of this copy's own (see CopyBatch::WorkFolder), so
// nobody else can reach an item from its making to its placing: each is made, written and given
// its permissions relative to a descriptor of a folder this copy made.
int copyFile(int sourceFolder, const char* sourceName, const struct stat& facts, int targetFolder,
             const char* targetName, CopyContext& context, bool& created) {
    // Non-blocking, so an item swapped for a FIFO since it was examined cannot hang the copy.
    Descriptor in(::openat(sourceFolder, sourceName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in) return errno;
    struct stat opened {};
    if (::fstat(in.get(), &opened) != 0) return errno;
    if (!S_ISREG(opened.st_mode) || opened.st_ino != facts.st_ino || opened.st_dev != facts.st_dev) return EAGAIN;
    Descriptor out(::openat(targetFolder, targetName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return errno;
    created = true;
    noteMadeItem(context, targetFolder, targetName, out.get());
    if (const int error = copyContents(in.get(), out.get(), opened.st_size, context.progress)) return error;
    if (opened.st_size == 0) noteItem(context.progress);
    // The write-back starts now, without waiting for it: by the time the batch flushes, most of
    // it is done. Its errors surface at that flush. Small files are left to the flush, which
    // writes them together: starting the write-back of a few kilobytes costs the copy about as
    // much as writing them.
    constexpr off_t startWriteBackFrom = off_t(64) << 10;
    if (opened.st_size >= startWriteBackFrom) (void)::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    context.written += opened.st_size;
    // Kept where the file system can; a volume that cannot store them still gets the bytes.
    (void)::fchmod(out.get(), keptMode(facts));
    const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    (void)::futimens(out.get(), times);
    // Network file systems report some write errors only when the file is closed.
    if (::close(out.release()) != 0) return errno;
    return 0;
}

int copyFolder(int sourceFolder, const char* sourceName, const struct stat& facts, int targetFolder,
               const char* targetName, CopyContext& context, bool& created) {
    Descriptor source(::openat(sourceFolder, sourceName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source) return errno;
    // Made in a folder of this copy that nobody else can enter, so the folder opened by its name
    // is the one just made.
    if (::mkdirat(targetFolder, targetName, 0700) != 0) return errno;
    created = true;
    noteItem(context.progress);
    Descriptor target(::openat(targetFolder, targetName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target) return errno;
    const bool workItem = noteMadeItem(context, targetFolder, targetName, target.get());
    if (workItem) {
        struct stat made {};
        if (::fstat(target.get(), &made) != 0) return errno;
        context.notEntered.emplace_back(made.st_dev, made.st_ino);
    }
    std::vector<Name> names;
    if (const int error = readNames(source.get(), names)) return error;
    for (const Name& name : names) {
        struct stat child {};
        if (::fstatat(source.get(), name.text.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            context.failedAt = name.text;
            return error;
        }
        const auto skipped = [&](const std::pair<dev_t, ino_t>& folder) {
            return child.st_dev == folder.first && child.st_ino == folder.second;
        };
        if (S_ISDIR(child.st_mode) && std::any_of(context.notEntered.begin(), context.notEntered.end(), skipped)) continue;
        bool childCreated = false;
        if (const int error =
                copyItemAt(source.get(), name.text.c_str(), child, target.get(), name.text.c_str(), context, childCreated)) {
            context.failedAt = context.failedAt.empty() ? name.text : name.text + '/' + context.failedAt;
            return error;
        }
    }
    if (workItem) context.folderMode = keptMode(facts);
    else (void)::fchmod(target.get(), keptMode(facts));
    const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    (void)::futimens(target.get(), times);
    return 0;
}

int copyLink(int sourceFolder, const char* sourceName, const struct stat& facts, int targetFolder,
             const char* targetName, CopyContext& context, bool& created) {
    std::vector<char> target(size_t(std::max<off_t>(facts.st_size, 255)) + 1);
    for (;;) {
        const ssize_t length = ::readlinkat(sourceFolder, sourceName, target.data(), target.size());
        if (length < 0) return errno;
        if (size_t(length) < target.size()) {
            target[size_t(length)] = '\0';
            break;
        }
        target.resize(target.size() * 2);  // the link changed since it was examined
    }
    if (::symlinkat(target.data(), targetFolder, targetName) != 0) return errno;
    created = true;
    noteMadeItem(context, targetFolder, targetName, -1);
    noteItem(context.progress);
    const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    (void)::utimensat(targetFolder, targetName, times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

// FIFOs, sockets and device nodes are made anew: opening one to read it could block forever
// or read a device.
int copySpecial(const struct stat& facts, int targetFolder, const char* targetName, CopyContext& context,
                bool& created) {
    if (::mknodat(targetFolder, targetName, (facts.st_mode & S_IFMT) | 0600, facts.st_rdev) != 0) return errno;
    created = true;
    noteMadeItem(context, targetFolder, targetName, -1);
    noteItem(context.progress);
    (void)::fchmodat(targetFolder, targetName, keptMode(facts), 0);
    const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    (void)::utimensat(targetFolder, targetName, times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

int copyItemAt(int sourceFolder, const char* sourceName, const struct stat& facts, int targetFolder,
               const char* targetName, CopyContext& context, bool& created) {
    switch (facts.st_mode & S_IFMT) {
    case S_IFREG:
        return copyFile(sourceFolder, sourceName, facts, targetFolder, targetName, context, created);
    case S_IFDIR:
        return copyFolder(sourceFolder, sourceName, facts, targetFolder, targetName, context, created);
    case S_IFLNK:
        return copyLink(sourceFolder, sourceName, facts, targetFolder, targetName, context, created);
    default:
        return copySpecial(facts, targetFolder, targetName, context, created);
    }
}

// ---------------------------------------------------------------- renaming without replacing

// For tests: from now on, renames behave as on a file system that refuses RENAME_NOREPLACE.
std::atomic<bool> noReplaceRefused{false};

// What renameat2 answers on a file system that cannot refuse to replace (some FUSE file systems).
bool lacksNoReplace(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Where the file system cannot refuse to replace, a plain rename(2) would silently put the item
// over a file, or over an empty folder, that another paste placed under that name. So the name is
// first taken by a call that fails when it is taken: a file gets a second name (link(2)) and loses
// the first; anything else (and a file where links are refused) first makes an empty placeholder
// of its own kind under the name (recorded, see CopyWorkItems::Placeholder), which only then is
// renamed over. A placeholder replaced by another's item meanwhile makes the rename fail
// (ENOTEMPTY, EEXIST, ENOTDIR, EISDIR), and the name counts as taken. Answers 0 or the error,
// EEXIST whenever the name is taken.
int renameWithoutTheFlag(int from, const QByteArray& fromName, int to, const QByteArray& toName) {
    struct stat facts {};
    if (::fstatat(from, fromName.constData(), &facts, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    const bool folder = S_ISDIR(facts.st_mode);
    if (!folder && !CopyWorkItems::linksRefused()) {
        if (::linkat(from, fromName.constData(), to, toName.constData(), 0) == 0) {
            if (::unlinkat(from, fromName.constData(), 0) == 0) return 0;
            const int error = errno;
            (void)::unlinkat(to, toName.constData(), 0);
            return error;
        }
        if (errno == EEXIST || errno == EXDEV || errno == ENOENT) return errno;
    }
    CopyWorkItems::Placeholder placeholder;
    if (const int error = placeholder.make(to, toName, folder)) return error;
    if (::renameat(from, fromName.constData(), to, toName.constData()) == 0) {
        placeholder.replaced();
        return 0;
    }
    int error = errno;
    // Some volumes (FAT through FUSE) replace no folder at all, not even the empty one made here:
    // there a plain rename cannot replace another's folder either, so it takes the name once the
    // placeholder has gone.
    if (folder && error == EPERM) {
        placeholder.takeBack();
        if (::renameat(from, fromName.constData(), to, toName.constData()) == 0) return 0;
        error = errno;
        return error == ENOTEMPTY || error == EEXIST || error == ENOTDIR ? EEXIST : error;
    }
    if (error == ENOTEMPTY || error == EEXIST || error == ENOTDIR || error == EISDIR) {
        placeholder.replaced();
        return EEXIST;
    }
    placeholder.takeBack();
    return error;
}

// Renames `fromName` of the open folder `from` to `toName` of the open folder `to`, never
// replacing anything: 0, or the error (EEXIST when the name is taken).
int renameAtWithoutReplacing(int from, const QByteArray& fromName, int to, const QByteArray& toName) {
    if (!noReplaceRefused.load(std::memory_order_relaxed)) {
        if (::renameat2(from, fromName.constData(), to, toName.constData(), RENAME_NOREPLACE) == 0) return 0;
        if (!lacksNoReplace(errno)) return errno;
    }
    return renameWithoutTheFlag(from, fromName, to, toName);
}

// ---------------------------------------------------------------- removing

// What a removal walks through and what it must not touch.
struct Removal {
    // The file system and mount of the item removed; a folder of another is left in place.
    dev_t device = 0;
    std::optional<quint64> mount;  // the mount id, where the kernel reports it
    // The cleanup of a copy this code made: its folders may already carry the source's
    // read-only permissions, and get write permission back so they can be emptied. Only what
    // this user owns is removed or made writable: what another user put inside stays, with the
    // folders holding it.
    bool ownCopy = false;
    // A copy taken back after it was placed, where others may have put their own items inside:
    // only the items it made go, and only the folders it made are made writable.
    const MadeItems* madeOnly = nullptr;
    // The first item left because something is mounted on it, and the first left because it is
    // another user's or no item this copy made.
    std::optional<Error> mounted;
    std::optional<Error> others;
    int kept = 0;  // items left in place
};

int examine(int parent, const char* name, int flags, struct statx& facts) {
    return ::statx(parent, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                   STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_MNT_ID, &facts) == 0
               ? 0
               : errno;
}

dev_t deviceOf(const struct statx& facts) { return ::makedev(facts.stx_dev_major, facts.stx_dev_minor); }

// Whether the item examined is the root of a mount, as the mount tells: a bind mount of the same
// file system (a folder or a single file) keeps the device number.
bool startsAMount(const struct statx& facts, const Removal& removal) {
    if (facts.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (facts.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return (facts.stx_mask & STATX_MNT_ID) && removal.mount && facts.stx_mnt_id != *removal.mount;
}

// Whether the folder examined belongs to another file system or is the root of a mount.
bool isMountRoot(const struct statx& facts, const Removal& removal) {
    return deviceOf(facts) != removal.device || startsAMount(facts, removal);
}

using ExpectedItem = std::optional<std::pair<quint64, quint64>>;  // device and inode

// Removes `name` of the open folder `parent`; `shown` is its path from the item the removal
// began with, to name an item left in place. With `expected`, only the item of that device and
// inode goes. What is mounted inside (a folder or a single file) is never entered or removed: the
// rest goes, the mounted item and the folders holding it stay, and `removal` keeps the error that
// names it.
FileResult removeAt(int parent, const char* name, const QByteArray& shown, Removal& removal,
                    const ExpectedItem& expected = std::nullopt) {
    struct statx facts {};
    if (const int error = examine(parent, name, 0, facts)) return systemError(error);
    if (expected && (quint64(deviceOf(facts)) != expected->first || facts.stx_ino != expected->second))
        return systemError(ESTALE);
    // Leaves the item in place; the first one left for each reason is named in the error.
    const auto keep = [&](std::optional<Error>& first, int code, const QString& message) -> FileResult {
        if (!first) first = Error::make(ErrorDomain::posix, code, message.arg(displayText(shown)));
        ++removal.kept;
        return std::nullopt;
    };
    const auto keepMounted = [&] {
        return keep(removal.mounted, EBUSY, QStringLiteral("\u201C%1\u201D was left in place because something is mounted on it."));
    };
    if (removal.ownCopy && facts.stx_uid != ::geteuid())
        return keep(removal.others, EPERM, QStringLiteral("\u201C%1\u201D was left in place because it belongs to another user."));
    if (removal.madeOnly && !std::binary_search(removal.madeOnly->begin(), removal.madeOnly->end(),
                                                std::make_pair(quint64(deviceOf(facts)), quint64(facts.stx_ino))))
        return keep(removal.others, EPERM, QStringLiteral("\u201C%1\u201D was left in place because the copy did not make it."));
    if (!S_ISDIR(facts.stx_mode)) {
        if (::unlinkat(parent, name, 0) == 0) return std::nullopt;
        // Only the refusal tells a file mounted on: the device number of a file may differ from
        // its folder's without any mount (an overlay's lower layers).
        if (errno == EBUSY && startsAMount(facts, removal)) return keepMounted();
        return systemError(errno);
    }
    if (isMountRoot(facts, removal)) return keepMounted();
    Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return systemError(errno);
    // The folder opened must be the one examined: a mount or another folder put in its place
    // meanwhile is not entered.
    struct statx opened {};
    if (const int error = examine(folder.get(), "", AT_EMPTY_PATH, opened)) return systemError(error);
    if (opened.stx_ino != facts.stx_ino || deviceOf(opened) != deviceOf(facts) ||
        ((opened.stx_mask & facts.stx_mask & STATX_MNT_ID) && opened.stx_mnt_id != facts.stx_mnt_id))
        return systemError(EAGAIN);
    if (removal.ownCopy) (void)::fchmod(folder.get(), (facts.stx_mode & 07777) | S_IRWXU);
    std::vector<Name> names;
    if (const int error = readNames(folder.get(), names)) return systemError(error);
    const int keptBefore = removal.kept;
    for (const Name& child : names) {
        // A file goes at once; one that refuses because something is mounted on it is examined,
        // as is every item of a copy's cleanup, whose owner counts.
        if (!removal.ownCopy && child.type != DT_DIR && child.type != DT_UNKNOWN) {
            if (::unlinkat(folder.get(), child.text.c_str(), 0) == 0) continue;
            if (errno != EISDIR && errno != EBUSY) return systemError(errno);
        }
        const QByteArray childShown = shown + '/' + QByteArray::fromStdString(child.text);
        if (FileResult failed = removeAt(folder.get(), child.text.c_str(), childShown, removal)) return failed;
    }
    // It still holds what was left in place.
    if (removal.kept != keptBefore) return std::nullopt;
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return systemError(errno);
    return std::nullopt;
}

// Removes `name` of the open folder `folder` and everything inside it, without the
// protected-location check. With `expected`, only the item of that device and inode goes; with
// `madeOnly`, only the items listed there (sorted) go.
FileResult removeTreeAt(int folder, const QByteArray& name, bool ownCopy = false, const ExpectedItem& expected = std::nullopt,
                        const MadeItems* madeOnly = nullptr) {
    struct statx facts {}, holder {};
    if (const int error = examine(folder, name.constData(), 0, facts)) return systemError(error);
    Removal removal;
    removal.device = deviceOf(facts);
    // The mount of the folder that holds the item: an item that is itself a mount root is left.
    if (examine(folder, "", AT_EMPTY_PATH, holder) == 0 && (holder.stx_mask & STATX_MNT_ID))
        removal.mount = holder.stx_mnt_id;
    removal.ownCopy = ownCopy;
    removal.madeOnly = madeOnly;
    if (FileResult failed = removeAt(folder, name.constData(), name, removal, expected)) return failed;
    return removal.mounted ? removal.mounted : removal.others;
}

FileResult removeTree(const QByteArray& path, bool ownCopy = false, const ExpectedItem& expected = std::nullopt) {
    const QByteArray name = lastComponent(path);
    if (name.isEmpty()) return systemError(EBUSY);
    // A path handle: removing needs no right to list the folder that holds the item.
    Descriptor folder(::open(parentPath(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return systemError(errno);
    return removeTreeAt(folder.get(), name, ownCopy, expected);
}

// ---------------------------------------------------------------- checking a copy

// The copy matches when every item is there with the same kind, every file with the same
// size and every link with the same target.
bool sameTree(int sourceFolder, const char* sourceName, int targetFolder, const char* targetName) {
    struct stat source {}, target {};
    if (::fstatat(sourceFolder, sourceName, &source, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (::fstatat(targetFolder, targetName, &target, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if ((source.st_mode & S_IFMT) != (target.st_mode & S_IFMT)) return false;
    if (S_ISREG(source.st_mode)) return source.st_size == target.st_size;
    if (S_ISLNK(source.st_mode)) {
        std::vector<char> a(PATH_MAX + 1), b(PATH_MAX + 1);
        const ssize_t la = ::readlinkat(sourceFolder, sourceName, a.data(), a.size());
        const ssize_t lb = ::readlinkat(targetFolder, targetName, b.data(), b.size());
        return la >= 0 && la == lb && std::memcmp(a.data(), b.data(), size_t(la)) == 0;
    }
    if (!S_ISDIR(source.st_mode)) return true;
    Descriptor from(::openat(sourceFolder, sourceName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Descriptor to(::openat(targetFolder, targetName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from || !to) return false;
    std::vector<Name> sourceNames, targetNames;
    if (readNames(from.get(), sourceNames) != 0 || readNames(to.get(), targetNames) != 0) return false;
    if (sourceNames.size() != targetNames.size()) return false;
    for (const Name& name : sourceNames)
        if (!sameTree(from.get(), name.text.c_str(), to.get(), name.text.c_str())) return false;
    return true;
}

// The error of a copy that failed at `failedAt` below the copied item: the system's sentence,
// naming the item that failed when it lies inside a folder, so the user can find it.
Error copyError(const QByteArray& from, const std::string& failedAt, int code) {
    if (failedAt.empty()) return systemError(code);
    const QByteArray item = lastComponent(from) + '/' + QByteArray::fromStdString(failedAt);
    return Error::make(ErrorDomain::posix, code,
                       QStringLiteral("\u201C%1\u201D couldn\u2019t be copied: %2.")
                           .arg(displayText(item), QString::fromLocal8Bit(std::strerror(code))));
}

// Mount points as the kernel lists them, with the octal escapes of spaces and the like undone.
QList<QByteArray> mountPoints() {
    QList<QByteArray> points;
    if (const std::optional<QByteArray> table = Volumes::readMountTable())
        for (const Volumes::Mount& mount : Volumes::parseMountInfo(*table)) points.append(mount.mountPoint);
    return points;
}

// The mount point of the file system that holds `folder`, which names it in errors.
QByteArray fileSystemOf(const QByteArray& folder) {
    const QByteArray real = resolvedNativePath(folder).value_or(folder);
    QByteArray best = QByteArrayLiteral("/");
    for (const QByteArray& point : mountPoints()) {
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

QByteArray homeFolder() {
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? QFile::encodeName(fm.homePath()) : home;
}

}  // namespace

bool itemExists(const QByteArray& path) {
    struct stat facts {};
    return ::lstat(path.constData(), &facts) == 0;
}

bool sameItem(const QByteArray& first, const QByteArray& second) {
    struct stat a {}, b {};
    if (::lstat(first.constData(), &a) != 0 || ::lstat(second.constData(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<ItemIdentity> identityOf(const QByteArray& path) {
    struct stat facts {};
    if (::lstat(path.constData(), &facts) != 0) return std::nullopt;
    return ItemIdentity{quint64(facts.st_dev), quint64(facts.st_ino), qint64(facts.st_mtim.tv_sec),
                        qint64(facts.st_mtim.tv_nsec)};
}

FileResult createFolderExclusively(const QByteArray& path) {
    if (::mkdir(path.constData(), 0777) != 0) return systemError(errno);
    return std::nullopt;
}

FileResult createFolders(const QByteArray& path, unsigned mode) {
    QByteArray built;
    for (const QByteArray& part : standardizedNativePath(path).split('/')) {
        if (part.isEmpty()) continue;
        built += '/' + part;
        if (::mkdir(built.constData(), mode_t(mode)) == 0 || errno == EEXIST) continue;
        return systemError(errno);
    }
    struct stat facts {};
    if (::stat(built.constData(), &facts) != 0) return systemError(errno);
    if (!S_ISDIR(facts.st_mode)) return systemError(ENOTDIR);
    return std::nullopt;
}

FileResult createSymbolicLink(const QByteArray& target, const QByteArray& path) {
    if (::symlink(target.constData(), path.constData()) != 0) return systemError(errno);
    return std::nullopt;
}

FileResult createFileExclusively(const QByteArray& path, const QByteArray& contents) {
    return createFileExclusively(AT_FDCWD, path, contents);
}

FileResult createFileExclusively(int folder, const QByteArray& name, const QByteArray& contents) {
    Descriptor out(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out) return systemError(errno);
    const char* at = contents.constData();
    qsizetype left = contents.size();
    int error = 0;
    while (left > 0 && !error) {
        size_t chunk = size_t(left);
        if ((error = limitForInjectedFailure(chunk))) break;
        const ssize_t written = ::write(out.get(), at, chunk);
        if (written < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        noteWritten(written, nullptr);
        at += written;
        left -= written;
    }
    if (!error && ::close(out.release()) != 0) error = errno;
    if (error) {
        ::unlinkat(folder, name.constData(), 0);
        return systemError(error);
    }
    return std::nullopt;
}

FileResult renameWithoutReplacing(int fromFolder, const QByteArray& fromName, int toFolder, const QByteArray& toName) {
    if (const int error = renameAtWithoutReplacing(fromFolder, fromName, toFolder, toName)) return systemError(error);
    return std::nullopt;
}

FileResult renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (!noReplaceRefused.load(std::memory_order_relaxed) &&
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    // The new name reaches the item itself: a change of letter case on a volume that ignores
    // case (where the folder's listing, not the identity, may be what tells). Through a free
    // temporary name it takes two renames that each refuse to replace; for a second hard link
    // of the item the second step fails and the first is taken back.
    if (errno == EEXIST && (sameItem(from, to) || isOtherSpellingOf(to, from))) {
        const QByteArray temporary = parentPath(from) + "/Tarnwell-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        if (const int error = renameAtWithoutReplacing(AT_FDCWD, from, AT_FDCWD, temporary)) return systemError(error);
        const int error = renameAtWithoutReplacing(AT_FDCWD, temporary, AT_FDCWD, to);
        if (!error) return std::nullopt;
        (void)renameAtWithoutReplacing(AT_FDCWD, temporary, AT_FDCWD, from);
        return systemError(error);
    }
    if (!noReplaceRefused.load(std::memory_order_relaxed) && !lacksNoReplace(errno)) return systemError(errno);
    const Descriptor fromFolder(::open(parentPath(from).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const Descriptor toFolder(::open(parentPath(to).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fromFolder || !toFolder) return systemError(errno);
    if (const int error = renameWithoutTheFlag(fromFolder.get(), lastComponent(from), toFolder.get(), lastComponent(to)))
        return systemError(error);
    return std::nullopt;
}

FileResult copyWithoutReplacing(const QByteArray& from, const QByteArray& to, CopyProgress* progress) {
    CopyBatch batch(progress);
    batch.add(from, to, false);
    return batch.end().constFirst().result;
}

FileResult moveWithoutReplacing(const QByteArray& from, const QByteArray& to, CopyProgress* progress) {
    CopyBatch batch(progress);
    batch.add(from, to, true);
    return batch.end().constFirst().result;
}

// ---------------------------------------------------------------- batches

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

qint64 monotonicMilliseconds() {
    if (const auto clock = injectedClock.load()) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct CopyBatch::Item {
    QByteArray from;
    QByteArray to;
    bool moving = false;
    // The item's name in its work folder, where the copy waits for the flush; empty once it has
    // its outcome (a move's copy keeps it until its source is removed).
    QByteArray work;
    size_t folder = 0;  // its work folder
    size_t disk = 0;
    std::optional<mode_t> folderMode;       // the permissions a copied folder gets once placed
    MadeItems made;                         // a move's copy, item by item
    std::optional<ItemIdentity> placed;     // the item as it was placed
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
    std::pair<dev_t, ino_t> identity{};        // of the work folder, which a copy never enters
};

CopyBatch::CopyBatch(CopyProgress* progress, NextName nextName) : progress(progress), nextName(std::move(nextName)) {}

// Everything a batch that was never ended made is inside its work folders.
CopyBatch::~CopyBatch() {
    for (const std::unique_ptr<WorkFolder>& folder : folders) removeWorkFolder(*folder);
}

void CopyBatch::add(const QByteArray& from, const QByteArray& to, bool moving) { add({{from, to}}, moving); }

void CopyBatch::add(const QList<std::pair<QByteArray, QByteArray>>& sourcesAndNames, bool moving) {
    const size_t first = items.size();
    items.resize(first + size_t(sourcesAndNames.size()));
    std::vector<size_t> copies;
    copies.reserve(size_t(sourcesAndNames.size()));
    for (qsizetype k = 0; k < sourcesAndNames.size(); ++k) {
        Item& item = items[first + size_t(k)];
        item.from = sourcesAndNames[k].first;
        item.to = sourcesAndNames[k].second;
        item.moving = moving;
        if (moving) {
            item.result = protectedLocationError(item.from);
            if (!item.result) item.result = placeUnderFreeName(item);
            // Another file system: the source goes only once a complete, checked copy is on the disk.
            if (!item.result || item.result->code != EXDEV) continue;
        }
        item.result = findDisk(item);
        if (!item.result) copies.push_back(first + size_t(k));
    }
    if (copies.empty()) return;
    if (startedAt < 0) startedAt = monotonicMilliseconds();
    Item* const staged = items.data();
    sideBySide(copies.size(), [&](size_t k) {
        Item& item = staged[copies[k]];
        item.result = stage(item, QByteArray::number(qulonglong(copies[k])));
    });
}

// The next name the item may take in place of its taken one; false when there is none.
bool CopyBatch::takeNextName(Item& item) {
    if (!nextName) return false;
    const QByteArray next = nextName(item.from, item.to);
    if (next.isEmpty() || next == item.to) return false;
    item.to = next;
    return true;
}

// Renames the item's source to its name, or to the next free one while another program takes
// each name first.
FileResult CopyBatch::placeUnderFreeName(Item& item) {
    for (int tried = 1;; ++tried) {
        FileResult result = renameWithoutReplacing(item.from, item.to);
        if (!result || result->code != EEXIST || tried == mostNamesTried || !takeNextName(item)) return result;
    }
}

// The destination folder's file system, opened for the flush the first time the batch meets it,
// and the batch's work folder in that folder. The items of a paste share their folder: both are
// looked up once a batch.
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
    folder.destination.reset(::open(folder.path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.destination) return systemError(errno);
    CopyWorkItems::MadeFolder made;
    if (FileResult failed = CopyWorkItems::makeFolderIn(folder.destination.get(), folder.path, made)) return failed;
    folder.name = made.name;
    folder.marker = made.marker;
    folder.folder.reset(made.descriptor);
    struct stat facts {};
    if (::fstat(folder.folder.get(), &facts) == 0) folder.identity = {facts.st_dev, facts.st_ino};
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
        if (name.text != marker && removeTreeAt(folder.folder.get(), QByteArray::fromStdString(name.text), true)) emptied = false;
    struct stat held {}, named {};
    if (!emptied || ::fstat(folder.folder.get(), &held) != 0 ||
        ::fstatat(folder.destination.get(), folder.name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return;
    (void)::unlinkat(folder.folder.get(), folder.marker.constData(), 0);
    if (::unlinkat(folder.destination.get(), folder.name.constData(), AT_REMOVEDIR) != 0) return;
    WorkRecord::noteFinished(joinedPath(folder.path, folder.name));
    folder.folder.reset();
}

// Copies an item into its work folder, where it waits for the flush. A move's copy is also
// checked against the original before it may take the name. Items of one batch are staged side
// by side: only the item itself is written here.
FileResult CopyBatch::stage(Item& item, const QByteArray& work) {
    struct stat facts {};
    if (::lstat(item.from.constData(), &facts) != 0) return systemError(errno);
    // A taken name is known before a byte is copied; one taken meanwhile is met at the rename.
    for (int tried = 1; itemExists(item.to); ++tried)
        if (tried == mostNamesTried || !takeNextName(item)) return systemError(EEXIST);
    const WorkFolder& folder = *folders[item.folder];

    CopyContext context;
    context.progress = progress;
    if (item.moving) context.made = &item.made;
    context.notEntered.push_back(folder.identity);
    bool created = false;
    const int error = copyItemAt(AT_FDCWD, item.from.constData(), facts, folder.folder.get(), work.constData(), context, created);
    bytes.fetch_add(context.written, std::memory_order_relaxed);
    FileResult failed;
    if (error) failed = copyError(item.from, context.failedAt, error);
    else if (item.moving && !sameTree(AT_FDCWD, item.from.constData(), folder.folder.get(), work.constData()))
        failed = Error::make(ErrorDomain::posix, EIO, QStringLiteral("The copy did not match the original, so nothing was moved."));
    // Only what this copy made goes: `created` stays false when the work name was taken. What
    // could not be removed stays in the work folder, for a later sweep.
    if (failed) {
        if (created) (void)removeTreeAt(folder.folder.get(), work, true);
        return failed;
    }
    std::sort(item.made.begin(), item.made.end());
    item.work = work;
    item.folderMode = context.folderMode;
    return std::nullopt;
}

// Renames the item from its work folder to its name in the destination folder, or the next free
// one while another program takes each name first. A copied folder gets its permissions only
// once placed, through a descriptor of the very folder (never by its name, which another member
// could give to one of theirs meanwhile), so a kill in between leaves it private.
FileResult CopyBatch::place(Item& item) {
    const WorkFolder& folder = *folders[item.folder];
    struct stat facts {};
    if (::fstatat(folder.folder.get(), item.work.constData(), &facts, AT_SYMLINK_NOFOLLOW) != 0) return systemError(errno);
    const Descriptor made(::openat(folder.folder.get(), item.work.constData(),
                                   S_ISDIR(facts.st_mode) ? O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!made) return systemError(errno);
    for (int tried = 1;; ++tried) {
        // The next free name is in the same folder; another folder's would be no work folder's.
        if (standardizedNativePath(parentPath(item.to)) != standardizedNativePath(folder.path)) return systemError(EEXIST);
        const int error = renameAtWithoutReplacing(folder.folder.get(), item.work, folder.destination.get(), lastComponent(item.to));
        if (!error) break;
        if (error != EEXIST || tried == mostNamesTried || !takeNextName(item)) return systemError(error);
    }
    if (item.folderMode) (void)::fchmod(made.get(), *item.folderMode);
    if (::fstat(made.get(), &facts) == 0)
        item.placed = ItemIdentity{quint64(facts.st_dev), quint64(facts.st_ino), qint64(facts.st_mtim.tv_sec),
                                   qint64(facts.st_mtim.tv_nsec)};
    return std::nullopt;
}

// Takes back a move's copy that has its name but could not be flushed there: in the destination
// folder another member may have put anything under that name by now, and anything inside the
// copy once it got its permissions. So the item under the name is entered only when it is the
// copy placed, and inside it only what the copy made goes; the rest stays, with the folders that
// hold it. By its name, only that one entry goes, once empty.
void CopyBatch::takeBack(Item& item) {
    if (!item.placed) return;
    const WorkFolder& folder = *folders[item.folder];
    (void)removeTreeAt(folder.destination.get(), lastComponent(item.to), true,
                       std::make_pair(item.placed->device, item.placed->inode), &item.made);
}

bool CopyBatch::due(int before) const {
    constexpr qint64 firstItems = 128;
    constexpr qint64 firstBytes = qint64(8) << 20;
    constexpr qint64 mostBytes = qint64(1) << 30;
    constexpr qint64 mostMilliseconds = 2000;
    const int doublings = std::clamp(before, 0, 30);
    return qint64(items.size()) >= (firstItems << doublings) ||
           bytes.load(std::memory_order_relaxed) >= std::min(firstBytes << doublings, mostBytes) ||
           (startedAt >= 0 && monotonicMilliseconds() - startedAt >= mostMilliseconds);
}

QList<CopyBatch::Outcome> CopyBatch::end() {
    for (Disk& disk : disks) disk.error = flushFileSystem(disk.descriptor->get());

    // Placed side by side, as they were copied; each item's own fields only. What is not placed
    // stays in its work folder, which goes as a whole below.
    sideBySide(items.size(), [&](size_t k) {
        Item& item = items[k];
        if (item.work.isEmpty()) return;
        if (const int error = disks[item.disk].error) item.result = flushError(disks[item.disk].folder, error);
        else item.result = place(item);
        if (item.result || !item.moving) item.work.clear();
    });
    for (const std::unique_ptr<WorkFolder>& folder : folders) removeWorkFolder(*folder);

    bool movesNamed = false;
    for (const Item& item : items) movesNamed = movesNamed || !item.work.isEmpty();
    if (movesNamed) {
        // The new names too: a crash after a source is removed must not lose both. Where that
        // flush fails, the copies go and the originals stay.
        for (Disk& disk : disks)
            if (!disk.error) disk.error = flushFileSystem(disk.descriptor->get());
        for (Item& item : items) {
            if (item.work.isEmpty()) continue;
            item.work.clear();
            if (const int error = disks[item.disk].error) {
                takeBack(item);
                item.placed.reset();
                item.result = flushError(disks[item.disk].folder, error);
            } else if (FileResult failed = removeTree(item.from)) {
                item.result = Error::make(
                    ErrorDomain::posix, failed->code,
                    QStringLiteral("The item was copied to its new place, but the original could not be removed: ") +
                        failed->message);
            }
        }
    }

    QList<Outcome> results;
    results.reserve(qsizetype(items.size()));
    for (Item& item : items) {
        const std::optional<ItemIdentity> placed = item.result ? std::nullopt : item.placed;
        results.append({std::move(item.result), std::move(item.to), placed});
    }
    items.clear();
    disks.clear();
    folders.clear();
    lastFolder = lastDisk = 0;
    bytes.store(0);
    startedAt = -1;
    return results;
}

FileResult removeItem(const QByteArray& path) {
    if (FileResult refused = protectedLocationError(path)) return refused;
    return removeTree(path);
}

FileResult removeUnfinishedCopy(const QByteArray& path, quint64 device, quint64 inode) {
    return removeTree(path, true, std::make_pair(device, inode));
}

FileResult protectedLocationError(const QByteArray& path) {
    const QByteArray standard = standardizedNativePath(path);
    // A link is moved or removed as itself: only the folder holding it is resolved.
    QByteArray real = QByteArrayLiteral("/");
    if (standard != "/") {
        const QByteArray parent = parentPath(standard);
        real = resolvedNativePath(parent).value_or(parent);
        if (!real.endsWith('/')) real += '/';
        real += lastComponent(standard);
    }
    const auto refusal = [](const QString& message) { return Error::make(ErrorDomain::posix, EPERM, message); };
    if (real == "/") return refusal(QStringLiteral("The root folder cannot be moved or deleted."));
    const QByteArray home = locationIdentity(homeFolder());
    if (real == home) return refusal(QStringLiteral("Your home folder cannot be moved or deleted."));
    struct stat facts {};
    if (::lstat(real.constData(), &facts) == 0 && S_ISDIR(facts.st_mode) && isMountPoint(real))
        return refusal(QStringLiteral("\u201C%1\u201D is where a volume is mounted; it cannot be moved or deleted.")
                           .arg(displayText(lastComponent(real))));
    return std::nullopt;
}

bool isMountPoint(const QByteArray& path) {
    const std::optional<QByteArray> real = resolvedNativePath(path);
    if (!real) return false;
    if (*real == "/") return true;
    struct stat self {}, parent {};
    if (::stat(real->constData(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    if (::stat(parentPath(*real).constData(), &parent) != 0) return false;
    if (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino) return true;
    // A bind mount of a folder of the same file system keeps the device: only the table knows.
    return mountPoints().contains(*real);
}

QByteArray parentPath(const QByteArray& path) {
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
    qsizetype slash = trimmed.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    while (slash > 0 && trimmed[slash - 1] == '/') --slash;
    if (slash == 0) return QByteArrayLiteral("/");
    return trimmed.left(slash);
}

QByteArray lastComponent(const QByteArray& path) {
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
    if (trimmed == "/") return {};
    const qsizetype slash = trimmed.lastIndexOf('/');
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

std::optional<QByteArray> resolvedNativePath(const QByteArray& path) {
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved) return std::nullopt;
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

void injectWriteFailure(int error, qint64 afterBytes) {
    failureError.store(error);
    failureBudget.store(afterBytes);
    failureArmed.store(true);
}

void clearInjectedWriteFailure() { failureArmed.store(false); }

void injectSyncFailure(int error) { injectedSyncError.store(error); }

void injectBeforeFlush(void (*hook)()) { beforeFlush.store(hook); }

void injectBeforeRecord(void (*hook)()) { beforeRecord.store(hook); }

void injectNoReplaceRefused(bool refused) { noReplaceRefused.store(refused); }

void injectClock(qint64 (*milliseconds)()) { injectedClock.store(milliseconds); }

qint64 flushesMade() { return flushCount.load(std::memory_order_relaxed); }
