#include "fileops/TrashWork.h"

#include <algorithm>
#include <cerrno>

#include "fileops/FileUndo.h"
#include "fileops/UndoIdentity.h"
#include "platform/NativePath.h"
#include "platform/Trash.h"

TrashWork::TrashWork(QList<ChosenItem> items) : items(std::move(items)) {}

void TrashWork::run() {
    Trash::Mover mover;
    done.reserve(items.size());
    for (const ChosenItem& item : std::as_const(items)) {
        const QByteArray path = nativePath(item.url);
        // Nothing was under the name when the command started.
        const Trash::Outcome outcome =
            item.identity ? mover.moveToTrash(path, item.identity) : Trash::Outcome{std::nullopt, systemError(ENOENT)};
        if (outcome.location) done.append({path, *outcome.location, versionOf(*outcome.location)});
        else if (outcome.error) failed.append(outcome.error->message);
        handled.fetch_add(1, std::memory_order_relaxed);
    }
}

double TrashWork::fraction() const {
    if (items.isEmpty()) return 0;
    return std::min(0.99, double(handled.load(std::memory_order_relaxed)) / double(items.size()));
}

std::optional<QString> putBackTrashed(const QList<TrashedItem>& items, UndoProgress& progress) {
    progress.changed.reserve(items.size());
    qsizetype handled = 0;
    for (const TrashedItem& item : items) {
        if (const std::optional<QString> refused = undoRefusal(
                item.location, item.identity,
                QStringLiteral("\u201C%1\u201D in the Trash has changed since it was moved there, so it was left in the Trash."),
                UndoMatch::unchanged, lastComponent(item.original)))
            return refused;
        if (const std::optional<Error> failed = Trash::putBack(item.location, item.original)) return failed->message;
        progress.changed.append(item.original);
        progress.fraction.store(std::min(0.99, double(++handled) / double(items.size())), std::memory_order_relaxed);
    }
    return std::nullopt;
}
