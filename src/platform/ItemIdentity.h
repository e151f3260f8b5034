#pragma once

#include <QByteArray>
#include <QString>

#include <compare>
#include <optional>
#include <vector>

#include "platform/Error.h"

struct stat;
struct statx;

// Which item this is, whatever its names: the device of its file system and its inode, and, as
// the file system hands a freed inode to the next item made at once (ext4 does), its owner, its
// type and its birth time too. In a folder others may write to, another user can give any name
// to another item between two calls, a link of his made right after he removed the item under
// the same number included, so whatever acts on an item the user chose, or one this program made,
// compares the item it finds under the name with the identity noted when it was chosen or made,
// and acts only on that one.
//
// A plain stat tells no birth, and some file systems keep none: an identity without one matches
// any birth, while the owner and the type always count. Identities of the item chosen and of the
// item found under the name at the check are taken with statx, so that where the file system
// keeps births, both sides know theirs.
struct ItemIdentity {
    static constexpr quint32 unknownOwner = ~quint32(0);  // what no user is: (uid_t)-1

    quint64 device = 0;
    quint64 inode = 0;
    quint32 owner = unknownOwner;  // unknown only in records written before owners were kept
    quint32 type = 0;              // st_mode & S_IFMT; 0 only in such records
    bool born = false;             // whether the birth below is known
    qint64 bornSeconds = 0;
    qint64 bornNanoseconds = 0;

    // The same item: the same device and inode, and the same owner, type and birth wherever both
    // sides know them. Not transitive where one side lacks a birth: a list is searched by
    // `sameNumber` first, then compared by this.
    friend bool operator==(const ItemIdentity& a, const ItemIdentity& b) {
        return a.device == b.device && a.inode == b.inode &&
               (a.owner == b.owner || a.owner == unknownOwner || b.owner == unknownOwner) &&
               (a.type == b.type || a.type == 0 || b.type == 0) &&
               (!a.born || !b.born || (a.bornSeconds == b.bornSeconds && a.bornNanoseconds == b.bornNanoseconds));
    }
    // Ordered by device and inode alone, the numbers every identity knows.
    friend bool operator<(const ItemIdentity& a, const ItemIdentity& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    }
    bool sameNumber(const ItemIdentity& other) const { return device == other.device && inode == other.inode; }
};

// Whether `sorted` (by operator<) holds an identity that is the same item as `wanted`.
bool holdsIdentity(const std::vector<ItemIdentity>& sorted, const ItemIdentity& wanted);

ItemIdentity identityOf(const struct stat& facts);
// With the birth, where the answer holds one (asked with STATX_BTIME; a birth of zero is none).
ItemIdentity identityOf(const struct statx& facts);
// The item at `path`, a final symbolic link not followed; none when nothing is there.
std::optional<ItemIdentity> identityOf(const QByteArray& path);
// The item held open as `descriptor`; none when it cannot be examined.
std::optional<ItemIdentity> identityOfOpen(int descriptor);

// What an identity is taken from: statx of `name` of `folder` (`flags` beside AT_SYMLINK_NOFOLLOW,
// e.g. AT_EMPTY_PATH) asking for what stat tells and the birth, in one call; 0, or the error.
// `plain` converts the answer for callers that read a struct stat.
int identityFactsAt(int folder, const char* name, int flags, struct statx& facts);
void plainFacts(const struct statx& facts, struct stat& plain);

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
ItemVersion versionOf(const struct statx& facts);
// None when nothing is at `path`; a final symbolic link is not followed.
std::optional<ItemVersion> versionOf(const QByteArray& path);

// Whether `name` of the open folder `folder` (or the path `name`, with AT_FDCWD) still holds the
// item the user chose, that item itself: a link's row chooses the link, never its target. 0 when
// it does; ESTALE when another item has the name; else the system's error (ENOENT when nothing
// has). `facts` receives the item under the name, not followed, birth included in the statx form.
int holdsChosenItem(int folder, const char* name, const ItemIdentity& chosen, struct stat& facts);
int holdsChosenItem(int folder, const char* name, const ItemIdentity& chosen, struct statx& facts);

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
