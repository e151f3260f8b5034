/*
 * Tells whether a name, path or descriptor still leads to the item seen earlier, by comparing
 * identities built from device, inode, owner, type and, where known, time of birth. The lookups go
 * through identityFactsAt(), which never follows a link in the last component, and its facts
 * become an identity or a version. A caller keeps that value and later hands it to
 * holdsChosenItem() or openFolderLeft(), which answer ESTALE when something else is found. The
 * change marks serve the separate question whether a time stamp is as late as a given moment.
 */
#include "platform/ItemIdentity.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <time.h>

#include "platform/NativePath.h"

// struct stat carries no time of birth, so an identity made here leaves the birth fields at their
// defaults, unlike one made from statx.
ItemIdentity identityOf(const struct stat& facts) {
    ItemIdentity identity;
    identity.device = quint64(facts.st_dev);
    identity.inode = quint64(facts.st_ino);
    identity.owner = quint32(facts.st_uid);
    identity.type = quint32(facts.st_mode & S_IFMT);
    return identity;
}

ItemIdentity identityOf(const struct statx& facts) {
    ItemIdentity identity;
    identity.device = quint64(::makedev(facts.stx_dev_major, facts.stx_dev_minor));
    identity.inode = quint64(facts.stx_ino);
    // The mask says which fields the file system filled in; one it did not keeps its default
    // instead of a meaningless number.
    if (facts.stx_mask & STATX_UID) identity.owner = quint32(facts.stx_uid);
    if (facts.stx_mask & STATX_TYPE) identity.type = quint32(facts.stx_mode & S_IFMT);
    // Overlay and some network file systems answer a birth of zero rather than none.
    if ((facts.stx_mask & STATX_BTIME) && (facts.stx_btime.tv_sec != 0 || facts.stx_btime.tv_nsec != 0)) {
        identity.born = true;
        identity.bornSeconds = qint64(facts.stx_btime.tv_sec);
        identity.bornNanoseconds = qint64(facts.stx_btime.tv_nsec);
    }
    return identity;
}

bool holdsIdentity(const std::vector<ItemIdentity>& sorted, const ItemIdentity& wanted) {
    // `sorted` must be in the order of ItemIdentity's own <, or the binary search misses entries.
    // The range holds what < cannot tell apart from `wanted`; == then decides among them.
    const auto [first, last] = std::equal_range(sorted.begin(), sorted.end(), wanted);
    return std::any_of(first, last, [&](const ItemIdentity& held) { return held == wanted; });
}

int identityFactsAt(int folder, const char* name, int flags, struct statx& facts) {
    return ::statx(folder, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &facts) == 0
               ? 0
               : errno;
}

void plainFacts(const struct statx& facts, struct stat& plain) {
    // Clearing first leaves no stale value in fields that are not set below. The time of birth is
    // lost here, so take the identity from the statx facts.
    plain = {};
    plain.st_dev = ::makedev(facts.stx_dev_major, facts.stx_dev_minor);
    plain.st_ino = facts.stx_ino;
    plain.st_mode = facts.stx_mode;
    plain.st_nlink = facts.stx_nlink;
    plain.st_uid = facts.stx_uid;
    plain.st_gid = facts.stx_gid;
    plain.st_rdev = ::makedev(facts.stx_rdev_major, facts.stx_rdev_minor);
    plain.st_size = off_t(facts.stx_size);
    plain.st_blksize = blksize_t(facts.stx_blksize);
    plain.st_blocks = blkcnt_t(facts.stx_blocks);
    plain.st_atim = {time_t(facts.stx_atime.tv_sec), long(facts.stx_atime.tv_nsec)};
    plain.st_mtim = {time_t(facts.stx_mtime.tv_sec), long(facts.stx_mtime.tv_nsec)};
    plain.st_ctim = {time_t(facts.stx_ctime.tv_sec), long(facts.stx_ctime.tv_nsec)};
}

std::optional<ItemIdentity> identityOf(const QByteArray& path) {
    struct statx facts {};
    if (identityFactsAt(AT_FDCWD, path.constData(), 0, facts) != 0) return std::nullopt;
    return identityOf(facts);
}

