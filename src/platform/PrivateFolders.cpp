#include "platform/PrivateFolders.h"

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
#include "platform/FileSystem.h"
#include "platform/ProcessOwner.h"

namespace PrivateFolders {

namespace {

constexpr QByteArrayView namePrefix = "Tarnwell-";

QByteArray temporaryFolder() { return QFile::encodeName(fm.temporaryDirectory()); }

FileResult writeOwnerRecord(const QByteArray& folder) {
    const Descriptor directory(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) return systemError(errno);
    const Descriptor record(
        ::openat(directory.get(), ownerRecordName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!record) return systemError(errno);
    const QByteArray tag = currentOwnerTag();
    if (::write(record.get(), tag.constData(), size_t(tag.size())) != tag.size()) return systemError(errno ? errno : EIO);
    return std::nullopt;
}

// The owner recorded in the folder `name` of the open folder `parent`; none unless the folder is
// a real folder of this user holding a record that reads as a stamp.
std::optional<ProcessStamp> recordedOwner(int parent, const char* name) {
    struct stat facts {};
    if (::fstatat(parent, name, &facts, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(facts.st_mode) ||
        facts.st_uid != ::geteuid())
        return std::nullopt;
    const Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return std::nullopt;
    // Non-blocking: a FIFO planted under the record's name must not hold the sweep.
    const Descriptor record(::openat(folder.get(), ownerRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!record || ::fstat(record.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    char text[64];
    const ssize_t length = ::read(record.get(), text, sizeof text);
    if (length <= 0) return std::nullopt;
    return parseOwnerTag(QByteArrayView(text, length));
}

}  // namespace

Made make(const QByteArray& prefix) {
    const QByteArray path =
        temporaryFolder() + '/' + prefix + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    if (FileResult failed = makeAt(path)) return {{}, *failed};
    return {path, std::nullopt};
}

FileResult makeAt(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0) return systemError(errno);
    if (FileResult failed = writeOwnerRecord(path)) {
        (void)removeItem(path);
        return failed;
    }
    return std::nullopt;
}

QList<QByteArray> removeAbandoned(const QByteArray& folder) {
    if (!processLivenessKnown()) return {};
    const QByteArray parentPath = folder.isEmpty() ? temporaryFolder() : folder;
    Descriptor parent(::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return {};
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(parent.get()), ::closedir);
    if (!listing) return {};
    const int parentDescriptor = parent.release();

    QList<QByteArray> abandoned;
    while (const dirent* entry = ::readdir(listing.get())) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(namePrefix)) continue;
        const std::optional<ProcessStamp> owner = recordedOwner(parentDescriptor, entry->d_name);
        if (owner && !processIsRunning(*owner)) abandoned.append(parentPath + '/' + name.toByteArray());
    }
    QList<QByteArray> removed;
    for (const QByteArray& path : abandoned)
        if (!removeItem(path)) removed.append(path);
    return removed;
}

}  // namespace PrivateFolders
