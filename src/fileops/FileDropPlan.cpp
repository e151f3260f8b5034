#include "fileops/FileDropPlan.h"

#include "app/ExternalOpenRequests.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"

Qt::DropAction dropOperationForKeys(Qt::KeyboardModifiers keys, bool fromOwnFileList) {
    const bool alt = keys & Qt::AltModifier, ctrl = keys & Qt::ControlModifier, shift = keys & Qt::ShiftModifier;
    if (alt || (ctrl && shift)) return Qt::LinkAction;
    if (ctrl) return Qt::CopyAction;
    if (shift) return Qt::MoveAction;
    return fromOwnFileList ? Qt::MoveAction : Qt::CopyAction;
}

std::optional<FileDropPlan> planFileDrop(const QList<QUrl>& urls, const QUrl& folder, std::optional<int> row,
                                         Qt::KeyboardModifiers keys, bool fromOwnFileList,
                                         Qt::DropActions allowed) {
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files.append(url);
    if (files.isEmpty() || !folder.isLocalFile()) return std::nullopt;
    const Qt::DropAction operation = dropOperationForKeys(keys, fromOwnFileList);
    if (!(allowed & operation)) return std::nullopt;

    const QString target = ExternalOpenPlan::identity(folder);
    for (const QUrl& url : files) {
        const QString item = ExternalOpenPlan::identity(url);
        if (item == target) return std::nullopt;
        const QString inside = item.endsWith(QLatin1Char('/')) ? item : item + QLatin1Char('/');
        if (target.startsWith(inside)) return std::nullopt;
        if (operation == Qt::MoveAction &&
            ExternalOpenPlan::identity(urlFromNativePath(parentPath(standardizedNativePath(nativePath(url))))) == target)
            return std::nullopt;
    }
    return FileDropPlan{files, folder, row, operation};
}
