// Move to Trash: asks once, trashes the command items one by one in the background while the
// window answers, and keeps where each went so Undo can bring them all back.
#include "explorer/Explorer.h"

#include <QLabel>

#include <memory>

#include "chrome/AuxiliaryAlert.h"
#include "explorer/CountText.h"
#include "fileops/FailureLines.h"
#include "fileops/TrashWork.h"
#include "phone/AndroidBrowser.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"

void Explorer::trashAction() {
    // The phone has no Trash: its browser deletes there, after its own question.
    if (current().scheme() == QLatin1String("android")) {
        if (AndroidBrowser* phone = activePhone()) phone->deleteSelection();
        return;
    }
    if (busy()) {
        Dialogs::beep();
        return;
    }
    ChosenRows chosen = commandRows();
    if (chosen.count == 0) return;
    const QString question = chosen.count == 1
                                 ? QStringLiteral("Move \"") + displayText(nativeName(chosen.first().url)) +
                                       QStringLiteral("\" to Trash?")
                                 : QStringLiteral("Move ") + itemCount(chosen.count) + QStringLiteral(" to Trash?");
    const QString how = chosen.count == 1 ? QStringLiteral("You can restore this item from Trash or press Ctrl+Z here.")
                                          : QStringLiteral("You can restore these items from Trash or press Ctrl+Z here.");
    const int answer =
        showAuxiliaryAlert(this, question, how, {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")});
    if (answer != 0) return;

    auto work = std::make_shared<TrashWork>(std::move(chosen));
    status->setText(QStringLiteral("Moving items to Trash\u2026"));
    auto rows = std::make_shared<RowsChanged>(rowsChangedSoFar());
    const auto gone = [work] {
        QList<QByteArray> paths;
        paths.reserve(work->moved().size());
        for (const Trash::Trashed& item : work->moved()) paths.append(item.original);
        return paths;
    };
    // Busy while it runs: a second Move to Trash or an Undo beeps, and the window stays open
    // until every item is accounted for.
    runFileWork(BusyWork::moveToTrash, [work, rows, gone] {
                    work->run();
                    // Which rows that changes, found here rather than on the main thread.
                    findRowsChanged(*rows, gone());
                },
                [work] { return work->fraction(); },
                [rows, gone](const Explorer& self) { return self.namesChanged(*rows, gone); },
                [work](Explorer& self) {
                    const QList<Trash::Trashed>& moved = work->moved();
                    // When nothing went, the undo of the operation before stays.
                    // The undo keeps the items it has yet to put back: all of them, until one
                    // Undo has left some behind.
                    if (!moved.isEmpty())
                        self.fileUndo = FileUndo::inBackground(
                            [left = std::make_shared<QList<Trash::Trashed>>(moved)](UndoProgress& progress) {
                                return putBackTrashed(*left, progress);
                            });
                    // Said as the other commands say what they did, or what an earlier command
                    // said would stay and offer its own Undo, which this one replaced.
                    QString said = itemCount(moved.size()) + QStringLiteral(" moved to Trash");
                    if (!moved.isEmpty()) said += QStringLiteral(" \u00B7 Ctrl+Z to undo");
                    self.status->setText(said);
                    if (!work->failures().isEmpty())
                        self.showError(failureTitle(work->failures().size(), QStringLiteral("be moved to Trash")),
                                       errorLines(work->failures()));
                });
}
