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

struct CopyContext {
    CopyProgress* progress = nullptr;
    // The bytes of the files copied, which decide when a batch is large enough to flush.
    qint64 written = 0;
    // Where below the copied item the copy failed ("sub/file"), empty when at the item itself.
    std::string failedAt;
    // The folder the copy makes at its destination. A folder copied into one of its own
    // subfolders would otherwise meet its growing copy while walking and never end.
    bool haveRoot = false;
    dev_t rootDevice = 0;
    ino_t rootInode = 0;
    // The first item a copy makes is its work item; it is recorded the moment it exists.
    bool workItemRecorded = false;
    std::optional<WorkRecord::Item> workItem;  // as it was made
    // The work item stays private (a folder 0700, anything else 0600) until it takes its name:
    // in a folder others may write to, nobody else may put anything into it or read it
    // meanwhile. These are the permissions it gets then.
    std::optional<mode_t> finalMode;
};

// `descriptor` is the item made, opened, or -1 (then `targetName` is the work item's path).
// Whether the item made is the work item, the copy's first.
bool recordWorkItem(CopyContext& context, const char* targetName, int descriptor) {
    if (context.workItemRecorded) return false;
    context.workItemRecorded = true;
    if (const auto hook = beforeRecord.load()) hook();
    context.workItem = WorkRecord::noteMade(targetName, descriptor);
    return true;
}

