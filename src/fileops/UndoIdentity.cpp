/*
 * Compares what a path holds now with the version noted earlier, and words a mismatch as a
 * refusal.
 */
#include "fileops/UndoIdentity.h"

#include "platform/NativePath.h"

std::optional<QString> undoRefusal(const QByteArray& path, const std::optional<ItemVersion>& left, const QString& refusal,
                                   UndoMatch match, const QByteArray& name) {
    const std::optional<ItemVersion> now = versionOf(path);
    if (!left || !now) return std::nullopt;
    // An item edited in place keeps its identity but not its version, so only sameItem accepts it.
    const bool same = match == UndoMatch::sameItem ? now->identity == left->identity : *now == *left;
    if (same) return std::nullopt;
    return refusal.arg(displayText(name.isEmpty() ? lastComponent(path) : name));
}
