#pragma once

#include <QByteArray>

#include <functional>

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
// anything. 0 with the name taken in `placed`, or the error.
int placeMadeItemUnderFreeName(int work, const QByteArray& madeName, int folder, const FreeName& freeName,
                               QByteArray& placed);
