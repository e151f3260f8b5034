// Permanent delete: asks once, plainly, then removes the command items for good in the
// background. Nothing goes to the Trash and nothing can be undone, so the undo slot empties.
// What goes is the item the user confirmed: an item given its name since is left and named.
#include "explorer/Explorer.h"

#include <QLabel>
#include <QPointer>

#include <cerrno>

#include "chrome/AuxiliaryAlert.h"
#include "explorer/CountText.h"
#include "fileops/FailureLines.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/Removal.h"

namespace {

// The item a failure's line names: a folder emptied only in part fails for what stayed in it,
// which its error names first, by its path from the folder ("“Junk/Team” was left in place…"),
// and the line names that once, not the folder before it again.
QString failedItemName(const QString& name, const QString& error) {
    const QString inside = QChar(0x201C) + name + QLatin1Char('/');
    const qsizetype end = error.startsWith(inside) ? error.indexOf(QStringLiteral("\u201D was left in place"), inside.size()) : -1;
    return end < 0 ? name : error.mid(1, end - 1);
}

}  // namespace

void Explorer::permanentlyDeleteAction() {
    if (busy()) return;
    // A phone tab's browser deletes on the phone.
    if (current().scheme() == QLatin1String("android")) return;
    const QList<ChosenItem> items = commandItems();
    if (items.isEmpty()) return;
    const QString what = items.size() == 1 ? displayText(nativeName(items.first().url))
                                           : itemCount(items.size());
    // What the user confirms is each item as it is when asked: a folder put inside one while the
    // question is up stays.
    const ChangeMark asked = changeMarkNow();
    const QString why = items.size() == 1
                            ? QStringLiteral("This item will not go to Trash. This operation cannot be undone.")
                            : QStringLiteral("These items will not go to Trash. This operation cannot be undone.");
    if (!confirmInAuxiliaryAlert(this, QStringLiteral("Permanently delete ") + what + QLatin1Char('?'), why,
                                 QStringLiteral("Delete permanently"), QStringLiteral("Cancel")))
        return;

    beginBusy(BusyWork::permanentDeletion);
    status->setText(QStringLiteral("Deleting items\u2026"));
    QPointer<Explorer> window(this);
    Dispatch::onPool([items, window, asked] {
        int deleted = 0;
        // Items that stay, but without some of what they held: a folder that kept what was put
        // into it after the question, or what is mounted inside it.
        int partly = 0;
        QList<ItemFailure> failures;
        {
            // Its work folders go before the window lists the folders again.
            Remover remover(asked);
            for (const ChosenItem& item : items) {
                bool tookPart = false;
                // Nothing was under the name when the command started.
                const FileResult failed =
                    item.identity ? remover.removeChosenItem(nativePath(item.url), *item.identity, &tookPart) : systemError(ENOENT);
                if (failed) failures.append({failedItemName(displayText(nativeName(item.url)), failed->message), failed->message});
                else ++deleted;
                if (tookPart) ++partly;
            }
        }
        Dispatch::onMain([deleted, partly, failures, window] {
            if (!window) return;
            Explorer& self = *window;
            self.endBusy(BusyWork::permanentDeletion);
            // What was deleted cannot come back; an undo of an earlier step might now act on
            // items this deletion removed.
            if (deleted > 0 || partly > 0) self.fileUndo.reset();
            self.refresh();
            QString said = itemCount(deleted) + QStringLiteral(" permanently deleted");
            if (partly > 0) said += QStringLiteral(", ") + QString::number(partly) + QStringLiteral(" partly");
            self.status->setText(said);
            if (!failures.isEmpty())
                self.showError(failureTitle(failures.size(), QStringLiteral("be deleted")), failureLines(failures));
        });
    });
}
