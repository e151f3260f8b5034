/*
 * Makes private, uniquely named folders in the user's cache and later sweeps out the old ones. The
 * two halves meet in the name and the record: make() writes a folder's own name into a file inside
 * it, and removeExpired() takes a folder only when madeName() accepts its name and recordTime()
 * reads that same name back. The record's modification time serves as the folder's age, so adding
 * files to the folder does not make it younger.
 */
#include "platform/DragFolders.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Descriptor.h"
#include "platform/FileOperations.h"

namespace DragFolders {

namespace {

constexpr QByteArrayView namePrefix = "Drag-";

// A name make() gives: the prefix and a UUID as it writes them.
bool madeName(QByteArrayView name) {
    if (!name.startsWith(namePrefix)) return false;
    const QByteArrayView id = name.sliced(namePrefix.size());
    const QUuid uuid = QUuid::fromString(QLatin1StringView(id));
    // Parsing alone is too lenient, as it also takes braces and lower case. Writing the UUID out
    // again and comparing accepts just the spelling make() uses: "Drag-{...}" parses but does not
    // match.
    return !uuid.isNull() && uuid.toByteArray(QUuid::WithoutBraces).toUpper() == id;
}

// The folder `name` of the open folder `parent`, when it is a real folder of this user holding its
// own record: the time that record was written; none otherwise.
std::optional<QDateTime> recordTime(int parent, const char* name) {
    struct stat facts {};
    if (::fstatat(parent, name, &facts, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(facts.st_mode) ||
        facts.st_uid != ::geteuid())
        return std::nullopt;
    // The entry may have been replaced since fstatat, so the open refuses a link again. The record
    // is then looked up from this descriptor, not by path.
    const Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return std::nullopt;
    // Non-blocking: a FIFO planted under the record's name must not hold the sweep.
    const Descriptor record(::openat(folder.get(), recordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!record || ::fstat(record.get(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid())
        return std::nullopt;
    // A made name has 41 bytes (5 of prefix, 36 of UUID), so a longer record shows as extra bytes
    // and fails the comparison; even a trailing newline does.
    char text[64];
    const ssize_t length = ::read(record.get(), text, sizeof text);
    if (length <= 0 || QByteArrayView(text, length) != QByteArrayView(name)) return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(facts.st_mtim.tv_sec, Qt::UTC);
}

FileResult writeRecord(const QByteArray& folder, const QByteArray& name) {
    const Descriptor directory(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) return systemError(errno);
    const Descriptor record(
        ::openat(directory.get(), recordName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!record) return systemError(errno);
    // A short write counts as failure, because a truncated name would never match in recordTime().
    if (::write(record.get(), name.constData(), size_t(name.size())) != name.size()) return systemError(errno ? errno : EIO);
    return std::nullopt;
}

}  // namespace

QByteArray location() {
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset or relative value is passed over, here and for HOME.
    if (QDir::isAbsolutePath(cache)) return QFile::encodeName(QDir::cleanPath(cache) + QStringLiteral("/tarnwell"));
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home)) return QFile::encodeName(QDir::cleanPath(home) + QStringLiteral("/.cache/tarnwell"));
    return {};
}

Made make() {
    const QByteArray parent = location();
    if (parent.isEmpty()) return {{}, systemError(ENOENT)};
    // The cache folder is the user's own; ours in it is made private, and one that stands there
    // already must be a real folder of this user.
    const int slash = parent.lastIndexOf('/');
    // The result can be ignored: if the parent is still absent, the mkdir below fails and reports
    // why.
    if (slash > 0) (void)QDir().mkpath(QFile::decodeName(parent.left(slash)));
    if (::mkdir(parent.constData(), 0700) != 0 && errno != EEXIST) return {{}, systemError(errno)};
    struct stat facts {};
    if (::lstat(parent.constData(), &facts) != 0) return {{}, systemError(errno)};
    if (!S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid()) return {{}, systemError(ENOTDIR)};

    const QByteArray name = namePrefix.toByteArray() + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    const QByteArray path = parent + '/' + name;
    // Here EEXIST is an error too, so a folder that already stood there is never handed out.
    if (::mkdir(path.constData(), 0700) != 0) return {{}, systemError(errno)};
    // Without its record the sweep would pass this folder over for good, so it goes now.
    if (FileResult failed = writeRecord(path, name)) {
        (void)removePrivateItem(path);
        return {{}, *failed};
    }
    return {path, std::nullopt};
}

QList<QByteArray> removeExpired(const QDateTime& olderThan, const QByteArray& folder) {
    const QByteArray parentPath = folder.isEmpty() ? location() : folder;
    if (parentPath.isEmpty()) return {};
    Descriptor parent(::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!parent) return {};
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(parent.get()), ::closedir);
    if (!listing) return {};
    // Released only once fdopendir has succeeded, since the listing then owns the descriptor and
    // closes it; the number stays valid while the listing lives.
    const int parentDescriptor = parent.release();

    // Gathered first and removed afterwards, so the folder does not change while readdir walks it.
    QList<QByteArray> expired;
    while (const dirent* entry = ::readdir(listing.get())) {
        const QByteArrayView name(entry->d_name);
        if (!madeName(name)) continue;
        const std::optional<QDateTime> made = recordTime(parentDescriptor, entry->d_name);
        if (made && *made < olderThan) expired.append(parentPath + '/' + name.toByteArray());
    }
    QList<QByteArray> removed;
    for (const QByteArray& path : expired)
        if (!removePrivateItem(path)) removed.append(path);
    return removed;
}

}  // namespace DragFolders
