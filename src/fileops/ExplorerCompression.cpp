// Compress: the selected items become one zip archive beside them, made by the system's zip in
// the background; the archive is selected when it is done and Undo moves it to the Trash.
#include "fileops/ExplorerCompression.h"

#include <QLabel>
#include <QPointer>
#include <QStringDecoder>
#include <QUuid>

#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/CollisionNames.h"
#include "platform/ChildProcess.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "views/ExplorerIconView.h"

namespace {

Error failure(const QString& message) { return Error::make(QStringLiteral("Tarnwell.Compression"), 1, message); }

// Removes the work folder on every way out of the build.
struct WorkFolder {
    QByteArray path;
    ~WorkFolder() { (void)removeItem(path); }
};

// zip's complaint as a sentence: its text when it wrote readable text, else the status.
QString zipFailure(const ProgramOutcome& run) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(run.standardError);
    const QString trimmed = decoder.hasError() ? QString() : text.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    return QStringLiteral("The selected items could not be compressed (code %1).").arg(run.status);
}

}  // namespace

namespace ExplorerCompression {

Outcome createArchive(const QList<QUrl>& urls, const QByteArray& program) {
    if (urls.isEmpty()) return {std::nullopt, failure(QStringLiteral("Select an item to compress."))};
    QList<QByteArray> items;
    for (const QUrl& url : urls) items.append(standardizedNativePath(nativePath(url)));
    const QByteArray folder = parentPath(items.first());
    // The root has no folder to hold an archive of it.
    for (const QByteArray& item : items)
        if (item.isEmpty() || lastComponent(item).isEmpty() || parentPath(item) != folder)
            return {std::nullopt, failure(QStringLiteral("Select items from the same folder."))};

    const QByteArray workName =
        ".Tarnwell-Compress-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    const auto inFolder = [&folder](const QByteArray& name) { return folder + (folder.endsWith('/') ? "" : "/") + name; };
    const QByteArray workPath = inFolder(workName);
    if (const FileResult made = createFolderExclusively(workPath)) return {std::nullopt, *made};
    const WorkFolder work{workPath};
    const QByteArray intermediate = workPath + "/archive.zip";

    // "--" ends zip's options and "./" makes every name a path below the working folder, so no
    // item name is ever read as an option. Info-ZIP also takes options from the ZIPOPT and ZIP
    // variables ("-m" would delete the originals, "-TT" runs a command): the child never sees them.
    ProgramCall call{program, {"-r", "-y", "-q", intermediate, "--"}, folder, {"ZIPOPT", "ZIP"}};
    for (const QByteArray& item : items) call.arguments.append("./" + lastComponent(item));
    const ProgramOutcome run = runProgram(call);
    if (run.startError) return {std::nullopt, run.startError};
    if (run.signalled || run.status != 0) return {std::nullopt, failure(zipFailure(run))};

    const QByteArray name = (items.size() == 1 ? lastComponent(items.first()) : QByteArray("Archive")) + ".zip";
    const NameTaken taken = [&](const QByteArray& candidate) { return itemExists(inFolder(candidate)); };
    for (;;) {
        const QByteArray candidate = inFolder(numberedName(name, false, taken));
        const FileResult moved = renameWithoutReplacing(intermediate, candidate);
        if (!moved) return {urlFromNativePath(candidate), std::nullopt};
        // Another writer took the name between the test and the move: it counts as taken now,
        // so the next round goes on to the next number.
        if (!itemExists(candidate)) return {std::nullopt, *moved};
    }
}

}  // namespace ExplorerCompression

void Explorer::compressAction() {
    if (busy()) {
        Dialogs::beep();
        return;
    }
    // A phone tab's browser compresses its own items.
    if (current().scheme() == QLatin1String("android")) return;
    const QList<QUrl> urls = urlsOf(commandSelection());
    if (urls.isEmpty()) return;

    beginBusy();
    status->setText(QStringLiteral("Compressing %1 item(s)\u2026").arg(urls.size()));
    QPointer<Explorer> window(this);
    Dispatch::onPool([urls, window] {
        const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(urls);
        Dispatch::onMain([outcome, window] {
            if (!window) return;
            Explorer& self = *window;
            self.endBusy();
            if (!outcome.archive) {
                self.refresh();
                self.showError(QStringLiteral("Cannot compress items"),
                               outcome.error ? outcome.error->message : QString());
                return;
            }
            const QUrl archive = *outcome.archive;
            self.fileUndo = trashUndo({archive});
            self.refresh();
            // Selected only where the window still shows the archive's folder.
            if (standardizedNativePath(nativePath(self.current())) == parentPath(nativePath(archive))) {
                self.selectURL(archive);
                self.syncIconView();
                const QModelIndexList rows = self.table->selectionModel()->selectedRows();
                if (self.viewMode != 6 && !rows.isEmpty()) self.iconView->scrollToItem(rows.first().row());
            }
            self.status->setText(QStringLiteral("Created ") + displayText(nativeName(archive)) +
                                 QStringLiteral(" \u00B7 Ctrl+Z to undo"));
        });
    });
}
