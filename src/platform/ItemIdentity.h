#pragma once

#include <QByteArray>
#include <QString>

#include <compare>
#include <optional>

#include "platform/Error.h"

struct stat;
struct statx;

// Which item this is, whatever its names: the device of its file system and its inode. In a
// folder others may write to, another user can give any name to another item between two calls,
// so whatever acts on an item the user chose, or one this program made, compares the item it
// finds under the name with the identity noted when it was chosen or made, and acts only on
// that one.
struct ItemIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    auto operator<=>(const ItemIdentity&) const = default;
};

ItemIdentity identityOf(const struct stat& facts);
ItemIdentity identityOf(const struct statx& facts);
// The item at `path`, a final symbolic link not followed; none when nothing is there.
std::optional<ItemIdentity> identityOf(const QByteArray& path);

// An item as it was at a moment: which item, and when its contents last changed. Undo takes back
// a copy only as it was made (an edited copy is no longer the copy made), and a move removes
// from its source only files as they were copied.
struct ItemVersion {
    ItemIdentity identity;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const ItemVersion&) const = default;
};

ItemVersion versionOf(const struct stat& facts);
// None when nothing is at `path`; a final symbolic link is not followed.
std::optional<ItemVersion> versionOf(const QByteArray& path);

// Whether `name` of the open folder `folder` (or the path `name`, with AT_FDCWD) still holds the
// item the user chose, that item itself: a link's row chooses the link, never its target. 0 when
// it does; ESTALE when another item has the name; else the system's error (ENOENT when nothing
// has). `facts` receives the item under the name, not followed.
int holdsChosenItem(int folder, const char* name, const ItemIdentity& chosen, struct stat& facts);

// The folder an item was in when a command took it out (a move), as noted then: its path, links
// resolved, and which folder it was. Whatever puts the item back puts it only into that folder:
// meanwhile another user may rename it aside and put a folder of theirs, or a link to one, under
// its name.
struct FolderLeft {
    QByteArray path;
    ItemIdentity identity;
};

// The folder held open as `descriptor`, reached as `path`, as the folder an item leaves: its
// identity, and its path as the system names that very folder now; none when it cannot be
// examined.
std::optional<FolderLeft> folderLeftAt(int descriptor, const QByteArray& path);

// The folder an item left, opened again to put the item back: a path handle of the item at
// `left.path`, a final symbolic link not followed, while it is the folder noted; else -1 with
// `error` set: ESTALE when the path reaches another item by now (another folder, a link), else
// the system's error.
int openFolderLeft(const FolderLeft& left, int& error);

// A moment as the file systems stamp what changes after it: the coarse clock the kernel reads for
// status change times, so that whatever an item goes through later (a rename, a new entry, a
// change of rights) leaves it a status change time no earlier than the mark.
struct ChangeMark {
    qint64 seconds = 0;
    qint64 nanoseconds = 0;

    bool operator==(const ChangeMark&) const = default;
};
ChangeMark changeMarkNow();
// Whether the time stamped (a status change time) falls at or after `mark`. A time of whole
// seconds is compared by its second alone: a file system that keeps no finer times stamps a
// change just after the mark with the second it began in. Both err towards "changed".
bool changedSince(qint64 seconds, qint64 nanoseconds, const ChangeMark& mark);

// The error of an item left alone because its name now holds another item than the one meant:
// "“<name>” now names another item than the one <meant>, so <consequence>."
Error nameHoldsAnotherItem(const QByteArray& name, const QString& meant, const QString& consequence);
