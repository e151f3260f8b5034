#include "platform/CopyWorkItems.h"

#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Descriptor.h"
#include "platform/FileOperations.h"
#include "platform/WorkRecord.h"
#include "platform/WorkSweep.h"

namespace {

constexpr QByteArrayView prefix = ".Tarnwell-Copy-";
constexpr qsizetype uuidLength = 36;

// How many work folders a copy tries to make in one folder before it gives up: another user who
// keeps putting other items in place of each one made must not hold the copy forever.
constexpr int mostFoldersTried = 8;

std::atomic<void (*)()> afterPlaceholder{nullptr};
std::atomic<void (*)()> beforeMarker{nullptr};
std::atomic<bool> linksAreRefused{false};

QByteArray newUuid() { return QUuid::createUuid().toByteArray(QUuid::WithoutBraces); }

// The path of `name` in the open folder `folder` as it is named now, from the kernel; empty when
// it has none (a folder removed meanwhile).
QByteArray pathIn(int folder, const QByteArray& name) {
    if (name.startsWith('/')) return name;
    char target[4096];
    ssize_t length = -1;
    if (folder == AT_FDCWD) {
        if (::getcwd(target, sizeof target)) length = ssize_t(std::strlen(target));
    } else {
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder);
        length = ::readlink(link.constData(), target, sizeof target);
    }
    if (length <= 0 || size_t(length) >= sizeof target || target[0] != '/') return {};
    const QByteArray path(target, length);
    return path.endsWith(" (deleted)") ? QByteArray() : joinedPath(path, name);
}

}  // namespace

