#pragma once

#include <QByteArray>

#include <optional>

#include "platform/Error.h"

// The desktop's Trash, as the freedesktop.org Trash standard lays it out: an item goes to
// the home trash ($XDG_DATA_HOME/Trash) when it lives on the same file system, else to the
// Trash of its own volume ($topdir/.Trash/$uid when the volume provides one, else
// $topdir/.Trash-$uid). Each trashed item gets a ".trashinfo" record of where it came from, so
// any desktop can restore it. Everything works on native paths.
namespace Trash {

struct Outcome {
    std::optional<QByteArray> location;  // the item's path inside the Trash, on success
    std::optional<Error> error;
};

// Moves the item to the Trash and says where it went. The root, the home folder, mount points
// and the Trash folders themselves are refused.
Outcome moveToTrash(const QByteArray& path);

// Brings a trashed item back to `original`, never replacing an item that took that name in
// the meantime, and removes its ".trashinfo" record.
std::optional<Error> putBack(const QByteArray& location, const QByteArray& original);

// The home trash folder, whether or not it exists yet.
QByteArray homeTrash();

}  // namespace Trash
