#include "platform/CopyItem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CopyEngine.h"
#include "platform/Descriptor.h"
#include "platform/NativePath.h"

using CopyEngine::Name;
using CopyEngine::noteItem;
using CopyEngine::noteWritten;
using CopyEngine::readNames;

namespace {

// Notes the item just made: `descriptor` is it opened, else -1 and it is `name` of `folder` (a
// folder of this copy, where nobody else can put another item in its place). Whether it is the
// work item, the copy's first.
bool noteMadeItem(CopyContext& context, int folder, const char* name, int descriptor) {
    if (context.made) {
        struct stat facts {};
        if (descriptor >= 0 ? ::fstat(descriptor, &facts) == 0 : ::fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) == 0)
            context.made->push_back(identityOf(facts));
    }
    if (context.workItemMade) return false;
    context.workItemMade = true;
    CopyEngine::beforeRecord();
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
        if (const int injected = CopyEngine::limitForInjectedFailure(chunk)) return injected;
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
        if (const int injected = CopyEngine::limitForInjectedFailure(chunk)) return injected;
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

// Notes the source item as read, for a move that removes from its source only what it copied.
void noteRead(CopyContext& context, const struct stat& facts) {
    if (context.read) context.read->push_back(versionOf(facts));
}

// Every copy is made inside a private folder of this copy's own (see CopyBatch::WorkFolder), so
// nobody else can reach an item from its making to its placing: each is made, written and given
// its permissions relative to a descriptor of a folder this copy made.
int copyFile(int sourceFolder, const char* sourceName, const struct stat& facts, int targetFolder,
             const char* targetName, CopyContext& context, bool& created) {
    Descriptor in;
    struct stat opened {};
    if (const int error = openExaminedItem(sourceFolder, sourceName, facts, O_RDONLY, in, opened)) return error;
    noteRead(context, opened);
    Descriptor out(::openat(targetFolder, targetName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return errno;
    created = true;
    const bool workItem = noteMadeItem(context, targetFolder, targetName, out.get());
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
    struct stat written {};
    if (workItem && ::fstatat(targetFolder, targetName, &written, AT_SYMLINK_NOFOLLOW) == 0) context.workFile = versionOf(written);
    return 0;
}

int copyFolder(int sourceFolder, const char* sourceName, const struct stat& facts, int targetFolder,
               const char* targetName, CopyContext& context, bool& created) {
    // Its names are read through this descriptor: another folder put in its place would lend its
    // files to the copy, private ones included, with the permissions of the folder examined.
    Descriptor source;
    struct stat opened {};
    if (const int error = openExaminedItem(sourceFolder, sourceName, facts, O_RDONLY | O_DIRECTORY, source, opened))
        return error;
    noteRead(context, opened);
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
        context.notEntered.push_back(identityOf(made));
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
        if (S_ISDIR(child.st_mode) &&
            std::find(context.notEntered.begin(), context.notEntered.end(), identityOf(child)) != context.notEntered.end())
            continue;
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
    std::string target;
    struct stat opened {};
    if (const int error = readExaminedLink(sourceFolder, sourceName, facts, target, opened)) return error;
    noteRead(context, opened);
    if (::symlinkat(target.c_str(), targetFolder, targetName) != 0) return errno;
    created = true;
    noteMadeItem(context, targetFolder, targetName, -1);
    noteItem(context.progress);
    const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    (void)::utimensat(targetFolder, targetName, times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

// FIFOs, sockets and device nodes are made anew: opening one to read it could block forever
// or read a device. Nothing of the source is read but what was examined.
int copySpecial(const struct stat& facts, int targetFolder, const char* targetName, CopyContext& context,
                bool& created) {
    noteRead(context, facts);
    if (::mknodat(targetFolder, targetName, (facts.st_mode & S_IFMT) | 0600, facts.st_rdev) != 0) return errno;
    created = true;
    noteMadeItem(context, targetFolder, targetName, -1);
    noteItem(context.progress);
    (void)::fchmodat(targetFolder, targetName, keptMode(facts), 0);
    const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    (void)::utimensat(targetFolder, targetName, times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

}  // namespace

int openExaminedItem(int folder, const char* name, const struct stat& examined, int flags, Descriptor& item,
                     struct stat& opened) {
    // Non-blocking, so an item swapped for a FIFO since it was examined cannot hang the open.
    item.reset(::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // An open that refuses the item under the name because it is not of the kind examined (a link
    // or a file where a folder was) found another item there.
    if (!item) return errno == ELOOP || errno == ENOTDIR ? ESTALE : errno;
    if (::fstat(item.get(), &opened) != 0) return errno;
    // An item that is no longer of the kind examined is another one too.
    if ((opened.st_mode & S_IFMT) != (examined.st_mode & S_IFMT) || identityOf(opened) != identityOf(examined))
        return ESTALE;
    return 0;
}

int readExaminedLink(int folder, const char* name, const struct stat& examined, std::string& target,
                     struct stat& opened) {
    // Read through a handle of the link itself, compared with the link examined.
    Descriptor link;
    if (const int error = openExaminedItem(folder, name, examined, O_PATH, link, opened)) return error;
    std::vector<char> read(size_t(std::max<off_t>(examined.st_size, 255)) + 1);
    for (;;) {
        const ssize_t length = ::readlinkat(link.get(), "", read.data(), read.size());
        if (length < 0) return errno;
        if (size_t(length) < read.size()) {
            target.assign(read.data(), size_t(length));
            return 0;
        }
        read.resize(read.size() * 2);  // a file system that reports a short size for links
    }
}

int copyItemAt(int sourceFolder, const char* sourceName, const struct stat& facts, int targetFolder,
               const char* targetName, CopyContext& context, bool& created) {
    CopyEngine::beforeOpen();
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

Error copyError(const QByteArray& from, const std::string& failedAt, int code, const QString& doing, const QString& meant) {
    const QByteArray item = failedAt.empty() ? lastComponent(from) : lastComponent(from) + '/' + QByteArray::fromStdString(failedAt);
    if (code == ESTALE)
        return nameHoldsAnotherItem(item, failedAt.empty() && !meant.isEmpty() ? meant : QStringLiteral("being ") + doing,
                                    QStringLiteral("it was not ") + doing);
    if (failedAt.empty()) return systemError(code);
    return Error::make(ErrorDomain::posix, code,
                       QStringLiteral("\u201C%1\u201D couldn\u2019t be copied: %2.")
                           .arg(displayText(item), QString::fromLocal8Bit(std::strerror(code))));
}

