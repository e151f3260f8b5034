#include "fileops/TrashWork.h"

#include <algorithm>
#include <cerrno>

#include "fileops/FileUndo.h"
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
        if (outcome.trashed) done.append(*outcome.trashed);
        else if (outcome.error) failed.append(outcome.error->message);
        handled.fetch_add(1, std::memory_order_relaxed);
    }
}

double TrashWork::fraction() const {
    if (count == 0) return 0;
    return std::min(0.99, double(handled.load(std::memory_order_relaxed)) / double(count));
}

UndoResult putBackTrashed(QList<Trash::Trashed>& items, UndoProgress& progress) {
    progress.changed.reserve(items.size());
    const qsizetype count = items.size();
    qsizetype handled = 0;
    Trash::Restorer restorer;
    UndoResult result = takeBackEach(items, [&](const Trash::Trashed& item) -> std::optional<LeftBehind> {
        progress.fraction.store(std::min(0.99, double(++handled) / double(count)), std::memory_order_relaxed);
        if (const std::optional<Error> failed = restorer.putBackIntoFolderLeft(item)) {
            const QByteArray files = parentPath(item.location);
            const QByteArray name = lastComponent(item.original);
            // Out of reach is not gone: the item stays in the Undo, told once for its volume or
            // its folder.
            if (isPutBackError(*failed, PutBackErrorCode::trashUnreachable))
                return LeftBehind::trashUnreachable(name, item.volumeTop, files);
            if (isPutBackError(*failed, PutBackErrorCode::folderLeftGone))
                return LeftBehind::folderGone(name, parentPath(item.original), files, true);
            if (failed->code == ENOENT) return LeftBehind::noLongerThere(lastComponent(item.original));
            if (failed->code == EEXIST) return LeftBehind::nameTaken(item.original, files, true);
            return LeftBehind::failed(lastComponent(item.original), *failed, files, true);
        }
        progress.changed.append(item.original);
        return std::nullopt;
    });
    restorer.finish();
    return result;
}
