// The single undo step of a window. Every undoable file operation that changed something puts
// one closure into `fileUndo`, replacing what was there; Undo runs it once. A closure reverses
// only what its operation completed, item by item, goes on past an item it cannot take back and
// returns the text that names those and where they are; it keeps only them, so the next Undo
// tries them alone, and neither refreshes the window nor touches the slot. One that may take long
// (putting back what went to the Trash) runs in the background, the window busy and answering.
#include "explorer/Explorer.h"

#include <QLabel>

#include <memory>

#include "fileops/UndoIdentity.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "platform/Trash.h"

FileUndo trashUndo(const QList<QUrl>& created) {
    // Each item as it stands now, right after its operation made it.
    using Made = std::pair<QByteArray, std::optional<ItemVersion>>;
    auto made = std::make_shared<QList<Made>>();
    for (const QUrl& item : created) made->append({nativePath(item), versionOf(nativePath(item))});
    return [made]() -> std::optional<QString> {
        Trash::Mover mover;
        return takeBackEach(*made, [&mover](const Made& item) -> std::optional<LeftBehind> {
            const auto& [path, identity] = item;
            if (const std::optional<QString> refused = undoRefusal(
                    path, identity, QStringLiteral("\u201C%1\u201D has changed since it was created, so it was not moved to the Trash.")))
                return LeftBehind{QString(), *refused, parentPath(path)};
            // On the item made, by its identity: another item under its name stays.
            const Trash::Outcome trashed =
                mover.moveToTrash(path, identity ? std::optional<ItemIdentity>(identity->identity) : std::nullopt);
            if (trashed.error) return LeftBehind{displayText(lastComponent(path)), trashed.error->message, parentPath(path)};
            return std::nullopt;
        });
    };
}

void Explorer::undoAction() {
    if (busy() || !fileUndo) {
        Dialogs::beep();
        return;
    }
    // A copy, so the closure stays whole even if it replaces the slot while it runs.
    const FileUndo undo = *fileUndo;
    if (undo.runsInBackground()) {
        auto progress = std::make_shared<UndoProgress>();
        auto failure = std::make_shared<std::optional<QString>>();
        auto rows = std::make_shared<RowsChanged>(rowsChangedSoFar());
        runFileWork([undo, progress, failure, rows] {
                        *failure = undo.run(*progress);
                        // Which rows that changes, found here rather than on the main thread.
                        findRowsChanged(*rows, progress->changed);
                    },
                    [progress] { return progress->fraction.load(std::memory_order_relaxed); },
                    // What came back before a failure is on disk either way.
                    [rows, progress](const Explorer& self) {
                        return self.namesChanged(*rows, [progress] { return progress->changed; });
                    },
                    [undo, failure](Explorer& self) {
                        if (*failure) {
                            // The slot keeps the closure: a second Undo tries what it left.
                            self.showError(QStringLiteral("Could not undo"), **failure);
                            return;
                        }
                        if (self.fileUndo && self.fileUndo->sameAs(undo)) self.fileUndo.reset();
                        if (self.status) self.status->setText(QStringLiteral("Last file operation undone"));
                    });
        return;
    }
    if (const std::optional<QString> failure = undo.run()) {
        // The slot keeps the closure: a second Undo tries what it left.
        showError(QStringLiteral("Could not undo"), *failure);
        return;
    }
    fileUndo.reset();
    refresh();
    if (status) status->setText(QStringLiteral("Last file operation undone"));
}
