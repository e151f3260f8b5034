#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// A drop of files accepted on a file list: the dragged items, the folder they go into, the list
// index of that folder's item under the pointer (none: the folder shown, the list as a whole),
// and the one operation, copy, move or link (aliases).
struct FileDropPlan {
    QList<QUrl> urls;
    QUrl folder;
    std::optional<int> row;
    Qt::DropAction operation = Qt::IgnoreAction;
};

// The operation by PC conventions: Alt, or Ctrl with Shift, links; Ctrl copies; Shift moves; with
// none of them, items from a file list of this program move and items from elsewhere are copied.
// Meta counts as Ctrl.
Qt::DropAction fileDropOperation(Qt::KeyboardModifiers held, bool fromOwnFileList);

// Whether the location with identity `inner` is `outer` or lies inside it.
bool locationLiesWithin(const QString& inner, const QString& outer);

// Whether `item` stands directly in the location with identity `folder`, where a move would
// leave it as it is. Compared by identity (links resolved).
bool liesDirectlyIn(const QUrl& item, const QString& folder);

// Whether the items may go into the folder: none of them is the folder or holds it, and a move
// never puts an item where it already is. Compared by identity (links resolved).
bool fileDropFits(const QList<QUrl>& items, const QUrl& folder, Qt::DropAction operation);

// The plan for dropping `urls` (file URLs; others are left out) into `folder`, or none when the
// drop is refused: no files, an operation the drag's source does not allow, or items that do
// not fit there.
std::optional<FileDropPlan> planFileDrop(const QList<QUrl>& urls, const QUrl& folder, std::optional<int> row,
                                         Qt::KeyboardModifiers held, bool fromOwnFileList, Qt::DropActions allowed);
