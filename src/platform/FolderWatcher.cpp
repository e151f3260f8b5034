#include "platform/FolderWatcher.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/Descriptor.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"

namespace {

// Items that come, go or are renamed in the folder, items whose size or dates changed (a file
// written or closed after writing, times or permissions set), and the folder itself moving,
// going or being unmounted (IN_UNMOUNT comes unasked). Each names one item, read again alone;
// writes are paced per name, since a file being written reports every write.
constexpr uint32_t nameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB;
constexpr uint32_t watchedEvents = nameEvents | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A folder above the one watched tells only of its own moves. Added to what the kernel already
// watches there for others (IN_MASK_ADD): a window showing that very folder keeps its events.
constexpr uint32_t aboveEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// The kernel watches only a folder the user may read. One that may not be read is followed from
// the nearest folder above that may: there its own rights, or those of the folder below on the
// way to it, change, and it comes, goes or is renamed, as an event that carries its name.
constexpr uint32_t wayInEvents = aboveEvents | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// How many folders above are followed at most: deeper ones are found again by identity when
// their path is read.
constexpr int mostLevelsAbove = 64;

// A file being written is read again at most this often, in milliseconds; its last write is
// always read, once its pause is up or when it is closed.
constexpr qint64 writePace = 1000;

// How long events wait in the kernel's queue after a read, in milliseconds.
constexpr int readingPause = 20;

// Beyond this many names to look up waiting for one report, naming them costs more than listing
// the folder; beyond the second, names gone included, they hold more memory than a listing.
constexpr qsizetype mostNames = 65536;
constexpr qsizetype mostNamesHeld = 4 * mostNames;

qint64 steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The process's one inotify instance. Two windows on one folder get the same watch from the
// kernel, so each watch keeps the list of its watchers and goes when the last one does.
class InotifyHub : public QObject {
public:
    static InotifyHub& shared() {
        // Made on first use on the main thread and kept for the life of the process, so no
        // watcher ever outlives it.
        static InotifyHub* hub = new InotifyHub;
        return *hub;
    }

    // `above`: the folder is one above the watcher's own, followed for its moves only, and for
    // what happens to its item `child` when one is given.
    int add(const QByteArray& path, FolderWatcher* watcher, bool above = false, const QByteArray& child = {}) {
        if (descriptor < 0) return -1;
        // IN_ONLYDIR makes the kernel refuse anything but a folder in the same call that adds the
        // watch, so there is no window between checking the path and watching it, and nothing
        // is ever opened (a FIFO opened for watching would block).
        // A watch of a folder's presence alone asks for what a folder above asks for: its own
        // moves and removal.
        const bool ownMovesOnly = above || watcher->presenceOnly;
        const uint32_t events = !ownMovesOnly ? watchedEvents : child.isEmpty() ? aboveEvents : wayInEvents;
        const int watch = inotify_add_watch(descriptor, path.constData(), events);
        if (watch < 0) return -1;
        watchers[watch].append({watcher, ownMovesOnly, child});
        return watch;
    }

    void remove(int watch, FolderWatcher* watcher) {
        auto found = watchers.find(watch);
        if (found == watchers.end()) return;
        found->removeIf([watcher](const Registration& registration) { return registration.watcher == watcher; });
        if (!found->isEmpty()) return;
        watchers.erase(found);
        inotify_rm_watch(descriptor, watch);
    }

