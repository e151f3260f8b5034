#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "explorer/Entry.h"
#include "explorer/SortOrder.h"
#include "platform/Error.h"

// One level of a local folder read into rows, in the order the file system gives them.
struct FolderListing {
    QList<Entry> entries;
    std::optional<Error> error;  // set when the folder itself could not be read; entries then empty
    // Set when the folder's names could be read but not its items' facts (no permission to
    // search it): the rows then hold what the folder records of each item, their facts unknown.
    std::optional<Error> factsError;
    // The folder read, by identity: the one its path named when it was opened.
    quint64 device = 0;
    quint64 inode = 0;
};

// Reads the local folder `folder`: one directory read and one stat per kept item (relative to the
// open folder), kinds by name only. Names beginning with "." are left out unless `showHidden`;
// only names containing `filter` (ignoring case) are kept, all of them for an empty filter.
// An item that vanishes between the read and its stat still gets its row, as a plain "File".
// In a folder that may be read but not searched, every row is made from the folder's record of
// its item (a folder is a folder) with its facts unknown, and `factsError` says why.
// Needs no window and touches no widget, so it may run on any thread; the stats of a large
// folder are shared with the pool's idle threads.
// Each row's URL keeps the item's name as the file system stores it (see NativePath.h).
FolderListing readFolder(const QUrl& folder, bool showHidden, const QString& filter);
// The same for a path given as text; avoid it for folders listed from the disk.
FolderListing readFolder(const QString& path, bool showHidden, const QString& filter);

// Some items of a folder read again: the names among those asked for that a listing of the
// folder shows (hidden and filtered names left out), whether their items are there or not, and
// the rows of the items there, in the same order.
struct NamedItems {
    QList<QByteArray> examined;
    QList<Entry> entries;
    std::optional<Error> error;  // set when the folder itself could not be opened; the rest empty
};

// Reads the items of the local folder `folder` named `names` (as the file system stores them),
// each row made as readFolder makes it, with one stat (two for a link): for a folder whose
// listing is known but for these names. Touches no widget. A folder whose items cannot be
// examined (no permission to search it) is reported as an error: only a listing of the whole
// folder learns from its records which of them are there and what they are.
// Names in `gone` are known to hold nothing (see FolderChanges::gone): examined without a stat.
NamedItems readItems(const QUrl& folder, const QList<QByteArray>& names, bool showHidden, const QString& filter,
                     const QSet<QByteArray>* gone = nullptr);
// Tests: how readItems looks a name up, standing in for a volume that ignores case (the lookup
// answers the name it finds the item under); none for the file system's own.
void setNameLookupForTesting(std::function<QByteArray(const QByteArray&)> lookup);

// How the rows of a folder's listing change when some of its items have been read again.
struct RowChanges {
    QList<qsizetype> going;  // rows whose items went or changed, lowest first
    QList<Entry> coming;     // rows of the items that came or changed, in the order of `order`
    std::vector<QCollatorSortKey> comingKeys;  // the collation keys of their names, when known
};
// Items read again, made ready on any thread for rowChanges, which passes over every row on the
// main thread: their rows sorted by `order`, the collation keys of their names, the URLs of the
// names examined and of the rows, and the identities of the items read.
struct ReadyItems {
    NamedItems items;
    std::vector<QCollatorSortKey> nameKeys;
    QSet<QUrl> examined;
    QHash<QUrl, qsizetype> fresh;
    QSet<std::pair<quint64, quint64>> written;  // (device, inode) of every item read
    QSet<std::pair<quint64, quint64>> named;    // of those with more than one name
};
ReadyItems readyItems(const QUrl& folder, NamedItems items, const SortOptions& order);
// `rows` is a listing of `folder` sorted by `order`; `items` are some of its items read again.
// A row whose item is as it was stays out of both lists. With `others`, the same pass looks for
// rows that show an item read under a name not examined (its hard links, links to it): their
// facts changed with it. When there are some, their names are put in `others` and `items` is
// left as it was, for the caller to read them too and ask again; otherwise its rows move into
// the changes.
RowChanges rowChanges(const QList<Entry>& rows, ReadyItems& items, QList<QByteArray>* others = nullptr);

// The listing of the folder the first window opens on, made on the pool while that window is
// being built: reading a large folder and naming its items' kinds (the first lookups read the
// MIME database) then runs beside the window's construction, and the folder is read once.
// `folder` is worked out on the pool too. As a new window lists: hidden items left out, no filter.
void prepareListing(std::function<QUrl()> folder);
// The prepared listing, when it is of `folder` listed this way and nothing in the folder has
// changed since its read began; the caller watches the folder before it asks, so nothing falls
// between that read and its own watch. Waits for it while it is being made. A listing not yet begun is given up, and
// the folder is read by the caller as usual. Only the first call can take it. Main thread.
std::optional<FolderListing> takePreparedListing(const QUrl& folder, bool showHidden, const QString& filter);
