#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// What changed in a watched folder: the names of the items that appeared in it, went from it,
// were renamed or changed, or that anything may have changed.
struct FolderChanges {
    // Events were lost, the folder itself was moved or deleted, or too many names piled up:
    // only a new listing of the folder tells what is there.
    bool unknown = false;
    // The folder itself or a folder above it was moved, deleted or unmounted, or its watch
    // ended: its path may name another folder now, or nothing. Implies `unknown`.
    bool folderMoved = false;
    QSet<QByteArray> names;  // as the file system stores them, each a name inside the folder
    // The same names in the order they first changed: a folder filled in its window's order (a
    // put back) is taken in part after part, each in one run below the last.
    QList<QByteArray> inOrder;
    // Those of the names that every event since they were last handed over removed or moved
    // away, the first of them not right after the same name came (as an exchange of two names
    // tells of the second): nothing holds them, and whatever takes the name later is reported
    // again. Reading them asks the file system for nothing, which in a folder being emptied by
    // the thousand contends with the removals for its lock.
    QSet<QByteArray> gone;

    bool isEmpty() const { return !unknown && !folderMoved && names.isEmpty(); }
};

// Watches one folder for items appearing, disappearing, being renamed or changing their size or
// dates in it (a file being written is reported about once a second while it grows, and again
// when it is closed), for the folder itself being moved, deleted or unmounted, and for a change of
// its permissions or owner (`unknown`: what may be listed changed). Asked to, it also follows the
// folders above it, so that a rename of any of them reports the folder moved. Every burst of
// changes that reaches the main thread before the callback has run is reported once; the
// callback may take the names the burst touched (takeChanges), and what it leaves is dropped
// once it returns.
//
// All watchers of the process share one inotify instance: the kernel allows each user only a
// few instances (128 by default, shared with every other program), while watches are many.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // Starts watching at once; `changed` runs on the main thread. A folder that cannot be
    // watched (missing, not a folder, out of watches) gives a watcher that never reports,
    // silently: the listing of that folder shows the problem, not the watcher. One the user may
    // not read is watched from the nearest folder above that may be, for a change of its rights
    // or of those of a folder on the way to it, or its place (`unknown`): read again, it may
    // show what it holds.
    enum class Above { ignored, followed };
    // `above` followed: the folders above are watched too, up to the root (which cannot move),
    // each for its own moves only, so they cost a watch each and no wake-up while they stay.
    FolderWatcher(const QUrl& folder, std::function<void()> changed, Above above = Above::ignored);
    FolderWatcher(const QString& path, std::function<void()> changed);
    // Follows only whether `folder` still exists, wherever it is moved (folderStillExists): a
    // watch of the folder's own moves and removal, which names nothing, reports nothing and costs
    // no wake-up while the folder stays. For a folder not shown, such as a background tab's.
    static std::unique_ptr<FolderWatcher> forPresence(const QUrl& folder);
    ~FolderWatcher() override;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    bool isWatching() const { return watch >= 0; }
    QByteArray watchedPath() const { return path; }
    // Whether the watch still follows the folder that `path` names now: the same folder by
    // device and inode, not one made anew at that path since. One stat.
    bool watches(const QByteArray& path) const;
    // The watched folder's device and inode, from the moment the watch began (zero when none).
    quint64 folderDevice() const { return device; }
    quint64 folderInode() const { return inode; }
    // Whether the folder watched still exists, wherever it is now: its watch lasts as long as the
    // folder does, moved or not, and ends when it is removed or leaves with its volume. Reads
    // the events the kernel holds first.
    bool folderStillExists();

    // Tests: runs just before each watch is added, given the folder's path; none to stop.
    static void setBeforeWatchingForTesting(std::function<void(const QByteArray&)> hook);

    // What changed since the last call, up to now: the events the kernel holds are read first,
    // so a caller that has just changed the folder finds all of its own changes here. Main
    // thread only.
    FolderChanges takeChanges();
    // The same, but at most `most` names to look up, the first to change, with the names gone
    // among and before them (see FolderChanges::gone): the rest stay for the next report, which
    // comes after the usual pause, so a folder filled by the thousand is taken in a part at a
    // time, and one emptied by the thousand at once. A change that names cannot say is always
    // taken whole.
    FolderChanges takeChanges(qsizetype most);

private:
    friend class InotifyHub;
    FolderWatcher(const QUrl& folder, std::function<void()> changed, Above above, bool presenceOnly);
    // What an event did to the name it carries: made or moved it in, removed or moved it away,
    // or changed what it holds.
    enum class NameEvent { changed, came, went };
    // Called by the shared instance: a name changed, or something did that names cannot say.
    void noteName(const QByteArray& name, NameEvent what = NameEvent::changed);
    void noteWritten(const QByteArray& name);
    void noteUnknown();
    void noteFolderMoved();
    void noteOwnFacts();
    void noteChange();
    void watchEnded() { watch = -1; }
    void watchFoldersAbove(int folder);
    void watchWayIn();
    void takeWaitingWrites();

    QByteArray path;
    std::function<void()> changed;
    bool presenceOnly = false;  // its own watch tells only of the folder's own moves and removal
    int watch = -1;
    quint64 device = 0;
    quint64 inode = 0;
    // Who may read the folder, as last seen: a change of these changes what a listing shows.
    quint32 mode = 0, owner = 0, group = 0;
    QList<int> watchesAbove;
    // Writes are paced per name: when each name's write was last reported (the steady clock's
    // milliseconds), and the names written since, which a timer reports once their second is up.
    QHash<QByteArray, qint64> lastWritten;
    QSet<QByteArray> writesWaiting;
    bool writeTimerQueued = false;
    bool reportQueued = false;  // from the queuing of a report until its callback has returned
    bool taken = false;         // the callback running took the changes
    qint64 quietUntil = 0;  // the steady clock's milliseconds before which no report runs
    FolderChanges pending;
    QByteArray lastCame;  // the name the folder's last creation or move in carried, reported or not
    bool inParts = false;  // the last take left names for the next report
};