// Makes the file `targetName` of `targetFolder`, empty and open for writing; fails when the name
// is taken. A copy's work item is recorded the moment it exists. Where the file system can, it
// is made without a name, recorded, and only then given its name: a program killed before its
// record is written leaves nothing behind, where a named file would stay, unrecorded, for good.
int createFile(int targetFolder, const char* targetName, CopyContext& context, bool& workItem, int& made) {
    if (!context.workItemRecorded && targetFolder == AT_FDCWD) {
        Descriptor unnamed(::open(parentPath(QByteArray(targetName)).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (unnamed) {
            workItem = recordWorkItem(context, targetName, unnamed.get());
            const std::string handle = "/proc/self/fd/" + std::to_string(unnamed.get());
            if (::linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, targetName, AT_SYMLINK_FOLLOW) == 0) {
                made = unnamed.release();
                return 0;
            }
            const int error = errno;
            // The name never held this file: nothing of it is left to sweep.
            if (workItem) WorkRecord::noteFinished(QByteArray(targetName));
            if (error == EEXIST) return error;
            // No /proc to name it through: made with its name as below.
            context.workItemRecorded = false;
            context.workItem.reset();
        }
    }
    Descriptor named(::openat(targetFolder, targetName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!named) return errno;
    workItem = recordWorkItem(context, targetName, named.get());
    made = named.release();
    return 0;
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

int copyFile(int sourceFolder, const char* sourceName, const struct stat& facts, int targetFolder,
             const char* targetName, CopyContext& context, bool& created) {
    // Non-blocking, so an item swapped for a FIFO since it was examined cannot hang the copy.
    Descriptor in(::openat(sourceFolder, sourceName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in) return errno;
    struct stat opened {};
    if (::fstat(in.get(), &opened) != 0) return errno;
    if (!S_ISREG(opened.st_mode) || opened.st_ino != facts.st_ino || opened.st_dev != facts.st_dev) return EAGAIN;
    bool workItem = false;
    int made = -1;
    if (const int error = createFile(targetFolder, targetName, context, workItem, made)) return error;
    Descriptor out(made);
    created = true;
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
    if (workItem) context.finalMode = keptMode(facts);
    else (void)::fchmod(out.get(), keptMode(facts));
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
    // Private while it fills; it gets the source's permissions once complete.
    if (::mkdirat(targetFolder, targetName, 0700) != 0) return errno;
    created = true;
    noteItem(context.progress);
    Descriptor target(::openat(targetFolder, targetName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target) return errno;
    const bool workItem = recordWorkItem(context, targetName, target.get());
    if (!context.haveRoot) {
        struct stat made {};
        if (::fstat(target.get(), &made) != 0) return errno;
        context.haveRoot = true;
        context.rootDevice = made.st_dev;
        context.rootInode = made.st_ino;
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
        if (S_ISDIR(child.st_mode) && child.st_dev == context.rootDevice && child.st_ino == context.rootInode) continue;
        bool childCreated = false;
        if (const int error =
                copyItemAt(source.get(), name.text.c_str(), child, target.get(), name.text.c_str(), context, childCreated)) {
            context.failedAt = context.failedAt.empty() ? name.text : name.text + '/' + context.failedAt;
            return error;
        }
    }
    if (workItem) context.finalMode = keptMode(facts);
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
    recordWorkItem(context, targetName, -1);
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
    const bool workItem = recordWorkItem(context, targetName, -1);
    noteItem(context.progress);
    if (workItem) context.finalMode = keptMode(facts);
    else (void)::fchmodat(targetFolder, targetName, keptMode(facts), 0);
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
    // The first item left because something is mounted on it, and the first left because it is
    // another user's.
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

// Removal without the protected-location check.
FileResult removeTree(const QByteArray& path, bool ownCopy = false, const ExpectedItem& expected = std::nullopt) {
    const QByteArray name = lastComponent(path);
    if (name.isEmpty()) return systemError(EBUSY);
    // A path handle: removing needs no right to list the folder that holds the item.
    Descriptor folder(::open(parentPath(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return systemError(errno);
    struct statx facts {}, holder {};
    if (const int error = examine(folder.get(), name.constData(), 0, facts)) return systemError(error);
    Removal removal;
    removal.device = deviceOf(facts);
    // The mount of the folder that holds the item: an item that is itself a mount root is left.
    if (examine(folder.get(), "", AT_EMPTY_PATH, holder) == 0 && (holder.stx_mask & STATX_MNT_ID))
        removal.mount = holder.stx_mnt_id;
    removal.ownCopy = ownCopy;
    if (FileResult failed = removeAt(folder.get(), name.constData(), name, removal, expected)) return failed;
    return removal.mounted ? removal.mounted : removal.others;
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
    Descriptor out(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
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
        ::unlink(path.constData());
        return systemError(error);
    }
    return std::nullopt;
}

FileResult renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return std::nullopt;
    // The new name reaches the item itself: a change of letter case on a volume that ignores
    // case. Through a free temporary name it takes two renames that each refuse to replace;
    // for a second hard link of the item the second step fails and the first is taken back.
    if (errno == EEXIST && sameItem(from, to)) {
        const QByteArray temporary = parentPath(from) + "/Tarnwell-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, temporary.constData(), RENAME_NOREPLACE) != 0)
            return systemError(errno);
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return std::nullopt;
        const int error = errno;
        (void)::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, from.constData(), RENAME_NOREPLACE);
        return systemError(error);
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return systemError(errno);
    // A file system without the no-replace flag. A file gets a second name and loses the first,
    // which refuses a taken name atomically; where links are refused too, test and rename,
    // accepting the short window in which another program could take the name.
    struct stat facts {};
    if (::lstat(from.constData(), &facts) != 0) return systemError(errno);
    if (!S_ISDIR(facts.st_mode)) {
        if (::link(from.constData(), to.constData()) == 0) {
            if (::unlink(from.constData()) == 0) return std::nullopt;
            const int error = errno;
            ::unlink(to.constData());
            return systemError(error);
        }
        if (errno == EEXIST || errno == EXDEV || errno == ENOENT) return systemError(errno);
    }
    if (itemExists(to)) return systemError(EEXIST);
    if (::rename(from.constData(), to.constData()) != 0) return systemError(errno);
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

// Gives a work item the permissions of its original just before it takes its name: until then it
// is private. Through a handle of the very item that was made: never through a link, nor to
// another item put under the work name meanwhile. A volume that cannot store them still gets the
// item.
void giveFinalMode(const QByteArray& work, const std::optional<WorkRecord::Item>& made, mode_t mode) {
    const Descriptor item(::open(work.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!item || ::fstat(item.get(), &facts) != 0 || S_ISLNK(facts.st_mode) || (facts.st_mode & 07777) == mode) return;
    if (made && (quint64(facts.st_dev) != made->device || quint64(facts.st_ino) != made->inode)) return;
    // A path handle refuses fchmod; its name under /proc reaches the item it holds.
    (void)::chmod(("/proc/self/fd/" + QByteArray::number(item.get())).constData(), mode);
}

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
    // The hidden name the copy waits under for the flush; empty once it has its outcome.
    QByteArray work;
    std::optional<WorkRecord::Item> made;  // the work item as it was made
    std::optional<mode_t> finalMode;       // the permissions it gets as it takes its name
    size_t disk = 0;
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

CopyBatch::CopyBatch(CopyProgress* progress, NextName nextName) : progress(progress), nextName(std::move(nextName)) {}

CopyBatch::~CopyBatch() {
    for (const Item& item : items)
        if (!item.work.isEmpty() && !removeTree(item.work, true)) WorkRecord::noteFinished(item.work);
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
            if (!item.result) item.result = placeUnderFreeName(item, item.from);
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
        item.result = stage(item);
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

// Renames `from` to the item's name, or to the next free one while another program takes each
// name first.
FileResult CopyBatch::placeUnderFreeName(Item& item, const QByteArray& from) {
    for (int tried = 1;; ++tried) {
        FileResult result = renameWithoutReplacing(from, item.to);
        if (!result || result->code != EEXIST || tried == mostNamesTried || !takeNextName(item)) return result;
    }
}

// Copies an item under a hidden work name beside its destination, where it waits for the flush.
// A move's copy is also checked against the original before it may take the name.
// The destination folder's file system, opened for the flush the first time the batch meets it.
// The items of a paste share their folder: its file system is looked up once a batch.
FileResult CopyBatch::findDisk(Item& item) {
    const QByteArray folderPath = parentPath(item.to);
    if (folderPath == lastFolder) {
        item.disk = lastDisk;
        return std::nullopt;
    }
    struct stat where {};
    if (::stat(folderPath.constData(), &where) != 0) return systemError(errno);
    size_t disk = 0;
    while (disk < disks.size() && disks[disk].device != where.st_dev) ++disk;
    if (disk == disks.size()) {
        auto folder = std::make_unique<Descriptor>(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!*folder || ::fstat(folder->get(), &where) != 0) return systemError(errno);
        disks.push_back({where.st_dev, folderPath, std::move(folder)});
        disk = disks.size() - 1;
    }
    lastFolder = folderPath;
    lastDisk = disk;
    item.disk = disk;
    return std::nullopt;
}

// Copies an item under a hidden work name beside its destination, where it waits for the flush.
// A move's copy is also checked against the original before it may take the name. Items of one
// batch are staged side by side: only the item itself is written here.
FileResult CopyBatch::stage(Item& item) {
    struct stat facts {};
    if (::lstat(item.from.constData(), &facts) != 0) return systemError(errno);
    // A taken name is known before a byte is copied; one taken meanwhile is met at the rename.
    for (int tried = 1; itemExists(item.to); ++tried)
        if (tried == mostNamesTried || !takeNextName(item)) return systemError(EEXIST);
    const QByteArray work = joinedPath(parentPath(item.to), CopyWorkItems::newName());

    CopyContext context;
    context.progress = progress;
    bool created = false;
    const int error = copyItemAt(AT_FDCWD, item.from.constData(), facts, AT_FDCWD, work.constData(), context, created);
    bytes.fetch_add(context.written, std::memory_order_relaxed);
    FileResult failed;
    if (error) failed = copyError(item.from, context.failedAt, error);
    else if (item.moving && !sameTree(AT_FDCWD, item.from.constData(), AT_FDCWD, work.constData()))
        failed = Error::make(ErrorDomain::posix, EIO, QStringLiteral("The copy did not match the original, so nothing was moved."));
    // Only what this copy made goes: `created` stays false when the work name was taken. What
    // could not be removed stays recorded, for a later sweep.
    if (failed) {
        if (created && !removeTree(work, true)) WorkRecord::noteFinished(work);
        return failed;
    }
    item.work = work;
    item.made = context.workItem;
    item.finalMode = context.finalMode;
    return std::nullopt;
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

    // Placed side by side, as they were copied; each item's own fields only.
    std::vector<char> released(items.size());
    sideBySide(items.size(), [&](size_t k) {
        Item& item = items[k];
        if (item.work.isEmpty()) return;
        const Disk& disk = disks[item.disk];
        if (disk.error) {
            item.result = flushError(disk.folder, disk.error);
        } else {
            if (item.finalMode) giveFinalMode(item.work, item.made, *item.finalMode);
            item.result = placeUnderFreeName(item, item.work);
        }
        // Once the item has its name or is gone, nothing at the work name may be swept as this
        // copy's; what could not be removed stays recorded, for a later sweep.
        released[k] = !item.result || !removeTree(item.work, true);
    });
    bool movesNamed = false;
    QList<QByteArray> finished;
    for (size_t k = 0; k < items.size(); ++k) {
        Item& item = items[k];
        if (item.work.isEmpty()) continue;
        if (released[k]) finished.append(item.work);
        if (!item.result) movesNamed = movesNamed || item.moving;
        if (item.result || !item.moving) item.work.clear();
    }
    WorkRecord::noteFinished(finished);

    if (movesNamed) {
        // The new names too: a crash after a source is removed must not lose both. Where that
        // flush fails, the copies go and the originals stay.
        for (Disk& disk : disks)
            if (!disk.error) disk.error = flushFileSystem(disk.descriptor->get());
        for (Item& item : items) {
            if (item.work.isEmpty()) continue;
            item.work.clear();
            if (const int error = disks[item.disk].error) {
                (void)removeTree(item.to, true);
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
    for (Item& item : items) results.append({std::move(item.result), std::move(item.to)});
    items.clear();
    disks.clear();
    lastFolder.clear();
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

void injectClock(qint64 (*milliseconds)()) { injectedClock.store(milliseconds); }

qint64 flushesMade() { return flushCount.load(std::memory_order_relaxed); }
