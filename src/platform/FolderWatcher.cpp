#include "platform/FolderWatcher.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/Dispatch.h"
#include "platform/NativePath.h"

namespace {

// Items that come, go or are renamed in the folder, items whose size or dates changed (a file
// closed after writing, times or permissions set), and the folder itself moving or going. Each
// names one item, read again alone; IN_MODIFY is left out, since a file being written reports
// every write and is read when it is closed.
constexpr uint32_t nameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB;
constexpr uint32_t watchedEvents = nameEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// How long events wait in the kernel's queue after a read, in milliseconds.
constexpr int readingPause = 20;

// Beyond this many names waiting for one report, naming them costs more than listing the folder.
constexpr qsizetype mostNames = 65536;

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

    int add(const QByteArray& path, FolderWatcher* watcher) {
        if (descriptor < 0) return -1;
        // IN_ONLYDIR makes the kernel refuse anything but a folder in the same call that adds the
        // watch, so there is no window between checking the path and watching it, and nothing
        // is ever opened (a FIFO opened for watching would block).
        const int watch = inotify_add_watch(descriptor, path.constData(), watchedEvents);
        if (watch < 0) return -1;
        watchers[watch].append(watcher);
        return watch;
    }

    void remove(int watch, FolderWatcher* watcher) {
        auto found = watchers.find(watch);
        if (found == watchers.end()) return;
        found->removeAll(watcher);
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
        const auto tell = [&](int watch, const auto& note) {
            for (FolderWatcher* watcher : watchers.value(watch)) {
                note(watcher);
                if (!told.contains(watcher)) told.append(watcher);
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
                } else if (event->len > 0 && (event->mask & nameEvents)) {
                    // The kernel pads the name with NULs up to its record's length.
                    const QByteArray name(event->name, qsizetype(strnlen(event->name, event->len)));
                    tell(event->wd, [&name](FolderWatcher* watcher) { watcher->noteName(name); });
                } else if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                    // The folder itself moved or went: what it holds now only a listing says.
                    tell(event->wd, [](FolderWatcher* watcher) { watcher->noteUnknown(); });
                }
            }
        }
        // Events were lost: every folder may have changed, and no name says how.
        if (overflow)
            for (auto watch = watchers.cbegin(); watch != watchers.cend(); ++watch)
                tell(watch.key(), [](FolderWatcher* watcher) { watcher->noteUnknown(); });
        // The kernel drops the watch of a folder deleted or unmounted; its watchers stop.
        for (int watch : ended)
            for (FolderWatcher* watcher : watchers.take(watch)) watcher->watchEnded();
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

    int descriptor = -1;
    QSocketNotifier* notifier = nullptr;
    QHash<int, QList<FolderWatcher*>> watchers;
};

FolderWatcher::FolderWatcher(const QUrl& folder, std::function<void()> changed)
    : path(nativePath(folder)), changed(std::move(changed)) {
    if (!path.isEmpty()) watch = InotifyHub::shared().add(path, this);
}

FolderWatcher::FolderWatcher(const QString& path, std::function<void()> changed)
    : FolderWatcher(urlFromNativePath(QFile::encodeName(path)), std::move(changed)) {}

FolderWatcher::~FolderWatcher() {
    if (watch >= 0) InotifyHub::shared().remove(watch, this);
}

FolderChanges FolderWatcher::takeChanges() {
    (void)InotifyHub::shared().readEvents();
    return std::exchange(pending, FolderChanges());
}

void FolderWatcher::noteName(const QByteArray& name) {
    if (pending.unknown) return;
    pending.names.insert(name);
    if (pending.names.size() > mostNames) noteUnknown();
}

void FolderWatcher::noteUnknown() {
    pending.unknown = true;
    pending.names.clear();
}

void FolderWatcher::noteChange() {
    if (reportQueued) return;
    reportQueued = true;
    // The report waits for the main queue's next turn: events that arrive meanwhile fold into
    // the same report instead of one report per item. While the folder keeps changing, reports
    // also keep a pause after each of three times its length, so that following a folder that
    // fills by the thousand never takes more than a quarter of the main thread.
    QPointer<FolderWatcher> self(this);
    const auto report = [self] {
        if (!self) return;
        self->reportQueued = false;
        const qint64 start = steadyMilliseconds();
        // A copy: the callback may end this very watch (and the function it lives in).
        const std::function<void()> changed = self->changed;
        if (changed) changed();
        if (!self) return;
        // What the callback did not take was for it alone; the next report starts afresh.
        self->pending = FolderChanges();
        const qint64 end = steadyMilliseconds();
        self->quietUntil = end + 3 * (end - start);
    };
    const qint64 wait = quietUntil - steadyMilliseconds();
    if (wait > 0) Dispatch::afterOnMain(int(wait), report);
    else Dispatch::onMain(report);
}
