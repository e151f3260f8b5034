#include "platform/ItemIdentity.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <time.h>

#include "platform/NativePath.h"

ItemIdentity identityOf(const struct stat& facts) { return {quint64(facts.st_dev), quint64(facts.st_ino)}; }

ItemIdentity identityOf(const struct statx& facts) {
    return {quint64(::makedev(facts.stx_dev_major, facts.stx_dev_minor)), quint64(facts.stx_ino)};
}

std::optional<ItemIdentity> identityOf(const QByteArray& path) {
    struct stat facts {};
    if (::lstat(path.constData(), &facts) != 0) return std::nullopt;
    return identityOf(facts);
}

ItemVersion versionOf(const struct stat& facts) {
    return {identityOf(facts), qint64(facts.st_mtim.tv_sec), qint64(facts.st_mtim.tv_nsec)};
}

std::optional<ItemVersion> versionOf(const QByteArray& path) {
    struct stat facts {};
    if (::lstat(path.constData(), &facts) != 0) return std::nullopt;
    return versionOf(facts);
}

int holdsChosenItem(int folder, const char* name, const ItemIdentity& chosen, struct stat& facts) {
    if (::fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return identityOf(facts) == chosen ? 0 : ESTALE;
}

ChangeMark changeMarkNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return {qint64(now.tv_sec), qint64(now.tv_nsec)};
}

bool changedSince(qint64 seconds, qint64 nanoseconds, const ChangeMark& mark) {
    if (nanoseconds == 0) return seconds >= mark.seconds;
    return seconds > mark.seconds || (seconds == mark.seconds && nanoseconds >= mark.nanoseconds);
}

std::optional<FolderLeft> folderLeftAt(int descriptor, const QByteArray& path) {
    struct stat facts {};
    if (::fstat(descriptor, &facts) != 0 || !S_ISDIR(facts.st_mode)) return std::nullopt;
    // The path of the very folder opened, links resolved, so a folder reached through a link of
    // the user's own is found again without following one. A folder removed since has no path.
    char resolved[4096];
    const QByteArray handle = "/proc/self/fd/" + QByteArray::number(descriptor);
    const ssize_t length = ::readlink(handle.constData(), resolved, sizeof resolved);
    const QByteArray named = length > 0 && size_t(length) < sizeof resolved && resolved[0] == '/'
                                 ? QByteArray(resolved, length)
                                 : path;
    return FolderLeft{named, identityOf(facts)};
}

int openFolderLeft(const FolderLeft& left, int& error) {
    const int folder = ::open(left.path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        error = errno;
        return -1;
    }
    struct stat facts {};
    if (::fstat(folder, &facts) != 0 || !S_ISDIR(facts.st_mode) || identityOf(facts) != left.identity) {
        error = ESTALE;
        ::close(folder);
        return -1;
    }
    return folder;
}

Error nameHoldsAnotherItem(const QByteArray& name, const QString& meant, const QString& consequence) {
    return Error::make(ErrorDomain::posix, ESTALE,
                       QStringLiteral("\u201C%1\u201D now names another item than the one %2, so %3.")
                           .arg(displayText(name), meant, consequence));
}
