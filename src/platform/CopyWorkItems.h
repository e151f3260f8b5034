#pragma once

#include <QByteArray>

#include <optional>

#include "platform/ProcessOwner.h"

// A copy is made inside a private work folder in its destination folder and given its real name
// only once it is whole, so a name the user sees never holds a cut-short copy. A process that
// is killed mid-copy leaves its work folder behind, hidden. The copy enters each work folder in
// this user's record of work items the moment it makes it (WorkRecord.h), and the sweeps below
// remove only what that record proves to be the leftover of an ended process: the name alone
// proves nothing, since in a folder others may write to anyone can give anything that name.
namespace CopyWorkItems {

// ".Tarnwell-Copy-<owner tag>-<UUID>": a new name for a work folder of this process.
QByteArray newName();

// The process that made the work item of this name; none for any other name.
std::optional<ProcessStamp> ownerOf(const QByteArray& name);

// Removes the recorded leftovers of ended processes in `folder`. Blocks for the removals: call
// it off the main thread.
void removeDeadIn(const QByteArray& folder);

// At start: removes every recorded leftover of ended processes, wherever it is. Blocks for the
// removals: call it off the main thread.
void removeLeftovers();

// At a normal end: drops what this process recorded, keeping only items still unfinished.
void forgetFolders();

}  // namespace CopyWorkItems
