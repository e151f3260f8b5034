#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

#include "platform/ItemIdentity.h"
#include "platform/ProcessOwner.h"

// The private record of the work items this user's processes make: hidden copies under way and
// the placeholders of renames where a file system cannot refuse to replace (CopyWorkItems), the
// program's work folders (PrivateFolders) and phonewire's hidden downloads. A process killed
// mid-work leaves its items behind, and a later sweep removes them; but a sweep must never take
// a name as proof. In a folder others may write to, anyone can give any item a work item's name.
// So a sweep removes only what the record says a process of this user made, that is still the
// very item made (see presenceOf), and whose maker has provably ended.
//
// One file per process in $XDG_STATE_HOME/tarnwell/work/ (the folder 0700, each file 0600),
// written only by its own process: a header naming the owner, then a line per item about to be
// made, a line per item made and a line per item finished (given its real name or removed by
// its maker), and for a removal's work folder a line per chosen item it takes in (with another
// once it changes folders inside it, and one for each such folder) or per item a move takes out
// through it, and one when a sweep told the user what it keeps. Lines are appended without a
// flush: a record lost in a crash only leaves its items behind, hidden. A line that cannot be
// written whole (a full volume) is taken back, so a record always ends with a whole line. The
// process compacts its own file as it grows, keeping every item it has not finished; a sweep
// compacts the files of ended owners under a lock.
//
// This file needs Qt Core and nothing of the app, so phonewire compiles it too.

// Who made a work item. A pid means something only in its pid namespace, during one boot, on
// one host (the state folder may be shared with a sandboxed instance or over the network).
struct WorkOwner {
    ProcessStamp process;
    QByteArray bootId;         // /proc/sys/kernel/random/boot_id
    quint64 pidNamespace = 0;  // the inode of /proc/self/ns/pid
    QByteArray host;           // the host name

    bool operator==(const WorkOwner&) const = default;
};

namespace WorkRecord {

// The rights an item this program makes for its own work is made with (a copy's work folder, a
// placeholder): a folder its owner may only enter, a file nobody may open. No item of a user's
// own has them, and no usual umask takes them away, so an item of the user's that another member
// of a shared folder puts under the name of one being made is told from it. A work folder gets
// its owner's other rights once it has proven to be the one made.
constexpr unsigned madeFolderMode = 0100;
constexpr unsigned madeFileMode = 0;
// Whether the mode (st_mode) of an item is still the one it was made with, as above.
constexpr bool hasMadeMode(unsigned mode, bool folder) { return (mode & 07777 & ~02000u) == (folder ? madeFolderMode : madeFileMode); }

// What a work item is, which decides what proves it to be the one made (see presenceOf).
enum class Kind {
    item,         // proven by its birth time: a hidden download, a work folder others may use
    folder,       // a copy's private work folder, proven by a marker file of a random name inside it
    placeholder,  // an empty item that holds a real name until a rename puts the item made over it
    // A removal's private work folder, proven like a copy's by its marker: what it holds is not
    // the program's own work but items taken from the folder it is in, to be removed there. A
    // sweep removes only the chosen item it was removing (see Removing) and puts the rest back.
    removal,
};

// The item a removal's work folder is taking in to remove for good: which item the user chose,
// and when the user was asked to confirm its removal (zero: no question was asked), so that a
// sweep removes that one only, as the removal itself would have, keeping the folders put into it
// or changed after that moment. Once the removal is about to change folders inside the item, it
// notes the moment from which only it reached the item, in the work folder (zero: not noted, as
// in records written before it was kept), and each folder it is about to empty: those folders,
// and whatever changed after that moment, were changed by the removal (or a sweep after it),
// emptying them, and a sweep goes on into them.
struct Removing {
    ItemIdentity identity;
    ChangeMark confirmedAt;
    ChangeMark takenInAt;
    QList<ItemIdentity> emptying;  // in the order noted

    bool operator==(const Removing&) const = default;
};

// One item as it was made. It is noted before it is made, by its path (and a folder's marker, a
// placeholder's moment), so that a kill in between leaves nothing unrecorded; its device, inode
// and times follow once it exists. A birth time of zero is one the file system did not report
// (ramfs, many FUSE file systems): a reused inode number then matches a later item, and what
// proves the item is the marker, or for a placeholder, which nothing changes until it goes, its
// status change time.
struct Item {
    QByteArray path;
    Kind kind = Kind::item;
    QByteArray marker;        // a folder's: the name of the marker file inside it
    // A placeholder's: the moment its making was noted (see changeMarkNow), which proves it when
    // a kill came before its identity was noted. Zero in records written before it was kept.
    ChangeMark noted;
    bool identified = false;  // whether the facts below were taken from the item made
    ItemIdentity identity;
    qint64 bornSeconds = 0;
    qint64 bornNanoseconds = 0;
    qint64 changedSeconds = 0;
    qint64 changedNanoseconds = 0;
    // A removal work folder's: the item it takes in now, when that is one the user chose. The
    // items before it in the same folder are done by then: removed, put back or named to the user.
    std::optional<Removing> removing;
    // A removal work folder that a move takes its items out through: the item it takes in now,
    // which a sweep puts back where it was taken from. The items before it are placed by then,
    // or put back.
    std::optional<ItemIdentity> moving;
    // A removal work folder's: what a sweep has told the user of the items of theirs it keeps (see
    // WorkSweep::removeEnded): that it was not found where it was made, that an item waits in it;
    // each once, however often the folder comes and goes between starts.
    bool toldNotFound = false;
    bool toldWaiting = false;

