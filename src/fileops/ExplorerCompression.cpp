// Compress: the selected items become one zip archive beside them, written in the background;
// the archive is selected when it is done and Undo moves it to the Trash.
#include "fileops/ExplorerCompression.h"

#include <QLabel>
#include <QPointer>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/CollisionNames.h"
#include "fileops/ZipWriting.h"
#include "platform/CopyWorkItems.h"
#include "platform/Descriptor.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/PlacingWithoutReplacing.h"
#include "platform/Removal.h"
#include "platform/WorkRecord.h"
#include "views/ExplorerIconView.h"

namespace {

Error failure(const QString& message) { return Error::make(QStringLiteral("Tarnwell.Compression"), 1, message); }

// The private folder the archive is written in, beside the items (see
// CopyWorkItems::makeFolderIn), removed on every way out of the build. Another member of a folder
// others may write to can rename it and put another folder under its name meanwhile: everything
// is done through the folder made, and only that folder is removed, whatever its name holds.
struct WorkFolder {
    QByteArray path;
    Descriptor folder;
    ItemIdentity identity;
    ~WorkFolder() {
        if (folder && !removeProvenWorkItem(path, identity)) WorkRecord::noteFinished(path);
    }
};

}  // namespace

namespace ExplorerCompression {

Outcome createArchive(const QList<ChosenItem>& chosen) {
    if (chosen.isEmpty()) return {std::nullopt, failure(QStringLiteral("Select an item to compress."))};
    QList<QByteArray> items;
    for (const ChosenItem& item : chosen) items.append(standardizedNativePath(nativePath(item.url)));
    const QByteArray folder = parentPath(items.first());
    // The root has no folder to hold an archive of it.
    for (const QByteArray& item : items)
        if (item.isEmpty() || lastComponent(item).isEmpty() || parentPath(item) != folder)
            return {std::nullopt, failure(QStringLiteral("Select items from the same folder."))};

    const Descriptor holder(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!holder) return {std::nullopt, systemError(errno)};
    WorkFolder work;
    {
        // Private: nobody else may open the archive while it is written.
        CopyWorkItems::MadeFolder made;
        if (FileResult failed = CopyWorkItems::makeFolderIn(holder.get(), folder, made)) return {std::nullopt, failed};
        work.path = folder + (folder.endsWith('/') ? "" : "/") + made.name;
        work.folder.reset(made.descriptor);
        struct stat facts {};
        if (::fstat(work.folder.get(), &facts) != 0) return {std::nullopt, systemError(errno)};
        work.identity = identityOf(facts);
    }
    // Made with the permissions the user's umask gives a new file, narrowed below.
    const Descriptor archive(
        ::openat(work.folder.get(), "archive.zip", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!archive) return {std::nullopt, systemError(errno)};
    QList<ZipWriting::Item> parts;
    for (qsizetype i = 0; i < chosen.size(); ++i) parts.append({lastComponent(items[i]), chosen[i].identity});
    const ZipWriting::Written written = ZipWriting::writeArchive(holder.get(), parts, archive.get(), {work.identity});
    if (written.error) return {std::nullopt, written.error};

    // Narrowed before it is moved out, so the archive never shows under its name more open than
    // what was read into it: whatever the names hold by now.
    struct stat made {};
    if (::fstat(archive.get(), &made) != 0) return {std::nullopt, systemError(errno)};
    if (::fchmod(archive.get(), (made.st_mode & 0700) | (made.st_mode & written.allowed)) != 0)
        return {std::nullopt, systemError(errno)};

    const QByteArray name = (items.size() == 1 ? lastComponent(items.first()) : QByteArray("Archive")) + ".zip";
    QByteArray placed;
    const int error = placeMadeItemUnderFreeName(
        work.folder.get(), "archive.zip", holder.get(),
        [&name](const NameTaken& taken) { return numberedName(name, false, taken); }, placed);
    if (error) return {std::nullopt, systemError(error)};
    struct stat placedFacts {};
    const std::optional<ItemVersion> archiveMade =
        ::fstat(archive.get(), &placedFacts) == 0 ? std::optional<ItemVersion>(versionOf(placedFacts)) : std::nullopt;
    return {urlFromNativePath(folder + (folder.endsWith('/') ? "" : "/") + placed), std::nullopt, archiveMade};
}

Outcome createArchive(const QList<QUrl>& urls) {
    QList<ChosenItem> items;
    for (const QUrl& url : urls) items.append({url, std::nullopt});
    return createArchive(items);
}

}  // namespace ExplorerCompression

void Explorer::compressAction() {
    if (busy()) {
        Dialogs::beep();
        return;
    }
    // A phone tab's browser compresses its own items.
    if (current().scheme() == QLatin1String("android")) return;
    // The chosen items are followed with their folder, should it have a new path since.
    findShownFolderAgain();
    const QList<ChosenItem> items = commandItems();
    if (items.isEmpty()) return;

    beginBusy();
    status->setText(QStringLiteral("Compressing ") + itemCount(items.size()) + QStringLiteral("\u2026"));
    QPointer<Explorer> window(this);
    Dispatch::onPool([items, window] {
        const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(items);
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
            // As the work placed it: by now its name may hold another item.
            if (outcome.made) self.fileUndo = trashUndo({{archive, *outcome.made}});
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
