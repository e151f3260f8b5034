#pragma once

#include <QList>
#include <QUrl>

#include <optional>

// What a drop of files on the file list would do: the items, the folder they go into (the
// folder row under the pointer, else the folder shown) and exactly one of copy, move or link
// (make aliases).
struct FileDropPlan {
    QList<QUrl> urls;
    QUrl folder;
    std::optional<int> row;  // the folder row under the pointer; none for the list as a whole
    Qt::DropAction operation = Qt::CopyAction;
};

// The operation the held keys ask for, as on a PC: Alt, or Ctrl with Shift, makes aliases;
// Ctrl copies; Shift moves; no key moves items dragged from one of our own file lists and
// copies anything else. The Meta (Super) key plays no part.
Qt::DropAction dropOperationForKeys(Qt::KeyboardModifiers keys, bool fromOwnFileList);

// The plan for dropping `urls` into `folder`, or none when the drop is refused: no items, an
// operation the drag's source does not allow, a folder dropped on itself or into a folder
// inside it, or a move of an item into the folder that already holds it. Places are compared
// by their identities (symbolic links resolved).
std::optional<FileDropPlan> planFileDrop(const QList<QUrl>& urls, const QUrl& folder, std::optional<int> row,
                                         Qt::KeyboardModifiers keys, bool fromOwnFileList,
                                         Qt::DropActions allowed);