    // Drains everything the kernel holds, so one wake-up covers the whole burst, and hands each
    // watcher the names its folder's events carry.
    // Returns how many events it read.
    int readEvents() {
        if (descriptor < 0) return 0;
        int count = 0;
        alignas(inotify_event) char buffer[16384];
        QList<int> ended;
        QList<QPointer<FolderWatcher>> told;
        // What happens inside a folder is news only to the watchers of that folder itself; its
        // own moves are news to those below it as well.
        const auto tell = [&](int watch, bool above, const auto& note) {
            for (const Registration& registration : watchers.value(watch)) {
                if (registration.above && !above) continue;
                note(registration.watcher);
                if (!told.contains(registration.watcher)) told.append(registration.watcher);
            }
        };
        bool overflow = false;
        for (;;) {
            const ssize_t length = read(descriptor, buffer, sizeof buffer);
            if (length <= 0) {
                if (length < 0 && errno == EINTR) continue;
                break;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event)) + event->len;
                ++count;
                if (event->mask & IN_Q_OVERFLOW) {
                    overflow = true;
                } else if (event->mask & IN_IGNORED) {
                    ended.append(event->wd);
                } else if (event->len > 0 && (event->mask & (nameEvents | IN_MODIFY))) {
                    // The kernel pads the name with NULs up to its record's length.
                    const QByteArray name(event->name, qsizetype(strnlen(event->name, event->len)));
                    const auto what = (event->mask & (IN_DELETE | IN_MOVED_FROM))  ? FolderWatcher::NameEvent::went
                                      : (event->mask & (IN_CREATE | IN_MOVED_TO)) ? FolderWatcher::NameEvent::came
                                                                                  : FolderWatcher::NameEvent::changed;
                    if (event->mask & nameEvents) tell(event->wd, false, [&name, what](FolderWatcher* watcher) { watcher->noteName(name, what); });
                    else tell(event->wd, false, [&name](FolderWatcher* watcher) { watcher->noteWritten(name); });
                    // The way in to a folder that may not be read: what it shows may have changed.
                    for (const Registration& registration : watchers.value(event->wd))
                        if (registration.above && !registration.child.isEmpty() && registration.child == name) {
                            registration.watcher->noteUnknown();
                            if (!told.contains(registration.watcher)) told.append(registration.watcher);
                        }
                } else if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                    // The folder itself, or one above it, moved, went or left with its volume:
                    // where it is now, and what the path shows, the window has to find out.
                    tell(event->wd, true, [](FolderWatcher* watcher) { watcher->noteFolderMoved(); });
                } else if (event->mask & IN_ATTRIB) {
                    // The folder's own permissions, owner or times.
                    tell(event->wd, false, [](FolderWatcher* watcher) { watcher->noteOwnFacts(); });
                }
            }
        }
        // Events were lost: every folder may have changed, and no name says how.
        if (overflow)
            for (auto watch = watchers.cbegin(); watch != watchers.cend(); ++watch)
                tell(watch.key(), false, [](FolderWatcher* watcher) { watcher->noteUnknown(); });
        // The kernel drops the watch of a folder deleted or unmounted; its watchers stop, and
        // their windows look for the folder again (below a folder above that went, too).
        for (int watch : ended)
            for (const Registration& registration : watchers.take(watch)) {
                if (!registration.above || registration.watcher->presenceOnly) registration.watcher->watchEnded();
                registration.watcher->noteFolderMoved();
                if (!told.contains(registration.watcher)) told.append(registration.watcher);
            }
        for (const QPointer<FolderWatcher>& watcher : told)
            if (watcher) watcher->noteChange();
        return count;
    }

private:
    InotifyHub() {
        descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor < 0) return;
        notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            // A folder being filled by the thousand would wake the main thread for every item,
            // and the program filling it would pay for each wake-up. After a read, what comes
            // next waits a moment in the kernel's queue, which holds far more than arrives meanwhile.
            if (readEvents() == 0) return;
            notifier->setEnabled(false);
            QTimer::singleShot(readingPause, this, [this] {
                notifier->setEnabled(true);
                (void)readEvents();
            });
        });
    }

    struct Registration {
        FolderWatcher* watcher;
        bool above;
        QByteArray child;  // for a folder above, the name on the way to a folder that may not be read
    };
    int descriptor = -1;
    QSocketNotifier* notifier = nullptr;
    QHash<int, QList<Registration>> watchers;
};

namespace {

std::function<void(const QByteArray&)>& beforeWatching() {
    static std::function<void(const QByteArray&)> hook;
    return hook;
}

}  // namespace

void FolderWatcher::setBeforeWatchingForTesting(std::function<void(const QByteArray&)> hook) {
    beforeWatching() = std::move(hook);
}

FolderWatcher::FolderWatcher(const QUrl& folder, std::function<void()> changed, Above above)
    : FolderWatcher(folder, std::move(changed), above, false) {}

std::unique_ptr<FolderWatcher> FolderWatcher::forPresence(const QUrl& folder) {
    return std::unique_ptr<FolderWatcher>(new FolderWatcher(folder, [] {}, Above::ignored, true));
}

FolderWatcher::FolderWatcher(const QUrl& folder, std::function<void()> changed, Above above, bool presenceOnly)
    : path(nativePath(folder)), changed(std::move(changed)), presenceOnly(presenceOnly) {
    if (path.isEmpty()) return;
    if (beforeWatching()) beforeWatching()(path);
    // The watch goes on the folder opened here, through its descriptor, so the identity kept
    // for it is that folder's even when the path is renamed or replaced meanwhile. Nothing stays
    // open: a descriptor kept on the folder would keep its volume from being unmounted. O_PATH
    // opens nothing (a FIFO would block), and O_DIRECTORY refuses anything but a folder.
    const Descriptor opened(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!opened) {
        if (errno == EACCES && !presenceOnly) watchWayIn();
        return;
    }
    struct stat facts {};
    if (::fstat(opened.get(), &facts) != 0) return;
    device = facts.st_dev;
    inode = facts.st_ino;
    mode = facts.st_mode;
    owner = facts.st_uid;
    group = facts.st_gid;
    watch = InotifyHub::shared().add("/proc/self/fd/" + QByteArray::number(opened.get()), this);
    // Without /proc the path itself is watched: the identity then tells a folder replaced at once.
    if (watch < 0 && errno == ENOENT) watch = InotifyHub::shared().add(path, this);
    if (watch < 0 && errno == EACCES && !presenceOnly) watchWayIn();
    if (watch >= 0 && above == Above::followed) watchFoldersAbove(opened.get());
}