namespace CopyWorkItems {

QByteArray newName() { return prefix.toByteArray() + currentOwnerTag() + '-' + newUuid(); }

std::optional<ProcessStamp> ownerOf(const QByteArray& name) {
    if (!name.startsWith(prefix)) return std::nullopt;
    const QByteArrayView rest = QByteArrayView(name).sliced(prefix.size());
    if (rest.size() <= uuidLength + 1 || rest[rest.size() - uuidLength - 1] != '-') return std::nullopt;
    if (QUuid::fromString(QLatin1StringView(rest.last(uuidLength))).isNull()) return std::nullopt;
    return parseOwnerTag(rest.first(rest.size() - uuidLength - 1));
}

// The folder is noted before it is made, so that no kill leaves one unrecorded, and its marker is
// made inside it before anything else. A folder nobody else can enter that holds nothing is all a
// copy needs: whatever is in it from then on was put there by this user's own processes. Where a
// file system keeps no permissions (vfat, SMB without its Unix extensions), the marker made shows
// it, and the folder is as open as everything else there: it is used all the same. Only this
// process's own marker is removed again from a folder it turns down.
std::optional<Error> makeFolderIn(int destination, const QByteArray& destinationPath, MadeFolder& made) {
    for (int tried = 1; tried <= mostFoldersTried; ++tried) {
        const QByteArray name = newName(), marker = "marker-" + newUuid();
        const QByteArray path = joinedPath(destinationPath, name);
        (void)WorkRecord::noteMaking(path, WorkRecord::Kind::folder, marker);
        if (::mkdirat(destination, name.constData(), 0700) != 0) {
            const int error = errno;
            WorkRecord::noteFinished(path);
            if (error == EEXIST) continue;
            return systemError(error);
        }
        if (const auto hook = beforeMarker.load()) hook();
        Descriptor folder(::openat(destination, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat facts {}, proof {};
        if (!folder || ::fstat(folder.get(), &facts) != 0 || facts.st_uid != ::geteuid() || !WorkRecord::holdsNothing(folder.get())) {
            // Another's item, or none, or a folder of this user's that holds something: the folder
            // made was moved away, and stays where it was put.
            WorkRecord::noteFinished(path);
            continue;
        }
        const bool privateFolder = (facts.st_mode & 077) == 0;
        // The owner's rights too, whatever the umask took.
        if (privateFolder) (void)::fchmod(folder.get(), 0700);
        const Descriptor markerFile(
            ::openat(folder.get(), marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!markerFile || ::fstat(markerFile.get(), &proof) != 0) {
            const int error = errno;
            if (markerFile) (void)::unlinkat(folder.get(), marker.constData(), 0);
            else if (removeEmptyItem(destination, name, quint64(facts.st_dev), quint64(facts.st_ino))) WorkRecord::noteFinished(path);
            return systemError(error);
        }
        if (!privateFolder && (proof.st_mode & 077) == 0) {
            // The file system keeps permissions, so the folder made would be private: this one is
            // another folder of this user's, put under the name.
            (void)::unlinkat(folder.get(), marker.constData(), 0);
            WorkRecord::noteFinished(path);
            continue;
        }
        made.name = name;
        made.marker = marker;
        made.recorded = WorkRecord::noteMade(path, folder.get());
        made.descriptor = folder.release();
        return std::nullopt;
    }
    return Error::make(ErrorDomain::posix, EAGAIN,
                       QStringLiteral("Another program kept putting its own folders where the copy made its work folder, so nothing was copied."));
}

int Placeholder::make(int inFolder, const QByteArray& itemName, bool forFolder) {
    folder = inFolder;
    name = itemName;
    made.reset();
    path = pathIn(folder, name);
    // A placeholder of this process's own is there already, or about to be: the name is taken.
    if (!path.isEmpty() && !WorkRecord::noteMaking(path, WorkRecord::Kind::placeholder)) return EEXIST;
    Descriptor item;
    bool madeIt = false;
    if (forFolder) {
        madeIt = ::mkdirat(folder, name.constData(), 0700) == 0;
        if (madeIt) item.reset(::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    } else {
        item.reset(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        madeIt = bool(item);
    }
    if (!madeIt) {
        const int error = errno;
        replaced();
        return error;
    }
    // A folder is opened after it is made, when another item may stand in its place already: what
    // is noted then is not the placeholder, which a sweep tells by its times.
    struct stat facts {};
    if (!path.isEmpty()) {
        made = WorkRecord::noteMade(path, item.get());
    } else if (item && ::fstat(item.get(), &facts) == 0) {
        made.emplace();
        made->device = quint64(facts.st_dev);
        made->inode = quint64(facts.st_ino);
    }
    if (const auto hook = afterPlaceholder.load()) hook();
    return 0;
}

void Placeholder::replaced() {
    if (!path.isEmpty()) WorkRecord::noteFinished(path);
}

void Placeholder::takeBack() {
    // What stays is still recorded, for a sweep to take back.
    if (made && removeEmptyItem(folder, name, made->device, made->inode)) replaced();
}

bool removeEmptyItem(int folder, const QByteArray& name, quint64 device, quint64 inode) {
    struct stat facts {};
    if (::fstatat(folder, name.constData(), &facts, AT_SYMLINK_NOFOLLOW) != 0 || facts.st_uid != ::geteuid() ||
        quint64(facts.st_dev) != device || quint64(facts.st_ino) != inode)
        return false;
    if (S_ISDIR(facts.st_mode)) return ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0;
    return S_ISREG(facts.st_mode) && facts.st_size == 0 && ::unlinkat(folder, name.constData(), 0) == 0;
}

void removeDeadIn(const QByteArray& folder) {
    const QByteArray standard = standardizedNativePath(folder);
    (void)WorkSweep::removeEnded([&standard](const QByteArray& path) { return standardizedNativePath(parentPath(path)) == standard; });
}

void removeLeftovers() {
    (void)WorkSweep::removeEnded([](const QByteArray&) { return true; });
}

void forgetFolders() { WorkRecord::forget(); }

void injectAfterPlaceholder(void (*hook)()) { afterPlaceholder.store(hook); }

void injectBeforeMarker(void (*hook)()) { beforeMarker.store(hook); }

void injectLinksRefused(bool refused) { linksAreRefused.store(refused); }

bool linksRefused() { return linksAreRefused.load(std::memory_order_relaxed); }

}  // namespace CopyWorkItems
