#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include "fileops/ChosenItem.h"

// The one cut list of the process. A cut only remembers what it put on the clipboard; a later
// paste in any window moves instead of copying while that clipboard state is still current.
class FileClipboard {
public:
    static FileClipboard& shared();

    QList<QUrl> urls;      // items of the last cut not yet moved
    int changeCount = -1;  // clipboard change count right after the last copy or cut

    // Notes the items this program's Cut or Copy (`cut`) just put on the clipboard, as their rows
    // showed them, with the clipboard's change count after the write: a paste takes those very
    // items while the clipboard holds that write, and leaves any other item given one of their
    // names meanwhile.
    void note(QList<ChosenItem> items, bool cut, int count);
    // Identities of the noted items looked up after the Cut or Copy (by list position), for
    // rows that knew none; ignored once the clipboard holds anything else.
    void lookedUp(const QHash<qsizetype, ItemIdentity>& found, int count);
    // The items noted for `urls` (what the clipboard holds), while the clipboard still holds
    // what this program's Cut or Copy wrote; nothing is known otherwise.
    NotedItems notedFor(const QList<QUrl>& urls) const;

    // A cut is pending while the list is not empty and nothing has been written since.
    bool cutPending() const;
    bool isCut(const QUrl& url) const;
    // After a move: drops the moved sources; an emptied list ends the cut.
    void moved(const QList<QUrl>& sources);
    // The same, with the sources given by their pathKey.
    void moved(const QSet<QString>& sources);

private:
    FileClipboard() = default;
    // The pathKey of each of `urls`, made again when the list is another: a cut item's row asks
    // each time it is drawn, and a cut of thousands was compared item by item.
    const QSet<QString>& cutKeys() const;
    mutable QList<QUrl> keyed;
    mutable QList<QString> orderedKeys;  // each of `keyed`'s, in its order
    mutable QSet<QString> keys;
    QList<ChosenItem> noted;
    int notedCount = -1;
    bool notedCut = false;
};
