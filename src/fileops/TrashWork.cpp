#include "fileops/TrashWork.h"

#include <algorithm>
#include <cerrno>

#include "fileops/FileUndo.h"
#include "fileops/UndoIdentity.h"
#include "platform/NativePath.h"
#include "platform/Trash.h"

TrashWork::TrashWork(ChosenRows chosen) : chosen(std::move(chosen)), count(this->chosen.count) {}

void TrashWork::run() {
    const QList<ChosenItem> items = chosen.items();
    // The window's rows are let go before any item goes: the window changes them as the items
    // go, and while they are shared here, its first change would copy them all.
    chosen = ChosenRows();
    Trash::Mover mover;
    done.reserve(items.size());
    for (const ChosenItem& item : items) {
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
    if (count == 0) return 0;
    return std::min(0.99, double(handled.load(std::memory_order_relaxed)) / double(count));
}

std::optional<QString> putBackTrashed(QList<TrashedItem>& items, UndoProgress& progress) {
    progress.changed.reserve(items.size());
    const qsizetype count = items.size();
    qsizetype handled = 0;
    Trash::Restorer restorer;
    std::optional<QString> left = takeBackEach(items, [&](const TrashedItem& item) -> std::optional<LeftBehind> {
        progress.fraction.store(std::min(0.99, double(++handled) / double(count)), std::memory_order_relaxed);
        const QByteArray trash = parentPath(item.location);
        if (const std::optional<QString> refused = undoRefusal(
                item.location, item.identity,
                QStringLiteral("\u201C%1\u201D in the Trash has changed since it was moved there, so it was left in the Trash."),
                UndoMatch::unchanged, lastComponent(item.original)))
            return LeftBehind{QString(), *refused, trash, true};
        if (const std::optional<Error> failed = restorer.putBack(item.location, item.original))
            return LeftBehind{displayText(lastComponent(item.original)), failed->message, trash, true};
        progress.changed.append(item.original);
        return std::nullopt;
    });
    restorer.finish();
    return left;
}
