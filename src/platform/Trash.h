#pragma once

#include <QByteArray>
#include <QList>

#include <map>
#include <memory>
#include <optional>
#include <sys/types.h>

#include "platform/Dispatch.h"
#include "platform/Error.h"
#include "platform/ItemIdentity.h"

// The desktop's Trash, as the freedesktop.org Trash standard lays it out: an item goes to
// the home trash ($XDG_DATA_HOME/Trash) when it lives on the same file system, else to the
// Trash of its own volume ($topdir/.Trash/$uid when the volume provides one, else
// $topdir/.Trash-$uid), which is used only as a folder of this user's that no one else may
// enter; a volume without one has no Trash. Each trashed item gets a ".trashinfo" record of where
// it came from, so any desktop can restore it. Everything works on native paths.
namespace Trash {

// An item as it went to the Trash: all that putting it back needs, so that only that item comes
// back, and only into the folder it left.
struct Trashed {
    QByteArray location;      // its path in the "files" folder of the Trash it went to
    QByteArray original;      // the path it left, as its record gives it
    ItemVersion item;         // the item as it arrived in the Trash
    ItemIdentity folderLeft;  // the folder it left
    // The top folder of the volume whose Trash it went to; empty for the home Trash.
    QByteArray volumeTop;
};

struct Outcome {
    std::optional<Trashed> trashed;  // on success
    std::optional<Error> error;
};

// Moves the item to the Trash and says where it went and which folder it left, for putting it
// back. The root, the home folder, mount points and the Trash folders themselves are refused.
// With `chosen`, only the item of that identity goes (compared as holdsChosenItem does): when
// `path` names another item by now, it is left where it is and the error says so.
Outcome moveToTrash(const QByteArray& path, const std::optional<ItemIdentity>& chosen = std::nullopt);

// Moves many items to the Trash one after another, each as moveToTrash does, but finds and makes
// each Trash folder once rather than once an item, and remembers the names it took in each, so
// that the thousandth item of one name does not try again every name taken before it. For one
// thread at a time; a Trash folder removed while it works is made again.
class Mover {
public:
    Mover();
    ~Mover();
    Mover(const Mover&) = delete;
    Mover& operator=(const Mover&) = delete;

    Outcome moveToTrash(const QByteArray& path, const std::optional<ItemIdentity>& chosen = std::nullopt);

private:
    struct Place;
    // The Trash folder for an item on `device` in the resolved `folder`, made ready, or the
    // error that says why there is none.
    Place* placeFor(dev_t device, const QByteArray& folder, const QByteArray& name, std::optional<Error>& error);
    // Opens the Trash folder of a place (again), with its "files" and "info" folders, making
    // what is missing; the error says why there is none (`name` the item's, for the message).
    static std::optional<Error> open(Place& place, const QByteArray& name);

    struct ItemFolder;
    std::unique_ptr<ItemFolder> itemFolder;  // the folder the last item came from

    std::map<QByteArray, std::unique_ptr<Place>> places;  // by volume top (the home Trash: empty)
    Place* home = nullptr;                                // one of them, once made
    dev_t homeDevice = 0;
    // The volume top of the folder the last item on another volume came from: items come a
    // folder at a time.
    QByteArray lastFolder, lastTop;
};

// Puts a trashed item back, as Restorer::putBackIntoFolderLeft does.
std::optional<Error> putBackIntoFolderLeft(const Trashed& item);

// Puts trashed items back, one after another, each only into the folder it left and from the
// Trash it went to, and removes their records. Each Trash is opened once, checked as Mover checks
// it, and held open with its "files" and "info" folders: an item is checked, renamed and its record
// removed through those, never through the Trash's path looked up again, which on a volume whose
// top the group may write to another member may point at another folder (the user's home Trash
// with its private items) between two calls. The records are removed beside the renames, many at
// a time: where the file system hands a file's blocks back to the disk as it is removed (ext4
// mounted with "discard" and no journal), removing a record waits for the disk, and a hundred
// thousand records one at a time take minutes. Their removal stays at most recordsBehind records
// behind the renames, so a put back cut short (killed) leaves no more records than that of items
// already back. For one thread at a time.
class Restorer {
public:
    Restorer();
    ~Restorer();
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

    // Puts `item` back under the name it had, into the folder it left while the path it left
    // still leads there (the folder's own name not followed), never replacing an item that took
    // that name meanwhile, and only while the Trash still holds the item as it arrived there.
    // Where it cannot, the item stays in the Trash and the error says why; its code is ENOENT
    // only when nothing is left of the item to put back (the Trash emptied since), EEXIST when a
    // new item holds its name in that folder. Where the folder it left is no longer at its path,
    // or the Trash of a volume is not at its place (the volume not mounted now, or its Trash
    // renamed aside), the error is the "putBack" one that says so (folderLeftGone,
    // trashUnreachable): the item is still in that Trash, for another try.
    std::optional<Error> putBackIntoFolderLeft(const Trashed& item);
    // Waits until the records of the items put back so far are gone.
    void finish();

    static constexpr qsizetype recordsBehind = 128;

private:
    struct OpenTrash;
    struct HeldFolder;
    // The Trash `item` went to, opened and checked once; none (and `error`) when it cannot be.
    std::shared_ptr<const OpenTrash> trashOf(const Trashed& item, std::optional<Error>& error);
    void removeRecords();

    std::map<QByteArray, std::shared_ptr<const OpenTrash>> trashes;  // by the Trash's path
    std::unique_ptr<HeldFolder> lastFolder;  // the folder the last item went back into
    std::shared_ptr<const OpenTrash> recordsTrash;  // the Trash of the records not yet handed on
    QList<QByteArray> records;                      // names in its "info", not yet handed on
    std::unique_ptr<Dispatch::DiskWaits> removals;
};

// For tests: from now on `hook` runs on a put back's thread before each item is put back (the
// moment another user could exchange a Trash or a folder), and `removal` before each record is
// removed, on the thread that removes it (a disk that takes its time); nullptr clears either.
void injectBeforePutBack(void (*hook)());
void injectBeforeRecordRemoval(void (*removal)());

// The home trash folder, whether or not it exists yet.
QByteArray homeTrash();

}  // namespace Trash
