// New folder and new text document in the folder the active tab shows, and the name prompt.
// Undo sends the new item to the Trash.
#include "explorer/Explorer.h"

#include <QLineEdit>

#include "explorer/FileTable.h"
#include "fileops/CollisionNames.h"
#include "fileops/NameRules.h"
#include "phone/AndroidBrowser.h"
#include "platform/Dialogs.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "views/ExplorerIconView.h"

std::optional<QString> Explorer::askName(const QString& title, const QString& initial) {
    QString proposed = initial;
    for (;;) {
        const std::optional<QString> answer = Dialogs::askText(this, title, QString(), proposed);
        if (!answer) return std::nullopt;
        // Taken as typed: leading and trailing spaces are part of a name.
        const std::optional<QString> refusal = nameRefusal(*answer);
        if (!refusal) return answer;
        showError(QStringLiteral("Invalid name"), *refusal);
        // What was typed comes back to be mended, not typed again.
        proposed = *answer;
    }
}

void Explorer::newFolder() {
    if (current().scheme() == QLatin1String("android")) {
        if (AndroidBrowser* phone = activePhone()) phone->createFolder();
        return;
    }
    if (!current().isLocalFile() || busy()) {
        Dialogs::beep();
        return;
    }
    finishInlineRename(true);
    // A refused name keeps its editor open: the person mends it before anything else is made.
    if (renameEditor) return;
    // The folder shown may have a new path since it was listed (a folder above it renamed).
    findShownFolderAgain();
    // The first name that mkdir itself accepts: a folder made by another program between a test
    // and the creation only moves this one to the next number.
    QUrl folder;
    std::optional<Error> failure;
    QSet<QByteArray> refused;
    for (;;) {
        const QByteArray name = numberedName(QByteArrayLiteral("New Folder"), true, [&](const QByteArray& candidate) {
            return refused.contains(candidate) || itemExists(nativePath(childURL(current(), candidate)));
        });
        folder = childURL(current(), name);
        failure = createFolderExclusively(nativePath(folder));
        if (!failure || failure->code != EEXIST) break;
        refused.insert(name);
    }
    if (failure) {
        showError(QStringLiteral("Cannot create folder"), failure->message);
        return;
    }
    fileUndo = trashUndo({folder});
    // Whatever was searched before, the new folder shows.
    search->clear();
    refresh();
    selectURL(folder);
    syncIconView();
    if (viewMode != 6 && iconView && table->selectionModel()) {
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        if (!rows.isEmpty()) iconView->scrollToItem(rows.first().row());
    }
    beginInlineRename();
}

void Explorer::newTextDocument() {
    if (busy()) return;
    QString proposed = QStringLiteral("New document.txt");
    for (;;) {
        const std::optional<QString> name = askName(QStringLiteral("New text document"), proposed);
        if (!name) return;
        // The phone takes no new documents: it is given files from the computer. Asked all the
        // same, the person learns why nothing appears.
        if (!current().isLocalFile()) {
            showError(QStringLiteral("Cannot create document"),
                      QStringLiteral("A document can only be created in a folder on this computer."));
            return;
        }
        findShownFolderAgain();
        const QUrl document = childURL(current(), name->toUtf8());
        if (const FileResult failed = createFileExclusively(nativePath(document))) {
            // What the volume said (the name is taken, or a FAT volume does not take it); the
            // name comes back in the prompt to be mended.
            showError(QStringLiteral("Cannot create document"), failed->message);
            proposed = *name;
            continue;
        }
        fileUndo = trashUndo({document});
        refresh();
        selectURL(document);
        return;
    }
}
