#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

// The one cut list of the process. A cut only remembers what it put on the clipboard; a later
// paste in any window moves instead of copying while that clipboard state is still current.
class FileClipboard {
public:
    static FileClipboard& shared();

    QList<QUrl> urls;      // items of the last cut not yet moved
    int changeCount = -1;  // clipboard change count right after the last copy or cut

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
};
