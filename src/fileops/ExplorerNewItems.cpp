// New folder and new text document in the folder the active tab shows, and the name prompt.
// Undo sends the new item to the Trash.
#include "explorer/Explorer.h"

#include <QLineEdit>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "explorer/FileTable.h"
#include "fileops/CollisionNames.h"
#include "fileops/NameRules.h"
#include "phone/AndroidBrowser.h"
#include "platform/Descriptor.h"
#include "platform/Dialogs.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/PlacingWithoutReplacing.h"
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
    // Made where nobody else can reach it, so the Undo takes back this folder and no other, then
    // placed under the first free name: a folder made by another program between a test and the
    // placing only moves this one to the next number.
    const QByteArray shown = nativePath(current());
    const Descriptor shownFolder(::open(shown.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    QByteArray placed;
    ItemVersion made;
    std::optional<Error> failure = shownFolder ? std::nullopt : std::optional<Error>(systemError(errno));
    if (!failure)
        failure = makeUnderFreeName(
            shownFolder.get(), shown, [](int work, const char* name) { return ::mkdirat(work, name, 0777) == 0 ? 0 : errno; },
            [](const NameTaken& taken) { return numberedName(QByteArrayLiteral("New Folder"), true, taken); }, placed, made);
    if (failure) {
        showError(QStringLiteral("Cannot create folder"), failure->message);
        return;
    }
    const QUrl folder = childURL(current(), placed);
    fileUndo = trashUndo({{folder, made}});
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
        ItemVersion made;
        if (const FileResult failed = createFileExclusively(nativePath(document), {}, &made)) {
            // What the volume said (the name is taken, or a FAT volume does not take it); the
            // name comes back in the prompt to be mended.
            showError(QStringLiteral("Cannot create document"), failed->message);
            proposed = *name;
            continue;
        }
        fileUndo = trashUndo({{document, made}});
        refresh();
        selectURL(document);
        return;
    }
}