void FolderWatcher::watchWayIn() {
    // Up the path, not through "..": a folder on the way may not be searched, and an event here
    // asks only for the folder to be read again, which finds out what the path names now.
    QByteArray below = path;
    for (int level = 0; level < mostLevelsAbove; ++level) {
        const QByteArray above = parentPath(below);
        const QByteArray name = lastComponent(below);
        if (name.isEmpty() || above == below) return;
        const int added = InotifyHub::shared().add(above, this, true, name);
        if (added >= 0) {
            watchesAbove.append(added);
            return;
        }
        if (errno != EACCES) return;
        below = above;
    }
}

void FolderWatcher::watchFoldersAbove(int folder) {
    // A rename of a folder above says nothing to the folder's own watch. Each folder above is
    // reached through ".." of the one below it, not through the path, so what is watched is
    // what holds the folder now, whatever the path names meanwhile.
    struct stat root {};
    if (::stat("/", &root) != 0) return;
    Descriptor below(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (int level = 0; below && level < mostLevelsAbove; ++level) {
        Descriptor above(::openat(below.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat facts {};
        if (!above || ::fstat(above.get(), &facts) != 0) return;
        // The root cannot be renamed or removed.
        if (facts.st_dev == root.st_dev && facts.st_ino == root.st_ino) return;
        const int added = InotifyHub::shared().add("/proc/self/fd/" + QByteArray::number(above.get()), this, true);
        if (added >= 0) watchesAbove.append(added);
        // Out of watches: the folders further up are found again by identity when needed. A
        // folder this user may not read cannot be watched; the ones above it still can.
        else if (errno == ENOSPC || errno == ENOENT) return;
        below.reset(above.release());
    }
}

bool FolderWatcher::watches(const QByteArray& folder) const {
    if (watch < 0 || folder != path) return false;
    struct stat facts {};
    return ::stat(folder.constData(), &facts) == 0 && S_ISDIR(facts.st_mode) && quint64(facts.st_dev) == device &&
           quint64(facts.st_ino) == inode;
}

FolderWatcher::FolderWatcher(const QString& path, std::function<void()> changed)
    : FolderWatcher(urlFromNativePath(QFile::encodeName(path)), std::move(changed)) {}

FolderWatcher::~FolderWatcher() {
    if (watch >= 0) InotifyHub::shared().remove(watch, this);
    for (const int above : std::as_const(watchesAbove)) InotifyHub::shared().remove(above, this);
}

bool FolderWatcher::folderStillExists() {
    (void)InotifyHub::shared().readEvents();
    return watch >= 0;
}

FolderChanges FolderWatcher::takeChanges() {
    (void)InotifyHub::shared().readEvents();
    taken = true;
    inParts = false;
    return std::exchange(pending, FolderChanges());
}

FolderChanges FolderWatcher::takeChanges(qsizetype most) {
    (void)InotifyHub::shared().readEvents();
    // Only the names to be looked up count: a name gone asks nothing of the file system, and
    // the window passes over its rows once for a part whatever it takes out, so a burst of
    // removals is handed over whole, not a part of a few hundred after another behind it.
    if (pending.unknown || pending.names.size() - pending.gone.size() <= most) return takeChanges();
    taken = true;
    inParts = true;
    qsizetype end = 0;
    for (qsizetype looked = 0; end < pending.inOrder.size(); ++end)
        if (!pending.gone.contains(pending.inOrder.at(end)) && looked++ == most) break;
    FolderChanges part;
    part.names.reserve(end);
    part.inOrder = pending.inOrder.first(end);
    pending.inOrder.remove(0, end);
    for (const QByteArray& name : std::as_const(part.inOrder)) {
        pending.names.remove(name);
        part.names.insert(name);
        if (pending.gone.remove(name)) part.gone.insert(name);
    }
    return part;
}

void FolderWatcher::noteName(const QByteArray& name, NameEvent what) {
    // Read now, whatever was written before: a write still waiting for its pace is covered.
    writesWaiting.remove(name);
    // An exchange of two names (renameat2's RENAME_EXCHANGE, `mv --exchange`) tells of each
    // name moved in and then of the same name moved away, though both still hold an item. Its
    // two halves come one after the other, the folder locked meanwhile, but a read may fall
    // between them: a name made or moved in last is kept from one report to the next, and
    // its removal or move away right after is not taken for its end.
    const bool cameJustBefore = what == NameEvent::went && name == lastCame;
    if (what == NameEvent::came) lastCame = name;
    if (pending.unknown) return;
    const qsizetype before = pending.names.size();
    pending.names.insert(name);
    if (pending.names.size() == before) {
        // A name is gone only when every event since it was last handed over took it away.
        if (what != NameEvent::went) pending.gone.remove(name);
        return;
    }
    if (what == NameEvent::went && !cameJustBefore) pending.gone.insert(name);
    pending.inOrder.append(name);
    // A folder taken in a part at a time keeps its names: a listing instead would hold the main
    // thread for as long as the whole folder takes to read. Names gone cost no look-up: a folder
    // being emptied keeps them too, up to a bound on what they hold in memory.
    if (!inParts && (pending.names.size() - pending.gone.size() > mostNames || pending.names.size() > mostNamesHeld))
        noteUnknown();
}

void FolderWatcher::noteWritten(const QByteArray& name) {
    const qint64 now = steadyMilliseconds();
    const auto last = lastWritten.constFind(name);
    if (last == lastWritten.constEnd() || now - *last >= writePace) {
        // Names written once are forgotten now and then; a name kept is one waiting or recent.
        if (lastWritten.size() > 4096)
            lastWritten.removeIf([&](const auto& item) { return now - item.value() >= writePace && !writesWaiting.contains(item.key()); });
        lastWritten.insert(name, now);
        writesWaiting.remove(name);
        noteName(name);
        return;
    }
    writesWaiting.insert(name);
    if (writeTimerQueued) return;
    writeTimerQueued = true;
    Dispatch::afterOnMainFor(this, int(writePace - (now - *last)), [this] { takeWaitingWrites(); });
}

void FolderWatcher::takeWaitingWrites() {
    writeTimerQueued = false;
    const qint64 now = steadyMilliseconds();
    qint64 nextDue = -1;
    QList<QByteArray> due;
    for (auto name = writesWaiting.begin(); name != writesWaiting.end();) {
        const qint64 last = lastWritten.value(*name, 0);
        if (now - last >= writePace) {
            due.append(*name);
            name = writesWaiting.erase(name);
        } else {
            nextDue = nextDue < 0 ? last + writePace : std::min(nextDue, last + writePace);
            ++name;
        }
    }
    for (const QByteArray& name : std::as_const(due)) {
        lastWritten.insert(name, now);
        noteName(name);
    }
    if (nextDue >= 0) {
        writeTimerQueued = true;
        Dispatch::afterOnMainFor(this, int(std::max<qint64>(1, nextDue - now)), [this] { takeWaitingWrites(); });
    }
    noteChange();
}

void FolderWatcher::noteUnknown() {
    pending.unknown = true;
    pending.names.clear();
    pending.inOrder.clear();
    pending.gone.clear();
}

void FolderWatcher::noteFolderMoved() {
    noteUnknown();
    pending.folderMoved = true;
}

void FolderWatcher::noteOwnFacts() {
    // Times set on the folder change nothing listed; who may read it changes everything.
    struct stat facts {};
    if (::stat(path.constData(), &facts) != 0 || quint64(facts.st_dev) != device || quint64(facts.st_ino) != inode)
        return;
    if (facts.st_mode == mode && facts.st_uid == owner && facts.st_gid == group) return;
    mode = facts.st_mode;
    owner = facts.st_uid;
    group = facts.st_gid;
    noteUnknown();
}

void FolderWatcher::noteChange() {
    // Writes held back for their pace leave nothing to report.
    if (reportQueued || pending.isEmpty()) return;
    reportQueued = true;
    // The report waits for the main queue's next turn: events that arrive meanwhile fold into
    // the same report instead of one report per item. While the folder keeps changing, reports
    // also keep a pause after each of three times its length, so that following a folder that
    // fills by the thousand never takes more than a quarter of the main thread.
    QPointer<FolderWatcher> self(this);
    const auto report = [self] {
        if (!self) return;
        const qint64 start = steadyMilliseconds();
        self->taken = false;
        // A copy: the callback may end this very watch (and the function it lives in).
        const std::function<void()> changed = self->changed;
        // The report counts as queued until the callback returns: the events its takeChanges
        // reads from the kernel would otherwise queue the next report at once, past the pause.
        if (changed) changed();
        if (!self) return;
        // What a callback that took nothing leaves was for it alone; what came after it took
        // its changes is news, for the next report.
        if (!self->taken) {
            self->pending = FolderChanges();
        }
        const qint64 end = steadyMilliseconds();
        self->quietUntil = end + 3 * (end - start);
        self->reportQueued = false;
        self->noteChange();
    };
    const qint64 wait = quietUntil - steadyMilliseconds();
    if (wait > 0) Dispatch::afterOnMain(int(wait), report);
    else Dispatch::onMain(report);
}
