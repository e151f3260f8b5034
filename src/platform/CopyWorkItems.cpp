#include "platform/CopyWorkItems.h"

#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CopyEngine.h"
#include "platform/Descriptor.h"
#include "platform/FileOperations.h"
#include "platform/Removal.h"
#include "platform/WorkRecord.h"
#include "platform/WorkSweep.h"

namespace {

constexpr QByteArrayView prefix = ".Tarnwell-Copy-";
constexpr qsizetype uuidLength = 36;

// How many work folders a copy tries to make in one folder before it gives up: another user who
// keeps putting other items in place of each one made must not hold the copy forever.
constexpr int mostFoldersTried = 8;

std::atomic<void (*)()> beforePlaceholder{nullptr};
std::atomic<void (*)()> beforePlaceholderNoted{nullptr};
std::atomic<void (*)()> afterPlaceholder{nullptr};
std::atomic<void (*)()> beforeMarker{nullptr};
std::atomic<bool> linksAreRefused{false};

QByteArray newUuid() { return QUuid::createUuid().toByteArray(QUuid::WithoutBraces); }

// The path of `name` in the open folder `folder` as it is named now, from the kernel; empty when
// it has none (a folder removed meanwhile).
QByteArray pathIn(int folder, const QByteArray& name) {
    if (name.startsWith('/')) return name;
    const QByteArray path = CopyWorkItems::pathOf(folder);
    return path.isEmpty() ? QByteArray() : joinedPath(path, name);
}

// After a try at a work folder was turned down: the folder it made was given another name in
// the same folder meanwhile (another user may not move it out of it, having no right to write to
// it). Removes every empty folder of this user's there that still has the rights it was made with
// and changed since `making`: that one, or another copy's between its making and its proving,
// which then tries again. No folder of the user's own has those rights.
void removeFoldersMadeSince(int destination, const ChangeMark& making) {
    const Descriptor listed(::openat(destination, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<CopyEngine::Name> names;
    if (!listed || CopyEngine::readNames(listed.get(), names) != 0) return;
    for (const CopyEngine::Name& name : names) {
        if (name.type != DT_DIR && name.type != DT_UNKNOWN) continue;
        struct statx facts {};
        if (::statx(listed.get(), name.text.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                    STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_CTIME, &facts) != 0)
            continue;
        if (S_ISDIR(facts.stx_mode) && facts.stx_uid == ::geteuid() && WorkRecord::hasMadeMode(facts.stx_mode, true) &&
            changedSince(facts.stx_ctime.tv_sec, facts.stx_ctime.tv_nsec, making))
            (void)removeEmptyItem(listed.get(), QByteArray::fromStdString(name.text), identityOf(facts));
    }
}

// Gives the item open as `item` (a handle will do) the rights `mode`: through the handle where
// the kernel takes one, else through its name in /proc, which leads to that very item.
bool changeRights(int item, mode_t mode) {
    if (::fchmodat(item, "", mode, AT_EMPTY_PATH) == 0) return true;
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(item);
    return ::chmod(link.constData(), mode) == 0;
}

}  // namespace

namespace CopyWorkItems {

QByteArray newName() { return prefix.toByteArray() + currentOwnerTag() + '-' + newUuid(); }

QByteArray pathOf(int folder) {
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
    return path.endsWith(" (deleted)") ? QByteArray() : path;
}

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
std::optional<Error> makeFolderIn(int destination, const QByteArray& destinationPath, MadeFolder& made, WorkRecord::Kind kind) {
    for (int tried = 1; tried <= mostFoldersTried; ++tried) {
        const QByteArray name = newName(), marker = "marker-" + newUuid();
        const QByteArray path = joinedPath(destinationPath, name);
        (void)WorkRecord::noteMaking(path, kind, marker);
        const ChangeMark making = changeMarkNow();
        if (::mkdirat(destination, name.constData(), WorkRecord::madeFolderMode) != 0) {
            const int error = errno;
            WorkRecord::noteFinished(path);
            if (error == EEXIST) continue;
            return systemError(error);
        }
        if (const auto hook = beforeMarker.load()) hook();
        // Another's item, or none, or a folder of this user's that was not made as work folders
        // are, or holds something: the folder made was moved away, and is found and removed;
        // what is under the name stays as it is.
        const auto turnDown = [&] {
            WorkRecord::noteFinished(path);
            removeFoldersMadeSince(destination, making);
        };
        // Examined and given its owner's rights through a handle, which needs no right to it.
        const Descriptor handle(::openat(destination, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat facts {}, proof {};
        if (!handle || ::fstat(handle.get(), &facts) != 0 || facts.st_uid != ::geteuid()) {
            turnDown();
            continue;
        }
        const bool asMade = WorkRecord::hasMadeMode(facts.st_mode, true);
        if (!asMade && (facts.st_mode & 077) == 0) {
            turnDown();
            continue;
        }
        if (asMade && !changeRights(handle.get(), 0700)) return systemError(errno);
        Descriptor folder(::openat(handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder || !WorkRecord::holdsNothing(folder.get())) {
            turnDown();
            continue;
        }
        const Descriptor markerFile(
            ::openat(folder.get(), marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!markerFile || ::fstat(markerFile.get(), &proof) != 0) {
            const int error = errno;
            if (markerFile) (void)::unlinkat(folder.get(), marker.constData(), 0);
            else if (removeEmptyItem(destination, name, identityOf(facts)) == 0) WorkRecord::noteFinished(path);
            return systemError(error);
        }
        if (!asMade && (proof.st_mode & 077) == 0) {
            // The file system keeps permissions, so the folder made would have shown the rights
            // it was made with: this one is another folder of this user's, put under the name.
            (void)::unlinkat(folder.get(), marker.constData(), 0);
            turnDown();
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
    if (const auto hook = beforePlaceholder.load()) hook();
    Descriptor item;
    bool madeIt = false;
    if (forFolder) {
        madeIt = ::mkdirat(folder, name.constData(), WorkRecord::madeFolderMode) == 0;
        if (madeIt) item.reset(::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    } else {
        item.reset(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, WorkRecord::madeFileMode));
        madeIt = bool(item);
    }
    if (!madeIt) {
        const int error = errno;
        replaced();
        return error;
    }
    if (const auto hook = beforePlaceholderNoted.load()) hook();
    // A folder is opened after it is made, when another item may stand in its place already: what
    // is noted then is not the placeholder, which a sweep tells by its times.
    struct stat facts {};
    if (!path.isEmpty()) {
        made = WorkRecord::noteMade(path, item.get());
    } else if (item && ::fstat(item.get(), &facts) == 0) {
        made.emplace();
        made->identity = identityOf(facts);
    }
    if (const auto hook = afterPlaceholder.load()) hook();
    return 0;
}

void Placeholder::replaced() {
    if (!path.isEmpty()) WorkRecord::noteFinished(path);
}

void Placeholder::takeBack() {
    // What stays is still recorded, for a sweep to take back.
    if (made && removeEmptyItem(folder, name, made->identity) == 0) replaced();
}

void removeDeadIn(const QByteArray& folder) {
    const QByteArray standard = standardizedNativePath(folder);
    (void)WorkSweep::removeEnded([&standard](const QByteArray& path) { return standardizedNativePath(parentPath(path)) == standard; });
}

WorkSweep::Told removeLeftovers() {
    WorkSweep::Told told;
    (void)WorkSweep::removeEnded([](const QByteArray&) { return true; }, &told);
    return told;
}

void forgetFolders() { WorkRecord::forget(); }

void injectBeforePlaceholder(void (*hook)()) { beforePlaceholder.store(hook); }

void injectBeforePlaceholderNoted(void (*hook)()) { beforePlaceholderNoted.store(hook); }

void injectAfterPlaceholder(void (*hook)()) { afterPlaceholder.store(hook); }

void injectBeforeMarker(void (*hook)()) { beforeMarker.store(hook); }

void injectLinksRefused(bool refused) { linksAreRefused.store(refused); }

bool linksRefused() { return linksAreRefused.load(std::memory_order_relaxed); }

}  // namespace CopyWorkItems
