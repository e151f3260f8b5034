// Permanent delete: asks once, plainly, then removes the command items for good in the
// background. Nothing goes to the Trash and nothing can be undone, so the undo slot empties.
#include "explorer/Explorer.h"

#include <QLabel>
#include <QPointer>

#include "fileops/FailureLines.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"

void Explorer::permanentlyDeleteAction() {
    if (busy()) return;
    // A phone tab's browser deletes on the phone.
    if (current().scheme() == QLatin1String("android")) return;
    const QList<QUrl> urls = commandURLs();
    if (urls.isEmpty()) return;
    const QString what = urls.size() == 1 ? displayText(nativeName(urls.first()))
                                          : QStringLiteral("%1 items").arg(urls.size());
    if (!Dialogs::confirmDestructive(this, QStringLiteral("Permanently delete ") + what + QLatin1Char('?'),
                                     QStringLiteral("These items will not go to Trash. This operation cannot be undone."),
                                     QStringLiteral("Delete permanently"), QStringLiteral("Cancel")))
        return;

    beginBusy();
    status->setText(QStringLiteral("Deleting items\u2026"));
    QPointer<Explorer> window(this);
    Dispatch::onPool([urls, window] {
        int deleted = 0;
        QList<ItemFailure> failures;
        for (const QUrl& url : urls) {
            if (const FileResult failed = removeItem(nativePath(url)))
                failures.append({displayText(nativeName(url)), failed->message});
            else
                ++deleted;
        }
        Dispatch::onMain([deleted, failures, window] {
            if (!window) return;
            Explorer& self = *window;
            self.endBusy();
            // What was deleted cannot come back; an undo of an earlier step might now act on
            // items this deletion removed.
            if (deleted > 0) self.fileUndo.reset();
            self.refresh();
            self.status->setText(QStringLiteral("%1 items permanently deleted").arg(deleted));
            if (!failures.isEmpty()) self.showError(QStringLiteral("Some items could not be deleted"), failureLines(failures));
        });
    });
}
