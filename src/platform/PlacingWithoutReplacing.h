#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

#include "platform/Error.h"
#include "platform/ItemIdentity.h"

// Placing an item under its name without replacing anything, for the copy engine: on Linux
// rename(2) silently overwrites, and the user never asked for that. The path form,
// renameWithoutReplacing, is in FileOperations.h, as is the placing of an item back into the
// folder it left (moveBackIntoFolderItLeft), which the Undo of a move uses; the Undo of Move to
// Trash opens that folder the same way (openFolderLeft, in ItemIdentity.h).

// Renames `fromName` of the open folder `from` to `toName` of the open folder `to`, never
// replacing anything: 0, or the error (EEXIST when the name is taken).
int renameAtWithoutReplacing(int from, const QByteArray& fromName, int to, const QByteArray& toName);

// Names for an item being placed: the first free one, given a test of whether a name is taken.
using FreeName = std::function<QByteArray(const std::function<bool(const QByteArray& name)>& taken)>;

// An item this program made as `madeName` in its private work folder `work` (nobody else can
// enter it, so the name holds what was made), placed into the open folder `folder` under the
// name `freeName` gives, the names `folder` holds counting as taken. A name another writer takes
// between the test and the move counts as taken too, and the next is tried. Never replaces
// anything. A program that takes every name in turn does not hold it forever: after as many names
// as a copy's item tries, it fails as taken (EEXIST) and the item stays where it was made. 0 with
// the name taken in `placed`, or the error.
int placeMadeItemUnderFreeName(int work, const QByteArray& madeName, int folder, const FreeName& freeName,
                               QByteArray& placed);

// Makes an item as `name` in the open folder `work`: 0, or the error.
using MakeItem = std::function<int(int work, const char* name)>;

// A new item (a folder, a link) made by this program in the open folder `folder`, whose path is
// `folderPath`, under the name `freeName` gives. `make` makes it in a private work folder beside
// the others (see CopyWorkItems::makeFolderIn), where nobody else can reach it, so the item noted
// there is the item made; it is then placed as placeMadeItemUnderFreeName places it. Anything made
// in the folder's own name could be renamed away by another member of a folder others may write
// to, and another item put under that name, before it was looked at. The work folder goes again
// before this returns. None, with the name taken in `placed` and the item as placed in `made`, or
// the error.
std::optional<Error> makeUnderFreeName(int folder, const QByteArray& folderPath, const MakeItem& make,
                                       const FreeName& freeName, QByteArray& placed, ItemVersion& made);
