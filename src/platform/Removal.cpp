#include "platform/Removal.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/CopyEngine.h"
#include "platform/Descriptor.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"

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
    // The file system and mount of the item removed; a folder of another is left in place.
    dev_t device = 0;
    std::optional<quint64> mount;  // the mount id, where the kernel reports it
    // What to answer when the item under the name is not the one given.
    std::optional<Error> replaced;
    // The first item left because something is mounted on it, and the first left because it
    // may not be taken.
    std::optional<Error> mounted;
    std::optional<Error> others;
    int kept = 0;  // items left in place

    bool ownOnly() const { return takes == Takes::ownItems || takes == Takes::madeItems; }
};

int examine(int parent, const char* name, int flags, struct statx& facts) {
    return ::statx(parent, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                   STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_MNT_ID | STATX_MTIME, &facts) == 0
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

// Why the item examined may not be taken, as a sentence with "%1" for its name; none when it may.
std::optional<QString> whyKept(const struct statx& facts, const Removal& removal) {
    if (removal.ownOnly() && facts.stx_uid != ::geteuid())
        return QStringLiteral("\u201C%1\u201D was left in place because it belongs to another user.");
    const ItemIdentity identity = identityOf(facts);
    if (removal.takes == Removal::Takes::madeItems &&
        !std::binary_search(removal.made->begin(), removal.made->end(), identity))
        return QStringLiteral("\u201C%1\u201D was left in place because the copy did not make it.");
    if (removal.takes == Removal::Takes::copiedItems) {
        const auto read = std::lower_bound(removal.copied->begin(), removal.copied->end(), identity,
                                           [](const ItemVersion& item, const ItemIdentity& wanted) { return item.identity < wanted; });
        if (read == removal.copied->end() || read->identity != identity)
            return QStringLiteral("\u201C%1\u201D was left in place because it was not copied.");
        // A folder's date changes as its items go; a file's only when it is written.
        if (!S_ISDIR(facts.stx_mode) &&
            (read->modifiedSeconds != facts.stx_mtime.tv_sec || read->modifiedNanoseconds != facts.stx_mtime.tv_nsec))
            return QStringLiteral("\u201C%1\u201D was left in place because it changed after it was copied.");
    }
    return std::nullopt;
}

// Removes `name` of the open folder `parent`; `shown` is its path from the item the removal
// began with, to name an item left in place. With `expected`, only the item of that identity goes.
// What is mounted inside (a folder or a single file) is never entered or removed: the rest goes,
// the mounted item and the folders holding it stay, and `removal` keeps the error that names it.
FileResult removeAt(int parent, const char* name, const QByteArray& shown, Removal& removal,
                    const std::optional<ItemIdentity>& expected = std::nullopt) {
    struct statx facts {};
    if (const int error = examine(parent, name, 0, facts)) return systemError(error);
    if (expected && identityOf(facts) != *expected) return removal.replaced.value_or(systemError(ESTALE));
    // Leaves the item in place; the first one left for each reason is named in the error.
    const auto keep = [&](std::optional<Error>& first, int code, const QString& message) -> FileResult {
        if (!first) first = Error::make(ErrorDomain::posix, code, message.arg(displayText(shown)));
        ++removal.kept;
        return std::nullopt;
    };
    const auto keepMounted = [&] {
        return keep(removal.mounted, EBUSY, QStringLiteral("\u201C%1\u201D was left in place because something is mounted on it."));
    };
    if (const std::optional<QString> reason = whyKept(facts, removal)) return keep(removal.others, EPERM, *reason);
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
    if (identityOf(opened) != identityOf(facts) ||
        ((opened.stx_mask & facts.stx_mask & STATX_MNT_ID) && opened.stx_mnt_id != facts.stx_mnt_id))
        return systemError(EAGAIN);
    if (removal.ownOnly()) (void)::fchmod(folder.get(), (facts.stx_mode & 07777) | S_IRWXU);
    std::vector<Name> names;
    if (const int error = readNames(folder.get(), names)) return systemError(error);
    const int keptBefore = removal.kept;
    for (const Name& child : names) {
        // A file goes at once where everything inside may go; one that refuses because something
        // is mounted on it is examined, as is every item where only some may go.
        if (removal.takes == Removal::Takes::everything && child.type != DT_DIR && child.type != DT_UNKNOWN) {
            if (::unlinkat(folder.get(), child.text.c_str(), 0) == 0) continue;
            if (errno != EISDIR && errno != EBUSY) return systemError(errno);
        }
        const QByteArray childShown = shown + '/' + QByteArray::fromStdString(child.text);
        if (FileResult failed = removeAt(folder.get(), child.text.c_str(), childShown, removal)) return failed;
    }
    // It still holds what was left in place.
    if (removal.kept != keptBefore) return std::nullopt;
    // By its name only an empty folder goes, and the folder emptied was the one examined.
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return systemError(errno);
    return std::nullopt;
}

// Removes `name` of the open folder `folder` and what `removal` may take inside it, without the
// protected-location check; with `expected`, only while the name holds that item.
FileResult removeTreeAt(int folder, const QByteArray& name, Removal& removal,
                        const std::optional<ItemIdentity>& expected = std::nullopt) {
    struct statx facts {}, holder {};
    if (const int error = examine(folder, name.constData(), 0, facts)) return systemError(error);
    removal.device = deviceOf(facts);
    // The mount of the folder that holds the item: an item that is itself a mount root is left.
    if (examine(folder, "", AT_EMPTY_PATH, holder) == 0 && (holder.stx_mask & STATX_MNT_ID))
        removal.mount = holder.stx_mnt_id;
    if (FileResult failed = removeAt(folder, name.constData(), name, removal, expected)) return failed;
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

Error replacedError(const QByteArray& name, const QString& meant) {
    return nameHoldsAnotherItem(name, meant, QStringLiteral("it was left as it is"));
}

}  // namespace

FileResult removeChosenItem(const QByteArray& path, const ItemIdentity& chosen) {
    if (FileResult refused = protectedLocationError(path)) return refused;
    Descriptor folder;
    QByteArray name;
    if (FileResult failed = openHolder(path, folder, name)) return failed;
    struct stat facts {};
    if (const int error = holdsChosenItem(folder.get(), name.constData(), chosen, facts))
        return error == ESTALE ? replacedError(name, QStringLiteral("chosen")) : systemError(error);
    Removal removal;
    removal.replaced = replacedError(name, QStringLiteral("chosen"));
    return removeTreeAt(folder.get(), name, removal, identityOf(facts));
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

FileResult takeBackPlacedCopy(int folder, const QByteArray& name, const ItemIdentity& placed,
                              const std::vector<ItemIdentity>& made) {
    Removal removal;
    removal.takes = Removal::Takes::madeItems;
    removal.made = &made;
    return removeTreeAt(folder, name, removal, placed);
}

FileResult removeMovedSource(int folder, const QByteArray& name, const ItemIdentity& staged,
                             const std::vector<ItemVersion>& copied) {
    Removal removal;
    removal.takes = Removal::Takes::copiedItems;
    removal.copied = &copied;
    removal.replaced = replacedError(name, QStringLiteral("moved"));
    return removeTreeAt(folder, name, removal, staged);
}
