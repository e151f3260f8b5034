#include "platform/Removal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

#include "platform/CopyEngine.h"
#include "platform/CopyWorkItems.h"
#include "platform/Descriptor.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/PlacingWithoutReplacing.h"
#include "platform/WorkRecord.h"

using CopyEngine::Name;
using CopyEngine::readNames;

namespace {

// What a removal walks through, what it may take and what it must not touch.
struct Removal {
    // What may go, by the trust of the entry point: everything inside the item; what this user
    // owns (a work item of this user's, whose folders may carry a copied original's read-only
    // permissions and get write permission back); of that, only the items a copy made; or only
    // the items a move's copy read, files as they were read.
    enum class Takes { everything, ownItems, madeItems, copiedItems };
    Takes takes = Takes::everything;
    const std::vector<ItemIdentity>* made = nullptr;   // sorted
    const std::vector<ItemVersion>* copied = nullptr;  // sorted
    // When the user was asked to confirm the removal of the item: a folder inside changed since
    // stays.
    std::optional<ChangeMark> confirmedAt;
    // For a sweep of a removal killed in its work folder: the moment from which only that removal
    // reached the item. A folder changed after it was changed by the removal itself, emptying
    // it, and goes on; only what changed between the question and that moment stays.
    std::optional<ChangeMark> takenInAt;
    // For a removal in its work folder that a question came before: the item's `removing` line,
    // noted again with the moment the item arrived there the first time the removal is about to
    // change a folder inside it, and each such folder (see noteEmptying), at the work folder's
    // path `takingInThrough`.
    const QByteArray* takingInThrough = nullptr;
    WorkRecord::Removing takingIn;
    bool takenInNoted = false;
    // For a sweep of a removal killed in its work folder: the folders inside the item that removal
    // noted it was about to empty (sorted). It changed them, and the sweep goes on into them.
    const std::vector<ItemIdentity>* emptying = nullptr;
    // The file system and mount of the item removed; a folder of another is left in place.
    dev_t device = 0;
    std::optional<quint64> mount;  // the mount id, where the kernel reports it
    // What to answer when the item under the name is not the one given: that the name holds
    // another than the item `meant` (ESTALE without), made only then. A message made for each of
    // a hundred thousand items chosen cost more than the check.
    QByteArray replacedName;
    QString meant;
    // The first item left because something is mounted on it, and the first left because it
    // may not be taken.
    std::optional<Error> mounted;
    std::optional<Error> others;
    int kept = 0;     // items left in place
    int removed = 0;  // items removed inside the item

    bool ownOnly() const { return takes == Takes::ownItems || takes == Takes::madeItems; }
    Error replaced() const {
        return meant.isEmpty() ? systemError(ESTALE) : nameHoldsAnotherItem(replacedName, meant, QStringLiteral("it was left as it is"));
    }
};

std::atomic<void (*)()> beforeEmptying{nullptr};

// Whether the time stamped (a status change time) falls after `moment` beyond doubt. A time of
// whole seconds in the second of the moment may be either side of it: it is not.
bool changedAfter(qint64 seconds, qint64 nanoseconds, const ChangeMark& moment) {
    if (nanoseconds == 0) return seconds > moment.seconds;
    return seconds > moment.seconds || (seconds == moment.seconds && nanoseconds > moment.nanoseconds);
}

// The moment now by the fine clock: no status change time stamped before it is later.
ChangeMark fineMomentNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return {qint64(now.tv_sec), qint64(now.tv_nsec)};
}

// Before a removal in its work folder changes a folder inside the item, it notes that folder,
// and the first time, the moment the item arrived there: a sweep after a kill then goes on into
// the folders the removal itself changed, and keeps only the others changed after the question.
// The moment, read by the fine clock once only the removal reached the item, tells what a sweep
// changed later (a sweep killed in turn); the folders the removal changes are told by their
// notes, not by their times: the kernel stamps a change by its coarse clock, which may still lag
// the moment, and a removal that waited for it to pass, a tick or a few for each item, took
// three times as long over two thousand folders chosen.
void noteEmptying(Removal& removal, const ItemIdentity& folder) {
    if (!removal.takingInThrough) return;
    const bool first = !std::exchange(removal.takenInNoted, true);
    WorkRecord::noteEmptying(*removal.takingInThrough, folder, first ? std::optional(removal.takingIn.takenInAt) : std::nullopt);
}

