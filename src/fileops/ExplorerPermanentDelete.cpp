// Permanent delete: asks once, plainly, then removes the command items for good in the
// background. Nothing goes to the Trash and nothing can be undone, so the undo slot empties.
// What goes is the item the user confirmed: an item given its name since is left and named.
#include "explorer/Explorer.h"

#include <QLabel>
#include <QPointer>

#include <memory>

#include "chrome/AuxiliaryAlert.h"
#include "explorer/CountText.h"
#include "fileops/FailureLines.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/ChosenItemsRemoval.h"

namespace {

// The item a failure's line names: a folder emptied only in part fails for what stayed in it,
// which its error names first, by its path from the folder ("“Junk/Team” was left in place…"),
// and the line names that once, not the folder before it again.
QString failedItemName(const QString& name, const QString& error) {
    const QString inside = QChar(0x201C) + name + QLatin1Char('/');
    const qsizetype end = error.startsWith(inside) ? error.indexOf(QStringLiteral("\u201D was left in place"), inside.size()) : -1;
    return end < 0 ? name : error.mid(1, end - 1);
}

// What the background work found, handed to the main thread at its end.
struct Deletion {
    int deleted = 0;
    // Items that stay, but without some of what they held: a folder that kept what was put
    // into it after the question, or what is mounted inside it.
    int partly = 0;
    QList<ItemFailure> failures;
    // Every item's path, gone or not: a folder that kept part of what it held changed too.
    QList<QByteArray> handled;
    Explorer::RowsChanged rows;
};

}  // namespace

void Explorer::permanentlyDeleteAction() {
    if (busy()) return;
    // A phone tab's browser deletes on the phone.
    if (current().scheme() == QLatin1String("android")) return;
    // The rows, shared with the window rather than copied: a hundred thousand items are made on
    // the pool.
    ChosenRows chosen = commandRows();
    if (chosen.count == 0) return;
    const QString what = chosen.count == 1 ? displayText(nativeName(chosen.first().url)) : itemCount(chosen.count);
    // What the user confirms is each item as it is when asked: a folder put inside one while the
    // question is up stays.
    const ChangeMark asked = changeMarkNow();
    const QString why = chosen.count == 1
                            ? QStringLiteral("This item will not go to Trash. This operation cannot be undone.")
                            : QStringLiteral("These items will not go to Trash. This operation cannot be undone.");
    if (!confirmInAuxiliaryAlert(this, QStringLiteral("Permanently delete ") + what + QLatin1Char('?'), why,
                                 QStringLiteral("Delete permanently"), QStringLiteral("Cancel")))
        return;

    beginBusy(BusyWork::permanentDeletion);
    gatheringParts = true;
    status->setText(QStringLiteral("Deleting items\u2026"));
    auto deletion = std::make_shared<Deletion>();
    deletion->rows = rowsChangedSoFar();
    QPointer<Explorer> window(this);
    Dispatch::onPool([chosen = std::move(chosen), deletion, window, asked]() mutable {
        const QList<ChosenItem> items = chosen.items();
        // The window's rows are let go before any item goes: the window changes them as the items
        // go, and while they are shared here, its first change would copy them all.
        chosen = ChosenRows();
        deletion->handled.reserve(items.size());
        std::vector<ChosenForRemoval> removing;
        removing.reserve(size_t(items.size()));
        for (const ChosenItem& item : items) removing.push_back({nativePath(item.url), item.identity});
        // Its work folders are gone before the window lists the folders again.
        const std::vector<RemovalOutcome> outcomes = removeChosenItems(removing, asked);
        for (qsizetype at = 0; at < items.size(); ++at) {
            const RemovalOutcome& outcome = outcomes[size_t(at)];
            if (const FileResult& failed = outcome.failed)
                deletion->failures.append({failedItemName(displayText(nativeName(items[at].url)), failed->message), failed->message});
            else ++deletion->deleted;
            if (outcome.partly) ++deletion->partly;
            deletion->handled.append(removing[size_t(at)].path);
        }
        // Which rows that changes, found here rather than on the main thread.
        findRowsChanged(deletion->rows, deletion->handled);
        Dispatch::onMain([deletion = std::move(deletion), window]() mutable {
            if (!window) return Dispatch::onPool([gone = std::move(deletion)] {});
            Explorer& self = *window;
            // Names held back for a larger part are read now, not when their pause ends.
            self.gatheringParts = false;
            self.readNamesOnThePool();
            const QSet<QByteArray> names = self.namesChanged(deletion->rows, [deletion] { return deletion->handled; });
            std::function<void()> finish = [deletion = std::move(deletion), window]() mutable {
                if (window) {
                    Explorer& self = *window;
                    self.endBusy(BusyWork::permanentDeletion);
                    // What was deleted cannot come back; an undo of an earlier step might now act
                    // on items this deletion removed.
                    if (deletion->deleted > 0 || deletion->partly > 0) self.fileUndo.reset();
                    QString said = itemCount(deletion->deleted) + QStringLiteral(" permanently deleted");
                    if (deletion->partly > 0) said += QStringLiteral(", ") + countNumber(deletion->partly) + QStringLiteral(" partly");
                    self.status->setText(said);
                    if (!deletion->failures.isEmpty())
                        self.showError(failureTitle(deletion->failures.size(), QStringLiteral("be deleted")),
                                       failureLines(deletion->failures));
                }
                // A hundred thousand paths are let go where it stalls nothing.
                Dispatch::onPool([gone = std::move(deletion)] {});
            };
            // The rows the deletion changed are taken in, busy until they are: the folder is not
            // read again whole, which for a few items gone from a large one held the window for
            // as long as its listing. Rows that are not the folder's own (search results, a
            // folder that could not be read) are made anew.
            if (self.listingTakesInNames()) {
                self.takeInChangesThen(names, std::move(finish));
            } else {
                self.refresh();
                finish();
            }
        });
    });
}
