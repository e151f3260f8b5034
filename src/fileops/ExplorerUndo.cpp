// The single undo step of a window. Every undoable file operation that changed something puts
// one closure into `fileUndo`, replacing what was there; Undo runs it once. A closure reverses
// only what its operation completed, item by item, goes on past an item it cannot take back and
// returns the text that names those and where they are; it keeps only them, so the next Undo
// tries them alone, drops those no longer there, and neither refreshes the window nor touches the
// slot: the slot empties once nothing is left to try. One that may take long (putting back what
// went to the Trash) runs in the background, the window busy and answering.
#include "explorer/Explorer.h"

#include <QLabel>

#include <memory>

#include "fileops/UndoIdentity.h"
#include "navpane/PinnedStore.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "platform/Trash.h"

FileUndo trashUndo(const QList<MadeItem>& created) {
    // Each item as its work made it: looked up by its name afterwards, it could be another's by
    // then, which Undo would take for the item made.
    using Made = std::pair<QByteArray, std::optional<ItemVersion>>;
    auto made = std::make_shared<QList<Made>>();
    for (const MadeItem& item : created) made->append({nativePath(item.url), item.made});
    return [made]() -> UndoResult {
        Trash::Mover mover;
        return takeBackEach(*made, [&mover](const Made& item) -> std::optional<LeftBehind> {
            const auto& [path, identity] = item;
            if (const std::optional<QString> refused = undoRefusal(
                    path, identity, QStringLiteral("\u201C%1\u201D has changed since it was created, so it was not moved to the Trash.")))
                return LeftBehind::refused(*refused, parentPath(path));
            // On the item made, by its identity: another item under its name stays.
            const Trash::Outcome trashed =
                mover.moveToTrash(path, identity ? std::optional<ItemIdentity>(identity->identity) : std::nullopt);
            if (trashed.error) return LeftBehind::at(path, *trashed.error);
            return std::nullopt;
        });
    };
}

namespace {

// Tells what an Undo came to. The status line says what is true now: the command's own words
// ("1 item moved · Ctrl+Z to undo") would offer, after an Undo that took nothing back, the same
// Undo again as if it had never been tried.
void tellUndone(Explorer& self, const FileUndo& undo, const UndoResult& result) {
    if (result.nothingLeft && self.fileUndo && self.fileUndo->sameAs(undo)) self.fileUndo.reset();
    QString said;
    if (!result.alert) said = QStringLiteral("Last file operation undone");
    else if (result.tookBack && result.nothingLeft) said = QStringLiteral("Last file operation partly undone");
    else if (result.tookBack) said = QStringLiteral("Last file operation partly undone \u00B7 Ctrl+Z to try the rest again");
    else if (result.nothingLeft) said = QStringLiteral("Nothing was left to undo");
    else said = QStringLiteral("Could not undo \u00B7 Ctrl+Z to try again");
    if (self.status) self.status->setText(said);
    if (result.alert) self.showError(QStringLiteral("Could not undo"), *result.alert);
}

}  // namespace

void Explorer::undoAction() {
    if (busy() || !fileUndo) {
        Dialogs::beep();
        return;
    }
    // A copy, so the closure stays whole even if it replaces the slot while it runs.
    const FileUndo undo = *fileUndo;
    if (undo.runsInBackground()) {
        auto progress = std::make_shared<UndoProgress>();
        auto result = std::make_shared<UndoResult>();
        auto rows = std::make_shared<RowsChanged>(rowsChangedSoFar());
        auto pinsMoved = std::make_shared<PinnedStore::Moves>();
        runFileWork(BusyWork::undo, [undo, progress, result, rows, pinsMoved] {
                        *result = undo.run(*progress);
                        // Which rows that changes, and where the pins go, found here rather than
                        // on the main thread.
                        findRowsChanged(*rows, progress->changed);
                        for (const auto& [from, to] : std::as_const(progress->moved)) pinsMoved->add(from, to);
                    },
                    [progress] { return progress->fraction.load(std::memory_order_relaxed); },
                    // What came back before a failure is on disk either way.
                    [rows, progress](const Explorer& self) {
                        return self.namesChanged(*rows, [progress] { return progress->changed; });
                    },
                    [undo, result, pinsMoved](Explorer& self) {
                        // Once for the whole undo: the stored pins are read and written once.
                        self.pins->replace(*pinsMoved);
                        tellUndone(self, undo, *result);
                    });
        return;
    }
    const UndoResult result = undo.run();
    if (result.tookBack) refresh();
    tellUndone(*this, undo, result);
}