    bool operator==(const Item&) const = default;
};

struct Record {
    WorkOwner owner;
    QList<Item> open;  // made and not finished, in the order made
};

// This process as an owner; none when the boot id, the pid namespace or the host cannot be
// read, and then no owner can be judged either.
std::optional<WorkOwner> currentOwner();

// Whether the owner has provably ended: a process of an earlier boot of this host, or one of
// this boot and pid namespace that no longer runs. A process of another host or another pid
// namespace is taken as running, since nothing here can see it.
bool hasEnded(const WorkOwner& owner);

// Whether the open folder holds nothing at all.
bool holdsNothing(int folder);

// The item at `path` now, a final link not followed; none when there is none of this user's.
std::optional<Item> itemAt(const QByteArray& path);
// Whether the item made is still at its recorded path, by what can be checked of it now:
// - gone: nothing of this user's is there, or another item (another device or inode, another
//   birth; a placeholder changed or filled since), which no sweep may take;
// - made: what is there proves to be the item made: a folder holding its marker, a placeholder
//   still empty and unchanged, an item of the same birth; a placeholder whose maker was killed
//   before it noted its identity, while what is there is an empty item of this user's with the
//   rights it was made with (madeFolderMode) changed no earlier than its making was noted;
// - empty: an empty folder or an empty file of this user's under a work item's name that proves
//   nothing more. Whoever could have put it there could have removed it too, and it holds
//   nothing of anyone's, so a sweep may remove it (never a placeholder, whose name is a real
//   one the user may have given an empty item since);
// - unproven: anything else of this user's there, which may be the item but does not prove it.
//   A record keeps its unproven items, and a sweep removes none of them.
// With `found`, the device and inode of what was examined (made and empty only), so that the
// removal takes that item and no other put in its place meanwhile.
enum class Presence { gone, unproven, made, empty };
Presence presenceOf(const Item& item, Item* found = nullptr);

// $XDG_STATE_HOME/tarnwell/work
QByteArray folder();
// That folder opened, made first when `make` and it is missing; -1 when it cannot be had. The
// state folder is the user's own setting and taken as it is; "tarnwell" and "work" in it are
// opened without following a link and must be this user's and 0700, since whoever could write
// a record there could name any item for removal.
int openFolder(bool make);
// The name of this process's record in folder(); empty while it has none.
QByteArray ownFileName();

// Notes, before it is made, that this process is about to make a work item at the absolute
// `path` (a folder's with the marker it will hold). False when this process has an unfinished
// item at that path already, which is then as good as taken; a record that cannot be kept
// (no state folder) costs only that a kill leaves the item behind.
bool noteMaking(const QByteArray& path, Kind kind = Kind::item, const QByteArray& marker = {});
// Notes the item this process has just made at `path`: `descriptor` is the item opened, else -1
// and the path is examined without following a link. Call it at once, before the item holds
// anything. Answers the item as it was made (whether or not a record could be kept), none when
// it could not be examined.
std::optional<Item> noteMade(const QByteArray& path, int descriptor = -1);
// The removal work folder at `path` is about to take in `removing`, the item the user chose: a
// sweep that finds it there after a kill removes it (see Kind::removal). Noted before the
// rename, it replaces what was noted for the item before; noted again for the same item (with
// the moment it arrived), it keeps the folders noted as being emptied.
void noteRemoving(const QByteArray& path, const Removing& removing);
// The removal in the work folder at `path` is about to empty `folder`, inside the item it noted
// last: a sweep after a kill goes on into it. With `takenInAt`, the moment that item arrived is
// noted with it (the first time), in the same write.
void noteEmptying(const QByteArray& path, const ItemIdentity& folder, std::optional<ChangeMark> takenInAt = std::nullopt);
// The removal work folder at `path` is about to take in `moving`, an item a move takes out of the
// folder it is in: a sweep that finds it there after a kill puts it back.
void noteMoving(const QByteArray& path, const ItemIdentity& moving);
// The item at `path` got its real name or was removed by this process: no sweep may remove
// what is at that path from now on.
void noteFinished(const QByteArray& path);
// The same for many items, in one write: the items that got their names are no longer at
// their work paths, which are never used again, so a kill before the write leaves nothing a
// sweep could remove wrongly.
void noteFinished(const QList<QByteArray>& paths);
// At a normal end: keeps the items this process has not finished, whatever their paths show
// now (a work folder another user renamed still holds what it held), and drops the record when
// none are left.
void forget();

// The text of a record and back. Reading is strict: anything that is not exactly a record
// reads as none, and a sweep then removes nothing of it; only a last line without its line feed
// is left out, as one cut short (a full volume, a crash), and what comes before it is read.
QByteArray format(const Record& record);
std::optional<Record> parse(QByteArrayView text);

}  // namespace WorkRecord
