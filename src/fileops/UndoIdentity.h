#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/FileOperations.h"

// Undo acts only on what its operation left behind. Between the operation and the Undo anything
// may happen at that path: the item renamed away and another given its name, the Trash emptied
// and its slot reused, the copy edited. Taking back what stands there then would trash or move
// an item the operation never touched, so every undo compares the item with the identity noted
// when the operation left it.

// What counts as the same item: for undos that trash what was made or move an item back, also
// its modification time (an edited copy is no longer the copy made); a rename is taken back
// whatever was done to the item since, as long as it is that item.
enum class UndoMatch { unchanged, sameItem };

// Why undo must leave the item at `path` alone, as `refusal` with "%1" the item's shown name
// (`name`, or the path's last component when empty); none when undo may act on it, also when
// nothing was noted, or nothing is there: acting then fails, and the item is no longer there
// (see LeftBehind::at).
std::optional<QString> undoRefusal(const QByteArray& path, const std::optional<ItemVersion>& left, const QString& refusal,
                                   UndoMatch match = UndoMatch::unchanged, const QByteArray& name = {});
