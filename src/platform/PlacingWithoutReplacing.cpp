#include "platform/PlacingWithoutReplacing.h"

#include <QUuid>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CopyWorkItems.h"
#include "platform/Descriptor.h"
#include "platform/FileOperations.h"
#include "platform/LetterCase.h"
#include "platform/Removal.h"
#include "platform/WorkRecord.h"

namespace {

// For tests: from now on, renames behave as on a file system that refuses RENAME_NOREPLACE.
std::atomic<bool> noReplaceRefused{false};

// How many names a made item tries before it fails as taken: as many as a copy's item tries
// (CopyBatch).
constexpr int mostNamesTried = 100;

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

}  // namespace

int renameAtWithoutReplacing(int from, const QByteArray& fromName, int to, const QByteArray& toName) {
    if (!noReplaceRefused.load(std::memory_order_relaxed)) {
        if (::renameat2(from, fromName.constData(), to, toName.constData(), RENAME_NOREPLACE) == 0) return 0;
        if (!lacksNoReplace(errno)) return errno;
    }
    return renameWithoutTheFlag(from, fromName, to, toName);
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

void injectNoReplaceRefused(bool refused) { noReplaceRefused.store(refused); }

int placeMadeItemUnderFreeName(int work, const QByteArray& madeName, int folder, const FreeName& freeName,
                               QByteArray& placed) {
    // Looked up through the folder held, never by its path: another member may have renamed it,
    // or put another folder under its name, since it was opened.
    const auto taken = [folder](const QByteArray& name) {
        struct stat facts {};
        return ::fstatat(folder, name.constData(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
    };
    for (int tried = 1;; ++tried) {
        const QByteArray candidate = freeName(taken);
        const int error = renameAtWithoutReplacing(work, madeName, folder, candidate);
        if (error != EEXIST || tried == mostNamesTried) {
            if (!error) placed = candidate;
            return error;
        }
    }
}

std::optional<Error> makeUnderFreeName(int folder, const QByteArray& folderPath, const MakeItem& make,
                                       const FreeName& freeName, QByteArray& placed, ItemVersion& made) {
    // Removed on every way out, with whatever is left in it, and only while its name still holds
    // the folder made (another member may rename it, and put another folder under its name).
    struct WorkFolder {
        QByteArray path;
        Descriptor folder;
        ItemIdentity identity;
        ~WorkFolder() {
            if (folder && !removeProvenWorkItem(path, identity)) WorkRecord::noteFinished(path);
        }
    } work;
    {
        CopyWorkItems::MadeFolder madeFolder;
        if (std::optional<Error> failed = CopyWorkItems::makeFolderIn(folder, folderPath, madeFolder)) return failed;
        work.path = joinedPath(folderPath, madeFolder.name);
        work.folder.reset(madeFolder.descriptor);
        struct stat facts {};
        if (::fstat(work.folder.get(), &facts) != 0) return systemError(errno);
        work.identity = identityOf(facts);
    }
    const QByteArray name = QByteArrayLiteral("item");
    if (const int error = make(work.folder.get(), name.constData())) return systemError(error);
    const Descriptor item(::openat(work.folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!item || ::fstat(item.get(), &facts) != 0) return systemError(errno);
    if (const int error = placeMadeItemUnderFreeName(work.folder.get(), name, folder, freeName, placed))
        return systemError(error);
    // Through the descriptor held since it was made: the very item placed, whatever its name holds.
    struct stat placedFacts {};
    made = versionOf(::fstat(item.get(), &placedFacts) == 0 ? placedFacts : facts);
    return std::nullopt;
}
