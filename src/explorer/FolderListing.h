#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "explorer/Entry.h"
#include "platform/Error.h"

// One level of a local folder read into rows, in the order the file system gives them.
struct FolderListing {
    QList<Entry> entries;
    std::optional<Error> error;  // set when the folder itself could not be read; entries then empty
};

// Reads the local folder `folder`: one directory read and one stat per kept item (relative to the
// open folder), kinds by name only. Names beginning with "." are left out unless `showHidden`;
// only names containing `filter` (ignoring case) are kept, all of them for an empty filter.
// An item that vanishes between the read and its stat still gets its row, as a plain "File".
// Needs no window and touches no widget, so it may run on any thread; the stats of a large
// folder are shared with the pool's idle threads.
// Each row's URL keeps the item's name as the file system stores it (see NativePath.h).
FolderListing readFolder(const QUrl& folder, bool showHidden, const QString& filter);
// The same for a path given as text; avoid it for folders listed from the disk.
FolderListing readFolder(const QString& path, bool showHidden, const QString& filter);

// Looks up the kinds of the folder's items by their names (at most the first few thousand),
// so that a listing of it made meanwhile or soon after finds them known: the first lookups read
// the MIME database's files. Touches no widget; for the pool.
void prepareKinds(const QUrl& folder);
