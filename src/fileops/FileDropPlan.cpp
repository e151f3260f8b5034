/*
 * Turns a drag into one plan or a refusal: planFileDrop leaves out URLs that are not local files,
 * reads a single operation off the held keys, and lets one item that does not fit refuse the whole
 * drop.
 */
#include "fileops/FileDropPlan.h"

#include "app/ExternalOpenRequests.h"
#include "platform/FileOperations.h"
#include "platform/ModifierKeys.h"
#include "platform/NativePath.h"

Qt::DropAction fileDropOperation(Qt::KeyboardModifiers held, bool fromOwnFileList) {
    const bool alt = held & Qt::AltModifier, ctrl = ctrlHeld(held), shift = held & Qt::ShiftModifier;
    // Tested before Ctrl alone and Shift alone, since Ctrl+Shift would otherwise end as a copy.
    if (alt || (ctrl && shift)) return Qt::LinkAction;
    if (ctrl) return Qt::CopyAction;
    if (shift) return Qt::MoveAction;
    return fromOwnFileList ? Qt::MoveAction : Qt::CopyAction;
}

bool locationLiesWithin(const QString& inner, const QString& outer) {
    if (inner == outer) return true;
    // The slash keeps siblings apart: "/a/bc" starts with "/a/b" but does not lie in it. The root
    // already ends with one.
    return inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

bool liesDirectlyIn(const QUrl& item, const QString& folder) {
    // The parent is taken before links are resolved, so a link counts as standing where it is
    // itself, not where it points.
    return ExternalOpenPlan::identity(urlFromNativePath(parentPath(standardizedNativePath(nativePath(item))))) == folder;
}

bool fileDropFits(const QList<QUrl>& items, const QUrl& folder, Qt::DropAction operation) {
    const QString target = ExternalOpenPlan::identity(folder);
    for (const QUrl& item : items) {
        // Refused for copies and links too: /a cannot go into /a/b.
        if (locationLiesWithin(target, ExternalOpenPlan::identity(item))) return false;
        if (operation == Qt::MoveAction && liesDirectlyIn(item, target)) return false;
    }
    return true;
}

std::optional<FileDropPlan> planFileDrop(const QList<QUrl>& urls, const QUrl& folder, std::optional<int> row,
                                         Qt::KeyboardModifiers held, bool fromOwnFileList, Qt::DropActions allowed) {
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files.append(url);
    if (files.isEmpty() || !folder.isLocalFile()) return std::nullopt;
    const Qt::DropAction operation = fileDropOperation(held, fromOwnFileList);
    if (!(allowed & operation) || !fileDropFits(files, folder, operation)) return std::nullopt;
    return FileDropPlan{files, folder, row, operation};
}