std::optional<ItemIdentity> identityOfOpen(int descriptor) {
    struct statx facts {};
    // An empty name with AT_EMPTY_PATH examines the open descriptor itself, so a rename in the
    // meantime does not matter.
    if (identityFactsAt(descriptor, "", AT_EMPTY_PATH, facts) != 0) return std::nullopt;
    return identityOf(facts);
}

ItemVersion versionOf(const struct stat& facts) {
    // The modification time joins the identity, so an item rewritten in place keeps its identity
    // but gets another version.
    return {identityOf(facts), qint64(facts.st_mtim.tv_sec), qint64(facts.st_mtim.tv_nsec)};
}

ItemVersion versionOf(const struct statx& facts) {
    return {identityOf(facts), qint64(facts.stx_mtime.tv_sec), qint64(facts.stx_mtime.tv_nsec)};
}

std::optional<ItemVersion> versionOf(const QByteArray& path) {
    struct statx facts {};
    if (identityFactsAt(AT_FDCWD, path.constData(), 0, facts) != 0) return std::nullopt;
    return versionOf(facts);
}

int holdsChosenItem(int folder, const char* name, const ItemIdentity& chosen, struct statx& facts) {
    if (const int error = identityFactsAt(folder, name, 0, facts)) return error;
    return identityOf(facts) == chosen ? 0 : ESTALE;
}

int holdsChosenItem(int folder, const char* name, const ItemIdentity& chosen, struct stat& facts) {
    struct statx examined {};
    const int error = holdsChosenItem(folder, name, chosen, examined);
    // On ESTALE `facts` is still filled, with what the name holds now; on other errors it is left
    // untouched.
    if (error != 0 && error != ESTALE) return error;
    plainFacts(examined, facts);
    return error;
}

ChangeMark changeMarkNow() {
    // Linux commonly stamps files from the coarse clock. The finer one runs slightly ahead of it,
    // so a change made just after the mark could look older than the mark.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return {qint64(now.tv_sec), qint64(now.tv_nsec)};
}

bool changedSince(qint64 seconds, qint64 nanoseconds, const ChangeMark& mark) {
    // Zero nanoseconds may mean a file system that stores whole seconds, so the same second counts
    // as changed. With a mark of 100 s and 7 ns, a stamp of 100 s and 0 ns is changed, while 100 s
    // and 6 ns is not.
    if (nanoseconds == 0) return seconds >= mark.seconds;
    return seconds > mark.seconds || (seconds == mark.seconds && nanoseconds >= mark.nanoseconds);
}

std::optional<FolderLeft> folderLeftAt(int descriptor, const QByteArray& path) {
    struct statx facts {};
    if (identityFactsAt(descriptor, "", AT_EMPTY_PATH, facts) != 0 || !S_ISDIR(facts.stx_mode)) return std::nullopt;
    // The path of the very folder opened, links resolved, so a folder reached through a link of
    // the user's own is found again without following one. A folder removed since has no path.
    char resolved[4096];
    const QByteArray handle = "/proc/self/fd/" + QByteArray::number(descriptor);
    // readlink() adds no terminator and cuts silently, so a result that fills the buffer counts as
    // cut and `path` is used instead.
    const ssize_t length = ::readlink(handle.constData(), resolved, sizeof resolved);
    const QByteArray named = length > 0 && size_t(length) < sizeof resolved && resolved[0] == '/'
                                 ? QByteArray(resolved, length)
                                 : path;
    return FolderLeft{named, identityOf(facts)};
}

int openFolderLeft(const FolderLeft& left, int& error) {
    // With O_PATH, O_NOFOLLOW opens a link itself rather than failing; the directory test below
    // then turns it away. O_PATH also needs no read permission on the folder.
    const int folder = ::open(left.path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        error = errno;
        return -1;
    }
    struct statx facts {};
    if (identityFactsAt(folder, "", AT_EMPTY_PATH, facts) != 0 || !S_ISDIR(facts.stx_mode) || identityOf(facts) != left.identity) {
        error = ESTALE;
        ::close(folder);
        return -1;
    }
    // The caller owns the descriptor and must close it.
    return folder;
}

Error nameHoldsAnotherItem(const QByteArray& name, const QString& meant, const QString& consequence) {
    return Error::make(ErrorDomain::posix, ESTALE,
                       QStringLiteral("\u201C%1\u201D now names another item than the one %2, so %3.")
                           .arg(displayText(name), meant, consequence));
}
