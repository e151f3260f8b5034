// Aliases: links to items made in a folder in the background under free names; Undo moves the
// new links to the Trash.
#include "fileops/ExplorerAliases.h"

#include <QLabel>
#include <QPointer>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "fileops/CollisionNames.h"
#include "fileops/FailureLines.h"
#include "platform/Descriptor.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/PlacingWithoutReplacing.h"

// Links are made one item at a time: makeAlias does the file-system work for a single item and
// touches no window, while Explorer::createAliases calls it in a loop on a pool thread and then
// reports on the main thread. Each item ends as a link or as an error in its own AliasOutcome, so
// one failure does not stop the rest. The window is marked busy before the work is queued and
// stays so until the main-thread step ends it.
AliasOutcome makeAlias(const QUrl& item, const QUrl& folder) {
    const QByteArray target = standardizedNativePath(nativePath(item));
    // symlinkat never looks at its target, so without the existence check a missing item would
    // give a dangling link instead of an error.
    if (target.isEmpty() || !itemExists(target) || !folder.isLocalFile()) return {std::nullopt, systemError(ENOENT)};
    // A link to a folder is numbered as a folder is, its name kept whole.
    const bool toFolder = fm.isDirectory(urlFromNativePath(target));
    const QByteArray folderPath = nativePath(folder);
    const Descriptor held(::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held) return {std::nullopt, systemError(errno)};
    // Made where nobody else can reach it, so the Undo takes back this link and no other.
    QByteArray placed;
    ItemVersion made;
    // The first callback answers 0 or an errno value. The second picks the name: with "budget.csv"
    // and "Link to budget.csv" both taken, it gives "Link to budget (2).csv".
    if (std::optional<Error> failed = makeUnderFreeName(
            held.get(), folderPath,
            [&target](int work, const char* name) { return ::symlinkat(target.constData(), work, name) == 0 ? 0 : errno; },
            [&](const NameTaken& taken) { return linkName(lastComponent(target), toFolder, taken); }, placed, made))
        return {std::nullopt, std::move(failed)};
    return {childURL(folder, placed), std::nullopt, made};
}

void Explorer::createAliases(const QList<QUrl>& urls, const std::optional<QUrl>& folder) {
    if (busy() || urls.isEmpty()) return;
    const QUrl target = folder.value_or(current());
    if (!target.isLocalFile()) return;
    beginBusy(BusyWork::linkCreation);
    status->setText(QStringLiteral("Creating links\u2026"));
    // The window may be closed while the links are being made; the pointer then turns null, and it
    // is tested only on the main thread.
    QPointer<Explorer> window(this);
    Dispatch::onPool([urls, target, window] {
        QList<MadeItem> created;
        QList<ItemFailure> failures;
        for (const QUrl& url : urls) {
            const AliasOutcome outcome = makeAlias(url, target);
            if (outcome.alias) created.append({*outcome.alias, outcome.made.value_or(ItemVersion{})});
            else failures.append({displayText(nativeName(url)), outcome.error ? outcome.error->message : QString()});
        }
        Dispatch::onMain([created, failures, window] {
            if (!window) return;
            Explorer& self = *window;
            self.endBusy(BusyWork::linkCreation);
            // When every item failed, the undo noted earlier stays in place.
            if (!created.isEmpty()) self.fileUndo = trashUndo(created);
            self.refresh();
            // "1 link created", "3 links created"
            self.status->setText(countOf(created.size(), QStringLiteral("link"), QStringLiteral("links")) +
                                 QStringLiteral(" created"));
            // Shown besides the status text, as a run can do both: five items with two failures
            // give "3 links created" and this alert.
            if (!failures.isEmpty())
                self.showError(failures.size() == 1 ? QStringLiteral("One link could not be created")
                                                    : QStringLiteral("Some links could not be created"),
                               failureLines(failures));
        });
    });
}
