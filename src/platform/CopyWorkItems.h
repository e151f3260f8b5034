#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

#include "platform/Error.h"
#include "platform/ProcessOwner.h"
#include "platform/WorkRecord.h"
#include "platform/WorkSweep.h"

// A copy is made inside a private work folder in its destination folder and given its real name
// only once it is whole, so a name the user sees never holds a cut-short copy. A process that
// is killed mid-copy leaves its work folder behind, hidden. The copy enters each work folder in
// this user's record of work items before it makes it (WorkRecord.h), and the sweeps below
// remove only what that record proves to be the leftover of an ended process: the name alone
// proves nothing, since in a folder others may write to anyone can give anything that name.
namespace CopyWorkItems {

// ".Tarnwell-Copy-<owner tag>-<UUID>": a new name for a work folder of this process.
QByteArray newName();

// The path of the open folder `folder` as the kernel names it now; empty when it has none (a
// folder removed meanwhile).
QByteArray pathOf(int folder);

// The process that made the work item of this name; none for any other name.
std::optional<ProcessStamp> ownerOf(const QByteArray& name);

// A work folder as made: its name in its destination folder, the name of the marker file inside
// it that proves it to a sweep (WorkRecord::Kind::folder), and the folder opened (the caller's
// to close).
struct MadeFolder {
    QByteArray name;
    QByteArray marker;
    int descriptor = -1;
    std::optional<WorkRecord::Item> recorded;  // as it was made, when a record could be kept
};
// Makes a work folder, private to this user, in the open folder `destination` at
// `destinationPath`, noted in the record before it exists. Another member of a folder others may
// write to can put any folder of theirs, or of this user's, under its name between its making and
// its opening: the folder opened is used only when it is this user's, empty, and still has the
// rights it was made with (WorkRecord::madeFolderMode, where the file system keeps permissions at
// all), and then nothing but this user's processes can have put anything into it. Anything else
// under the name is left as it is, the folder made (which another may only rename within
// `destination`) is found and removed, and another name is tried. `kind` is what the record notes
// it as: a copy's work folder, or a removal's (WorkRecord::Kind::removal).
std::optional<Error> makeFolderIn(int destination, const QByteArray& destinationPath, MadeFolder& made,
                                  WorkRecord::Kind kind = WorkRecord::Kind::folder);

// Where a file system cannot refuse to replace in a rename, the item's new name is first taken by
// an empty placeholder of its kind, made by a call that fails when the name is taken, and the
// item is then renamed over it (see renameWithoutReplacing). A kill in between would leave an
// empty item under a real name; so the placeholder is noted in the record before it is made (with
// that moment) and with its identity once made, and a sweep takes it back while it is still that
// empty, unchanged placeholder, never an empty item anyone made since. A kill before its identity
// is noted leaves the moment and the rights it was made with (WorkRecord::madeFolderMode) as its
// proof.
class Placeholder {
public:
    // Makes it under `name` of the open folder `folder`: an empty folder for a folder, else an
    // empty file, nobody's to open. 0, or the error (EEXIST when the name is taken, by this process
    // too).
    int make(int folder, const QByteArray& name, bool forFolder);
    // The item renamed over it took its place, or another's did: nothing of it is left.
    void replaced();
    // Removes it again while it is still the empty placeholder made; anything else there stays.
    void takeBack();

private:
    int folder = -1;
    QByteArray name;
    QByteArray path;  // empty when its folder's path could not be had; it is then not recorded
    std::optional<WorkRecord::Item> made;  // as it was made: its device and inode at least
};

// Removes the recorded leftovers of ended processes in `folder`. Blocks for the removals: call
// it off the main thread.
void removeDeadIn(const QByteArray& folder);

// At start: removes every recorded leftover of ended processes, wherever it is. Blocks for the
// removals: call it off the main thread. Answers what to tell the user, once, of the items an
// ended removal keeps or an ended move put back (see WorkSweep::removeEnded).
WorkSweep::Told removeLeftovers();

// At a normal end: drops what this process recorded, keeping only items still unfinished.
void forgetFolders();

// For tests: from now on `hook` runs each time a placeholder has been made and recorded, before
// the rename over it (it may block there, for a test that kills the process at that moment);
// nullptr clears it.
void injectAfterPlaceholder(void (*hook)());
// Likewise, `hook` runs each time a placeholder is recorded as about to be made, before it is.
void injectBeforePlaceholder(void (*hook)());
// Likewise, `hook` runs each time a placeholder has been made, before what was made is recorded.
void injectBeforePlaceholderNoted(void (*hook)());
// Likewise, `hook` runs each time a work folder has been made, before its marker is (it may
// block there too).
void injectBeforeMarker(void (*hook)());
// Likewise, from now on hard links are refused as on file systems that have none (vfat, SMB
// without its Unix extensions), so a file's new name is taken by a placeholder too.
void injectLinksRefused(bool refused);
bool linksRefused();

}  // namespace CopyWorkItems
