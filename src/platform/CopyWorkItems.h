#pragma once

#include <QByteArray>

#include <optional>

#include "platform/ProcessOwner.h"

// A copy is made under a hidden work name in its destination folder and given its real name
// only once it is whole, so a name the user sees never holds a cut-short copy. A process that
// is killed mid-copy leaves its work item behind, hidden; the name carries the stamp of the
// process that made it, so a later copy into that folder, or a later start of the program, can
// tell a dead process's leftovers from work still under way and remove them.
//
// A later start finds those folders through a note per process in the user's state folder
// ($XDG_STATE_HOME/tarnwell/copies), naming each folder the process made work items in.
namespace CopyWorkItems {

// ".Tarnwell-Copy-<owner tag>-<UUID>": a new work name of this process.
QByteArray newName();

// The process that made the work item of this name; none for any other name.
std::optional<ProcessStamp> ownerOf(const QByteArray& name);

// Removes this user's work items in `folder` whose process no longer runs. Work of running
// processes, other users' items and every other item stay. Blocks for a listing of the folder:
// call it off the main thread.
void removeDeadIn(const QByteArray& folder);

// Notes that this process makes work items in `folder` (once per folder).
void noteFolder(const QByteArray& folder);

// At start: sweeps every folder noted by a process that no longer runs and drops its note.
// Blocks for a listing of each such folder: call it off the main thread.
void removeLeftovers();

// At a normal end: drops this process's note, since it left no work items behind.
void forgetFolders();

}  // namespace CopyWorkItems
