#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <sys/types.h>
#include <vector>

#include "platform/Error.h"
#include "platform/ItemIdentity.h"

// Writing a zip archive in this process, from descriptors of the items it holds. In a folder
// others may write to, another member can put another item under a chosen name, or exchange two
// names, at any moment: a program given the names reads whatever they hold when it gets there. So
// each item is opened relative to the folder that holds it, compared with the identity it was
// chosen or examined by, and read only through that descriptor; the archive gets the rights of
// what was read, not of what the names hold afterwards.
namespace ZipWriting {

// An item to archive: its name in the folder that holds it, and the identity the user chose it by
// (a link's row may carry its target's), when known; without one, the item under the name when
// the archive begins is the one archived.
struct Item {
    QByteArray name;
    std::optional<ItemIdentity> chosen;
};

// An item inside a chosen folder (or chosen itself) that no archive can hold: a FIFO, a socket or
// a device, which are left out, as opening one could block or read a device.
struct LeftOut {
    QByteArray path;  // its place in the archive ("Project/pipe")
    mode_t type = 0;  // its kind (S_IFIFO, S_IFSOCK, S_IFCHR or S_IFBLK)
};

struct Written {
    // Why the archive could not be written, as the user reads it; none when it was.
    std::optional<Error> error;
    // The group and other permissions (of 0077) that everything read allows: each file allows its
    // own, and a folder lets a class read what it holds only when that class may both list and
    // enter it. An access list beyond the mode counts as it works, its named people and groups
    // matched first: its group has what its group entry gives within the mask and every named
    // person and group has as well, and others only what every named one has.
    // Links are stored as links, and FIFOs, sockets and devices are left out, so only files and
    // folders count.
    mode_t allowed = 0077;
    // The one group every file and folder read belongs to; none when they belong to several
    // (`groupsDiffer`) or nothing but links was read.
    std::optional<gid_t> group;
    bool groupsDiffer = false;
    // Whether an access list kept from the group or others the reading an item's mode shows.
    bool narrowedByAccessList = false;
    std::vector<LeftOut> leftOut;
};

// Writes into `archive`, an empty file of this program's own open for reading and writing, a zip
// archive of `items` of the open folder `folder` and everything inside them, as the system's
// `zip -r -y` stores them: folders (empty ones too) as entries of their own, links as links, each
// entry with its permissions, owner and dates, its name's bytes as they are (a name that is UTF-8
// is marked so), file contents deflated at level 6. FIFOs, sockets and devices are left out and
// listed (`leftOut`). Neither the archive nor the items `notEntered` (its
// work folder) are taken in. When an item's name holds another item by now, nothing is archived
// and the error says so, naming it.
Written writeArchive(int folder, const QList<Item>& items, int archive, std::vector<ItemIdentity> notEntered = {});

// The permissions a new file gets where it is made, and whether its folder's default access list
// gave it a list of its own (which may name others, each with what the mask lends).
struct NewFilePermissions {
    mode_t mode = 0;  // of 0777: its owner, group (within the mask) and other entries
    bool accessList = false;
};
// Of the file open as `fd`, just made with the mode `mode`.
NewFilePermissions permissionsOfNewFile(int fd, mode_t mode);

// Gives the file open as `fd`, of this user's, an access list of no more than the owner, group and
// other entries of `mode` (of 0777), as `cp -a` gives a copy its source's list: whoever its
// folder's default list named gets nothing by name. 0 or the system's error.
int keepOnlyModeEntries(int fd, mode_t mode);

}  // namespace ZipWriting
