// Move to Trash: asks once, trashes the command items one by one, and keeps where each went so
// Undo can bring them all back.
#include "explorer/Explorer.h"

#include "fileops/FailureLines.h"
#include "fileops/UndoIdentity.h"
#include "phone/AndroidBrowser.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "platform/Trash.h"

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
    const QList<Entry> items = commandSelection();
    if (items.isEmpty()) return;
    const QString question = items.size() == 1
                                 ? QStringLiteral("Move \"") + displayText(nativeName(items.first().url)) +
                                       QStringLiteral("\" to Trash?")
                                 : QStringLiteral("Move %1 items to Trash?").arg(items.size());
    const int answer = Dialogs::ask(this, question,
                                    QStringLiteral("You can restore these items from Trash or press Ctrl+Z here."),
                                    {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")});
    if (answer != 0) return;

    // Where each item was, where it is in the Trash and which item went there: once the Trash
    // has been emptied, its slot may hold another folder's item of the same name.
    struct Trashed {
        QByteArray original, location;
        std::optional<ItemIdentity> identity;
    };
    QList<Trashed> moved;
    QStringList failures;
    for (const Entry& entry : items) {
        const QByteArray original = nativePath(entry.url);
        const Trash::Outcome outcome = Trash::moveToTrash(original);
        if (outcome.location) moved.append({original, *outcome.location, identityOf(*outcome.location)});
        else if (outcome.error) failures.append(outcome.error->message);
    }
    if (!moved.isEmpty()) {
        fileUndo = [moved]() -> std::optional<QString> {
            for (const Trashed& item : moved) {
                if (const std::optional<QString> refused = undoRefusal(
                        item.location, item.identity,
                        QStringLiteral("\u201C%1\u201D in the Trash has changed since it was moved there, so it was left in the Trash."),
                        UndoMatch::unchanged, lastComponent(item.original)))
                    return refused;
                if (const std::optional<Error> failed = Trash::putBack(item.location, item.original)) return failed->message;
            }
            return std::nullopt;
        };
    }
    refresh();
    if (!failures.isEmpty()) showError(QStringLiteral("Some items could not be moved to Trash"), errorLines(failures));
}