// The facts a removal judges an item by, the item not followed, its birth among them (see
// ItemIdentity), in the one call: 0, or the error.
int itemFacts(int parent, const char* name, int flags, struct statx& facts) {
    return ::statx(parent, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                   STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_MNT_ID | STATX_MTIME | STATX_CTIME | STATX_BTIME,
                   &facts) == 0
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

const ItemIdentity& numberOf(const ItemIdentity& identity) { return identity; }
const ItemIdentity& numberOf(const ItemVersion& item) { return item.identity; }

// Why the item examined may not be taken, as a sentence with "%1" for its name; none when it may.
// `top`: the item the removal began with, which its identity proves.
std::optional<QString> whyKept(const struct statx& facts, const Removal& removal, bool top) {
    if (removal.ownOnly() && facts.stx_uid != ::geteuid())
        return QStringLiteral("\u201C%1\u201D was left in place because it belongs to another user.");
    // What was moved inside after the user was asked: only a folder can bring in what its mover
    // could not remove himself (whoever may move a file may as well unlink it where it was, while
    // a folder others may write to can hold a read-only one of the user's), and a folder moved
    // into another takes a new status change time, as does one whose items changed.
    if (!top && removal.confirmedAt && S_ISDIR(facts.stx_mode) &&
        changedSince(facts.stx_ctime.tv_sec, facts.stx_ctime.tv_nsec, *removal.confirmedAt) &&
        !(removal.takenInAt && changedAfter(facts.stx_ctime.tv_sec, facts.stx_ctime.tv_nsec, *removal.takenInAt)) &&
        !(removal.emptying && holdsIdentity(*removal.emptying, identityOf(facts))))
        return QStringLiteral("\u201C%1\u201D was left in place because it was put there or changed after you were asked to confirm the deletion.");
    const ItemIdentity identity = identityOf(facts);
    if (removal.takes == Removal::Takes::madeItems &&
        !holdsIdentity(*removal.made, identity))
        return QStringLiteral("\u201C%1\u201D was left in place because the copy did not make it.");
    if (removal.takes == Removal::Takes::copiedItems) {
        const auto [first, last] = std::equal_range(
            removal.copied->begin(), removal.copied->end(), identity, [](const auto& a, const auto& b) { return numberOf(a) < numberOf(b); });
        const auto read = std::find_if(first, last, [&](const ItemVersion& item) { return item.identity == identity; });
        if (read == last)
            return QStringLiteral("\u201C%1\u201D was left in place because it was not copied.");
        // A folder's date changes as its items go; a file's only when it is written.
        if (!S_ISDIR(facts.stx_mode) &&
            (read->modifiedSeconds != facts.stx_mtime.tv_sec || read->modifiedNanoseconds != facts.stx_mtime.tv_nsec))
            return QStringLiteral("\u201C%1\u201D was left in place because it changed after it was copied.");
    }
    return std::nullopt;
}

// Removes `name` of the open folder `parent`; `shown` is its path from the item the removal
// began with (`top`), to name an item left in place. With `expected`, only the item of that
// identity goes. What is mounted inside (a folder or a single file) is never entered or removed:
// the rest goes, the mounted item and the folders holding it stay, and `removal` keeps the error
// that names it.
FileResult removeAt(int parent, const char* name, const QByteArray& shown, Removal& removal, bool top = false,
                    const std::optional<ItemIdentity>& expected = std::nullopt, const struct statx* examined = nullptr) {
    struct statx facts {};
    if (examined) facts = *examined;
    else if (const int error = itemFacts(parent, name, 0, facts)) return systemError(error);
    if (expected && identityOf(facts) != *expected) return removal.replaced();
    // Leaves the item in place; the first one left for each reason is named in the error.
    const auto keep = [&](std::optional<Error>& first, int code, const QString& message) -> FileResult {
        if (!first) first = Error::make(ErrorDomain::posix, code, message.arg(displayText(shown)));
        ++removal.kept;
        return std::nullopt;
    };
    const auto keepMounted = [&] {
        return keep(removal.mounted, EBUSY, QStringLiteral("\u201C%1\u201D was left in place because something is mounted on it."));
    };
    if (const std::optional<QString> reason = whyKept(facts, removal, top)) return keep(removal.others, EPERM, *reason);
    if (!S_ISDIR(facts.stx_mode)) {
        if (::unlinkat(parent, name, 0) == 0) {
            ++removal.removed;
            return std::nullopt;
        }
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
    if (const int error = itemFacts(folder.get(), "", AT_EMPTY_PATH, opened)) return systemError(error);
    if (identityOf(opened) != identityOf(facts) ||
        ((opened.stx_mask & facts.stx_mask & STATX_MNT_ID) && opened.stx_mnt_id != facts.stx_mnt_id))
        return systemError(EAGAIN);
    if (removal.ownOnly()) (void)::fchmod(folder.get(), (facts.stx_mode & 07777) | S_IRWXU);
    std::vector<Name> names;
    if (const int error = readNames(folder.get(), names)) return systemError(error);
    const int keptBefore = removal.kept;
    if (!top && !names.empty()) {
        noteEmptying(removal, identityOf(facts));
        if (const auto hook = beforeEmptying.load()) hook();
    }
    for (const Name& child : names) {
        // A file goes at once where everything inside may go; one that refuses because something
        // is mounted on it is examined, as is every item where only some may go.
        if (removal.takes == Removal::Takes::everything && child.type != DT_DIR && child.type != DT_UNKNOWN) {
            if (::unlinkat(folder.get(), child.text.c_str(), 0) == 0) {
                ++removal.removed;
                continue;
            }
            if (errno != EISDIR && errno != EBUSY) return systemError(errno);
        }
        const QByteArray childShown = shown + '/' + QByteArray::fromStdString(child.text);
        if (FileResult failed = removeAt(folder.get(), child.text.c_str(), childShown, removal)) return failed;
    }
    // It still holds what was left in place.
    if (removal.kept != keptBefore) return std::nullopt;
    // By its name only an empty folder goes, and the folder emptied was the one examined.
    if (const int error = removeEmptyItem(parent, name, identityOf(facts), false)) return systemError(error);
    ++removal.removed;
    return std::nullopt;
}

// Removes `name` of the open folder `folder` and what `removal` may take inside it, without the
// protected-location check; with `expected`, only while the name holds that item; `examined`: the
// item's facts, when the caller has just asked for them.
FileResult removeTreeAt(int folder, const QByteArray& name, Removal& removal,
                        const std::optional<ItemIdentity>& expected = std::nullopt, const struct statx* examined = nullptr) {
    struct statx facts {}, holder {};
    if (examined) facts = *examined;
    else if (const int error = itemFacts(folder, name.constData(), 0, facts)) return systemError(error);
    removal.device = deviceOf(facts);
    // The mount of the folder that holds the item: an item that is itself a mount root is left. A
    // file tells that itself where the kernel reports it, and a hundred thousand files chosen one
    // by one would ask about their folder once each.
    if ((S_ISDIR(facts.stx_mode) || !(facts.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) &&
        itemFacts(folder, "", AT_EMPTY_PATH, holder) == 0 && (holder.stx_mask & STATX_MNT_ID))
        removal.mount = holder.stx_mnt_id;
    // The item examined is the one removeAt judges: asked about once, not twice in a row.
    if (FileResult failed = removeAt(folder, name.constData(), name, removal, true, expected, &facts)) return failed;
    return removal.mounted ? removal.mounted : removal.others;
}

// The folder that holds the item at `path`, as a path handle (removing needs no right to list
// it), and the item's name in it; EBUSY for the root, which has none.
FileResult openHolder(const QByteArray& path, Descriptor& folder, QByteArray& name) {
    name = lastComponent(path);
    if (name.isEmpty()) return systemError(EBUSY);
    folder.reset(::open(parentPath(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return systemError(errno);
    return std::nullopt;
}

// Whether another user may rename what the folder examined holds: one others may write to, or
// another user's. The sticky bit keeps each user to their own items, but not the folder's owner,
// who may rename any of them; root, who owns the shared sticky folders of the system (/tmp), may
// remove any item wherever it is, and no work folder keeps anything from that. `user`: this
// process's effective user.
bool othersMayRename(const struct stat& folder, uid_t user) {
    if (folder.st_mode & S_ISVTX) return folder.st_uid != user && folder.st_uid != 0;
    return (folder.st_mode & 022) != 0 || folder.st_uid != user;
}

std::atomic<void (*)()> beforeTakingIn{nullptr};
std::atomic<void (*)()> afterTakingIn{nullptr};

// A private work folder of this user's, made in a folder others may rename in, where the items
// removed from there are taken to be removed.
struct Place {
    ItemIdentity holder;    // the folder it is in
    Descriptor destination; // that folder
    QByteArray path;        // the work folder's, as recorded
    QByteArray name;        // in `destination`
    QByteArray marker;
    Descriptor folder;      // the work folder, opened
    ItemIdentity identity;  // of the work folder
    // An item that could not be put back stays in it, and so does the folder, still recorded: the
    // user is told where, and once this process has ended a start's sweep puts the item back when
    // its name is free (removing nothing but what the removal would have), or tells where it waits.
    bool holdsWhatStays = false;
};

// Renames `name` of `folder` to the same name in the work folder: 0, or the error. Nothing else is
// ever under that name there, so where a file system cannot refuse to replace, a plain rename
// does (a file's second name made there and its first removed would take whatever holds the
// first by then).
int takeIn(const Place& place, int folder, const QByteArray& name) {
    if (::renameat2(folder, name.constData(), place.folder.get(), name.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    return ::renameat(folder, name.constData(), place.folder.get(), name.constData()) == 0 ? 0 : errno;
}

// Puts `name` of the work folder back under its name in `folder`; false when that name is taken
// by now, and it stays in the work folder.
bool putBack(Place& place, const QByteArray& name, int folder) {
    if (renameAtWithoutReplacing(place.folder.get(), name, folder, name) == 0) return true;
    place.holdsWhatStays = true;
    return false;
}

Error leftInWorkFolderError(const QString& what, const Place& place) {
    return Error::make(ErrorDomain::posix, EEXIST,
                       QStringLiteral("%1 could not be put back, because its name was taken meanwhile, and is in \u201C%2\u201D.")
                           .arg(what, displayText(place.path)));
}

}  // namespace

struct RemovalPlaces {
    std::vector<std::unique_ptr<Place>> made;
    // The folders a work folder was needed in and could not be made in, with the error why.
    std::vector<std::pair<ItemIdentity, int>> refused;
    // The folder that held the chosen item before, at its path then, kept open for the next item
    // of the same folder: a command over a hundred thousand items of one folder opened it by its
    // path once for each, as many calls again as removing them.
    QByteArray heldPath;
    Descriptor held;
    // This process's effective user, asked once for the command rather than once for each item.
    uid_t user = ::geteuid();
};

namespace {

// The work folder in the open folder `folder` at `folderPath` (empty: as the kernel names it),
// made the first time; none where nobody else may rename what the folder holds: the item is then
// removed where it is. Where one is needed and cannot be made (a full volume), none, and
// `unmade` is the error why.
Place* placeIn(RemovalPlaces& places, int folder, const QByteArray& folderPath, int& unmade) {
    unmade = 0;
    struct stat facts {};
    if (::fstat(folder, &facts) != 0) {
        unmade = errno;
        return nullptr;
    }
    if (!othersMayRename(facts, places.user)) return nullptr;
    const ItemIdentity holder = identityOf(facts);
    for (const std::unique_ptr<Place>& place : places.made)
        if (place->holder == holder) return place.get();
    for (const auto& [folderRefused, error] : places.refused)
        if (folderRefused == holder) {
            unmade = error;
            return nullptr;
        }
    auto place = std::make_unique<Place>();
    place->holder = holder;
    place->destination.reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    // A folder without a path was removed meanwhile, with the item.
    const QByteArray path = folderPath.isEmpty() ? CopyWorkItems::pathOf(folder) : folderPath;
    CopyWorkItems::MadeFolder made;
    FileResult failed = !place->destination ? systemError(errno)
                        : path.isEmpty()    ? systemError(ENOENT)
                                            : CopyWorkItems::makeFolderIn(place->destination.get(), path, made, WorkRecord::Kind::removal);
    if (failed) {
        unmade = failed->code ? failed->code : EIO;
        places.refused.emplace_back(holder, unmade);
        return nullptr;
    }
    place->path = joinedPath(path, made.name);
    place->name = made.name;
    place->marker = made.marker;
    place->folder.reset(made.descriptor);
    if (const std::optional<ItemIdentity> made = identityOfOpen(place->folder.get())) place->identity = *made;
    places.made.push_back(std::move(place));
    return places.made.back().get();
}

bool isFullVolume(int error) { return error == ENOSPC || error == EDQUOT; }

// What an item was to leave its folder for, as a refusal for want of room tells it: the user's
// deletion, a move within the volume, or the program's own removal of what it made or moved (a
// copy taken back, a moved item's original).
enum class Leaving { deleted, moved, removed };

// `name` of the open folder `folder` stays for want of room to take it in: where others may
// rename, nothing is removed or moved by its name. In place, where only this user may write, no
// room is needed. The way out is room alone: a move of the item out of such a folder needs the
// same room (onto another volume, its original stays for want of it), so none is offered.
Error noRoomError(int folder, const QByteArray& name, Leaving leaving = Leaving::deleted) {
    const QString volume = volumeNamed(CopyWorkItems::pathOf(folder));
    const QString why = leaving == Leaving::moved
                            ? QStringLiteral("\u201C%1\u201D was left as it is, because %2 is full and there is no room on the volume to "
                                             "move it safely. Free some space elsewhere on that volume and the move can go ahead.")
                        : leaving == Leaving::deleted
                            ? QStringLiteral("\u201C%1\u201D was left as it is, because %2 is full and there is no room on the volume to "
                                             "delete it safely. Free some space elsewhere on that volume and the deletion can go ahead.")
                            : QStringLiteral("\u201C%1\u201D was left as it is, because %2 is full and there is no room on the volume to "
                                             "delete it safely. Free some space elsewhere on that volume, then delete it.");
    return Error::make(ErrorDomain::posix, ENOSPC, why.arg(displayText(name), volume));
}

Leaving leavingFor(const Removal& removal) {
    return removal.takes == Removal::Takes::everything ? Leaving::deleted : Leaving::removed;
}

// Why `name` stays where no work folder could be made beside it (`error`): checked and removed
// there by its name, another item could take its place between the two.
Error workFolderRefusedError(int folder, const QByteArray& name, int error, Leaving leaving = Leaving::deleted) {
    if (isFullVolume(error)) return noRoomError(folder, name, leaving);
    if (error == EAGAIN)
        return Error::make(ErrorDomain::posix, EAGAIN,
                           QStringLiteral("Another program kept putting its own folders where the work folder was to be made, so it was left as it is."));
    // Refused for want of a right (a folder this user may not write to, a read-only file system):
    // the removal would have been refused for the same reason.
    return systemError(error);
}

// Whether this user may write into the folder `name` of the open folder `folder`, while that is
// `expected`: asked of the very folder held open, through its name in /proc.
bool mayWriteInto(int folder, const QByteArray& name, const ItemIdentity& expected) {
    const Descriptor item(::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!item || ::fstat(item.get(), &facts) != 0 || identityOf(facts) != expected) return true;
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(item.get());
    return ::faccessat(AT_FDCWD, link.constData(), W_OK, AT_EACCESS) == 0;
}

// The rename of `name` of the open folder `folder` into the work folder was refused with `error`.
// Nothing goes by its name where others may rename: whatever was checked there could be another
// item by the time it is removed. The refusal is the item's own only while the name holds it and
// it is one that cannot move: a folder this user may not write to (its ".." would change), which
// goes only while it holds nothing (rmdir(2) takes nothing else, and whoever could put another
// empty item in its place could as well have removed that one); another user's item in a sticky
// folder, or one the system keeps from change; a mount. Otherwise the name held, at that moment,
// another item that this user may not move (another user's folder): it is left, and so is the
// item given.
FileResult refusedTakingIn(int folder, const QByteArray& name, const ItemIdentity& expected, int error, Removal& removal) {
    if (error == ENOENT) return systemError(error);
    if (isFullVolume(error)) return noRoomError(folder, name, leavingFor(removal));
    struct statx facts {};
    if (itemFacts(folder, name.constData(), 0, facts) != 0 || identityOf(facts) != expected) return removal.replaced();
    switch (error) {
    case EACCES:
        if (!S_ISDIR(facts.stx_mode) || mayWriteInto(folder, name, expected)) return removal.replaced();
        if (const int failed = removeEmptyItem(folder, name, expected, false)) return systemError(failed == ENOTEMPTY ? EACCES : failed);
        return std::nullopt;
    case EPERM:
        if (facts.stx_uid != ::geteuid() || (facts.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)))
            return systemError(EPERM);
        return removal.replaced();
    case EBUSY:
        return Error::make(ErrorDomain::posix, EBUSY,
                           QStringLiteral("\u201C%1\u201D was left in place because something is mounted on it.").arg(displayText(name)));
    default:
        return systemError(error);
    }
}

// Removes `name` of the open folder `folder` (at `folderPath`) while it is `expected`, and what
// `removal` may take inside it: through the work folder there where one is needed, else in place,
// where the facts `examined` of the item under the name, when given, are its own.
FileResult removeFrom(RemovalPlaces& places, int folder, const QByteArray& folderPath, const QByteArray& name,
                      const ItemIdentity& expected, Removal& removal, const struct statx* examined = nullptr) {
    int unmade = 0;
    Place* place = placeIn(places, folder, folderPath, unmade);
    if (unmade) return workFolderRefusedError(folder, name, unmade, leavingFor(removal));
    if (!place) return removeTreeAt(folder, name, removal, expected, examined);
    // What the user chose is noted with the work folder before it is taken in: a sweep after a
    // kill removes that item only, and puts back whatever else the rename took.
    if (removal.takes == Removal::Takes::everything) {
        removal.takingIn = {expected, removal.confirmedAt.value_or(ChangeMark{}), {}, {}};
        WorkRecord::noteRemoving(place->path, removal.takingIn);
    }
    if (const auto hook = beforeTakingIn.load()) hook();
    if (const int error = takeIn(*place, folder, name)) return refusedTakingIn(folder, name, expected, error, removal);
    // From now on only this process reaches the item.
    if (removal.takes == Removal::Takes::everything && removal.confirmedAt) {
        removal.takingIn.takenInAt = fineMomentNow();
        removal.takingInThrough = &place->path;
        removal.takenInNoted = false;
    }
    if (const auto hook = afterTakingIn.load()) hook();
    // The rename took whatever the name held at that instant; what arrived is what the removal
    // judges.
    struct statx arrived {};
    const bool there = itemFacts(place->folder.get(), name.constData(), 0, arrived) == 0;
    if (there && identityOf(arrived) != expected) {
        const Error replaced = removal.replaced();
        if (!putBack(*place, name, folder))
            return leftInWorkFolderError(QStringLiteral("The item that took the name \u201C%1\u201D").arg(displayText(name)), *place);
        return replaced;
    }
    FileResult result = removeTreeAt(place->folder.get(), name, removal, expected, there ? &arrived : nullptr);
    // What was left in place goes back where it was, with the folders that hold it. Without an
    // error the item is gone, and nobody else puts anything under its name here.
    struct stat left {};
    if (result && ::fstatat(place->folder.get(), name.constData(), &left, AT_SYMLINK_NOFOLLOW) == 0 && !putBack(*place, name, folder))
        return leftInWorkFolderError(QStringLiteral("What is left of \u201C%1\u201D").arg(displayText(name)), *place);
    return result;
}

}  // namespace

Remover::Remover(std::optional<ChangeMark> confirmedAt)
    : confirmedAt(confirmedAt), places(std::make_unique<RemovalPlaces>()) {}

// Each work folder goes once it is empty, its marker last, so that what stays is still proven.
// Another user may have renamed it meanwhile (in a folder others may rename in, he may): it is
// then removed where the kernel names the folder held open now, while that name holds it. Its
// record goes with it, and only then.
Remover::~Remover() {
    for (const std::unique_ptr<Place>& place : places->made) {
        if (place->holdsWhatStays) continue;
        (void)::unlinkat(place->folder.get(), place->marker.constData(), 0);
        int error = removeEmptyItem(place->destination.get(), place->name, place->identity);
        if (error == ESTALE || error == ENOENT) {
            Descriptor holder;
            QByteArray name;
            const QByteArray now = CopyWorkItems::pathOf(place->folder.get());
            if (!now.isEmpty() && !openHolder(now, holder, name)) error = removeEmptyItem(holder.get(), name, place->identity);
        }
        if (error == 0) WorkRecord::noteFinished(place->path);
    }
}

FileResult Remover::removeChosenItem(const QByteArray& path, const ItemIdentity& chosen, bool* partly) {
    if (partly) *partly = false;
    const QByteArray name = lastComponent(path);
    if (name.isEmpty()) return protectedLocationError(path).value_or(systemError(EBUSY));
    // The item is still looked for by its name in the folder held, and only the one chosen goes.
    // The path of the folder is made only when it is not plainly the one held.
    const QByteArray& held = places->heldPath;
    const bool inHeld = places->held && path.size() == held.size() + 1 + name.size() && path.startsWith(held) && path[held.size()] == '/';
    const QByteArray holder = inHeld ? held : parentPath(path);
    if (!places->held || places->heldPath != holder) {
        places->heldPath.clear();
        places->held.reset(::open(holder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!places->held) return systemError(errno);
        places->heldPath = holder;
    }
    const int folder = places->held.get();
    // The item under the name, as holdsChosenItem compares it; where it is removed in place, what
    // is asked here is what the removal judges it by.
    struct statx facts {};
    if (const int error = itemFacts(folder, name.constData(), 0, facts)) return systemError(error);
    Removal removal;
    removal.replacedName = name;
    removal.meant = QStringLiteral("chosen");
    if (identityOf(facts) != chosen) return removal.replaced();
    // Only a folder can be the root, the home folder or where a volume is mounted: the check,
    // which resolves the folders above and reads the mount table, is left out for the rest (for a
    // hundred thousand files chosen, it cost more than removing them), and for a folder that
    // shows it is none of them (for two thousand folders chosen, it cost as much as `rm -rf`).
    if (S_ISDIR(facts.stx_mode) && mayBeProtectedLocation(facts))
        if (FileResult refused = protectedLocationError(path)) return refused;
    removal.confirmedAt = confirmedAt;
    FileResult result = removeFrom(*places, folder, holder, name, chosen, removal, &facts);
    if (partly) *partly = result && removal.removed > 0;
    return result;
}

FileResult Remover::takeBackPlacedCopy(int folder, const QByteArray& name, const ItemIdentity& placed,
                                       const std::vector<ItemIdentity>& made) {
    Removal removal;
    removal.takes = Removal::Takes::madeItems;
    removal.made = &made;
    return removeFrom(*places, folder, {}, name, placed, removal);
}

FileResult Remover::removeMovedSource(int folder, const QByteArray& name, const ItemIdentity& staged,
                                      const std::vector<ItemVersion>& copied) {
    Removal removal;
    removal.takes = Removal::Takes::copiedItems;
    removal.copied = &copied;
    removal.replacedName = name;
    removal.meant = QStringLiteral("moved");
    return removeFrom(*places, folder, {}, name, staged, removal);
}

FileResult Remover::takeOutMovedItem(int folder, const QByteArray& name, const ItemIdentity& expected, int& work,
                                     ItemVersion& arrived) {
    work = -1;
    int unmade = 0;
    Place* place = placeIn(*places, folder, {}, unmade);
    if (unmade) return workFolderRefusedError(folder, name, unmade, Leaving::moved);
    if (!place) return std::nullopt;
    // Noted before it is taken in: a sweep after a kill puts it back, and looks for the work folder
    // by its identity when another user renamed it, or the folder it is in.
    WorkRecord::noteMoving(place->path, expected);
    if (const auto hook = beforeTakingIn.load()) hook();
    if (const int error = takeIn(*place, folder, name)) {
        if (isFullVolume(error)) return noRoomError(folder, name, Leaving::moved);
        // Refused for the item's own reason (a folder this user may not write to, whose ".."
        // would change), or the name held, at that moment, another item this user may not move.
        struct statx facts {};
        if (error != ENOENT && (identityFactsAt(folder, name.constData(), 0, facts) != 0 || identityOf(facts) != expected))
            return systemError(ESTALE);
        return systemError(error);
    }
    if (const auto hook = afterTakingIn.load()) hook();
    // The rename took whatever the name held at that instant; nobody else can reach it now.
    struct statx facts {};
    if (const int error = identityFactsAt(place->folder.get(), name.constData(), 0, facts)) return systemError(error);
    if (identityOf(facts) != expected) {
        if (!putBack(*place, name, folder))
            return leftInWorkFolderError(QStringLiteral("The item that took the name \u201C%1\u201D").arg(displayText(name)), *place);
        return systemError(ESTALE);
    }
    work = place->folder.get();
    arrived = versionOf(facts);
    return std::nullopt;
}

FileResult Remover::putBackMovedItem(int folder, const QByteArray& name) {
    int unmade = 0;
    Place* place = placeIn(*places, folder, {}, unmade);
    if (!place) return systemError(unmade ? unmade : EINVAL);
    if (!putBack(*place, name, folder))
        return leftInWorkFolderError(QStringLiteral("\u201C%1\u201D").arg(displayText(name)), *place);
    return std::nullopt;
}

bool removedInPlace(int folder) {
    struct stat facts {};
    return ::fstat(folder, &facts) == 0 && !othersMayRename(facts, ::geteuid());
}

FileResult removeChosenItem(const QByteArray& path, const ItemIdentity& chosen, std::optional<ChangeMark> confirmedAt) {
    return Remover(confirmedAt).removeChosenItem(path, chosen);
}

FileResult takeBackPlacedCopy(int folder, const QByteArray& name, const ItemIdentity& placed,
                              const std::vector<ItemIdentity>& made) {
    return Remover().takeBackPlacedCopy(folder, name, placed, made);
}

FileResult removeMovedSource(int folder, const QByteArray& name, const ItemIdentity& staged,
                             const std::vector<ItemVersion>& copied) {
    return Remover().removeMovedSource(folder, name, staged, copied);
}

FileResult clearRemovalWorkFolder(const QByteArray& path, const ItemIdentity& made, const WorkRecord::Item& recorded,
                                  std::optional<Error>* leftInPlace, QByteArray* movedBack) {
    Descriptor holder;
    QByteArray name;
    if (FileResult failed = openHolder(path, holder, name)) return failed;
    const Descriptor work(::openat(holder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!work) return systemError(errno);
    struct statx facts {};
    if (identityFactsAt(work.get(), "", AT_EMPTY_PATH, facts) != 0 || identityOf(facts) != made || facts.stx_uid != ::geteuid())
        return systemError(ESTALE);
    std::vector<Name> names;
    if (const int error = readNames(work.get(), names)) return systemError(error);
    std::optional<Error> stays;
    for (const Name& entry : names) {
        const QByteArray itemName = QByteArray::fromStdString(entry.text);
        if (itemName == recorded.marker) continue;
        struct statx item {};
        if (itemFacts(work.get(), entry.text.c_str(), 0, item) != 0) continue;
        if (recorded.removing && identityOf(item) == recorded.removing->identity) {
            Removal removal;
            if (recorded.removing->confirmedAt != ChangeMark{}) removal.confirmedAt = recorded.removing->confirmedAt;
            if (recorded.removing->takenInAt != ChangeMark{}) removal.takenInAt = recorded.removing->takenInAt;
            std::vector<ItemIdentity> emptying(recorded.removing->emptying.cbegin(), recorded.removing->emptying.cend());
            std::sort(emptying.begin(), emptying.end());
            removal.emptying = &emptying;
            FileResult kept = removeTreeAt(work.get(), itemName, removal, recorded.removing->identity);
            if (leftInPlace && kept && !*leftInPlace) *leftInPlace = std::move(kept);
            if (itemFacts(work.get(), entry.text.c_str(), 0, item) != 0) continue;
        }
        // Nobody else can reach the work folder, so the name there holds what was examined.
        if (renameAtWithoutReplacing(work.get(), itemName, holder.get(), itemName) != 0) {
            if (!stays)
                stays = Error::make(ErrorDomain::posix, EEXIST,
                                    QStringLiteral("\u201C%1\u201D could not be put back, because its name was taken meanwhile, and is in \u201C%2\u201D.")
                                        .arg(displayText(itemName), displayText(path)));
        } else if (movedBack && recorded.moving && identityOf(item) == *recorded.moving) {
            *movedBack = itemName;
        }
    }
    if (stays) return stays;
    (void)::unlinkat(work.get(), recorded.marker.constData(), 0);
    if (const int error = removeEmptyItem(holder.get(), name, made)) return systemError(error);
    return std::nullopt;
}

FileResult removeProvenWorkItem(const QByteArray& path, const ItemIdentity& made) {
    Descriptor folder;
    QByteArray name;
    if (FileResult failed = openHolder(path, folder, name)) return failed;
    Removal removal;
    removal.takes = Removal::Takes::ownItems;
    return removeTreeAt(folder.get(), name, removal, made);
}

FileResult removePrivateItem(const QByteArray& path) {
    if (FileResult refused = protectedLocationError(path)) return refused;
    Descriptor folder;
    QByteArray name;
    if (FileResult failed = openHolder(path, folder, name)) return failed;
    Removal removal;
    return removeTreeAt(folder.get(), name, removal);
}

FileResult removeWhatTheCopyMade(int folder, const QByteArray& name) {
    Removal removal;
    removal.takes = Removal::Takes::ownItems;
    return removeTreeAt(folder, name, removal);
}

int removeEmptyItem(int folder, const QByteArray& name, const ItemIdentity& identity, bool ownOnly) {
    struct statx facts {};
    if (const int error = identityFactsAt(folder, name.constData(), 0, facts)) return error;
    if (identityOf(facts) != identity || (ownOnly && facts.stx_uid != ::geteuid())) return ESTALE;
    if (S_ISDIR(facts.stx_mode)) return ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
    if (!S_ISREG(facts.stx_mode) || facts.stx_size != 0) return ENOTEMPTY;
    return ::unlinkat(folder, name.constData(), 0) == 0 ? 0 : errno;
}

void injectBeforeTakingIn(void (*hook)()) { beforeTakingIn.store(hook); }

void injectAfterTakingIn(void (*hook)()) { afterTakingIn.store(hook); }

void injectBeforeEmptyingFolder(void (*hook)()) { beforeEmptying.store(hook); }
