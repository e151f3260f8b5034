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

struct Outcome {
    std::optional<QByteArray> location;  // the item's path inside the Trash, on success
    std::optional<Error> error;
};

// Moves the item to the Trash and says where it went. The root, the home folder, mount points
// and the Trash folders themselves are refused. With `chosen`, only the item of that identity
// goes (compared as holdsChosenItem does): when `path` names another item by now, it is left
// where it is and the error says so.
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

    std::map<QByteArray, std::unique_ptr<Place>> places;  // by volume top (the home Trash: empty)
    Place* home = nullptr;                                // one of them, once made
    dev_t homeDevice = 0;
    // The volume top of the folder the last item on another volume came from: items come a
    // folder at a time.
    QByteArray lastFolder, lastTop;
};

// Brings a trashed item back to `original`, never replacing an item that took that name in
// the meantime, and removes its ".trashinfo" record.
std::optional<Error> putBack(const QByteArray& location, const QByteArray& original);

// Brings many trashed items back, one after another, each as putBack does, while their records
// are removed beside it, many at a time: where the file system hands a file's blocks back to the
// disk as it is removed (ext4 mounted with "discard" and no journal), removing a record waits
// for the disk, and a hundred thousand records one at a time take minutes. An item is back once
// putBack returns; its record is gone once finish() has returned. For one thread at a time.
class Restorer {
public:
    Restorer();
    ~Restorer();
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

    std::optional<Error> putBack(const QByteArray& location, const QByteArray& original);
    // Waits until the records of the items brought back so far are gone.
    void finish();

private:
    void removeRecords();
    QList<QByteArray> records;  // not yet handed on
    std::unique_ptr<Dispatch::DiskWaits> removals;
};

// The home trash folder, whether or not it exists yet.
QByteArray homeTrash();

}  // namespace Trash
