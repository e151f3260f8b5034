#include "platform/FolderWatcher.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Dispatch.h"
#include "platform/NativePath.h"

namespace {

// Changes to the folder's list of names and to the folder itself. IN_MODIFY and IN_CLOSE_WRITE
// are left out on purpose: writing into a file keeps the listing as it was, and a log file
// being appended to would otherwise re-read the folder on every line.
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;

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

private:
    InotifyHub() {
        descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor < 0) return;
        auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    }

    void readEvents() {
        // Drain everything the kernel holds, so one wake-up covers the whole burst.
        alignas(inotify_event) char buffer[16384];
        QList<int> changed;
        QList<int> ended;
        bool overflow = false;
        for (;;) {
            const ssize_t length = read(descriptor, buffer, sizeof buffer);
            if (length <= 0) {
                if (length < 0 && errno == EINTR) continue;
                break;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->mask & IN_Q_OVERFLOW) overflow = true;
                else if (event->mask & IN_IGNORED) ended.append(event->wd);
                else if (event->mask & watchedEvents) changed.append(event->wd);
                offset += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        // Events were lost: every folder may have changed.
        if (overflow) changed = watchers.keys();
        QList<QPointer<FolderWatcher>> told;
        for (int watch : changed)
            for (FolderWatcher* watcher : watchers.value(watch))
                if (!told.contains(watcher)) told.append(watcher);
        // The kernel drops the watch of a folder deleted or unmounted; its watchers stop.
        for (int watch : ended)
            for (FolderWatcher* watcher : watchers.take(watch)) watcher->watchEnded();
        for (const QPointer<FolderWatcher>& watcher : told)
            if (watcher) watcher->noteChange();
    }

    int descriptor = -1;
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

void FolderWatcher::noteChange() {
    if (reportQueued) return;
    reportQueued = true;
    // The report waits for the main queue's next turn: events that arrive meanwhile fold
    // into the same report instead of re-reading the folder once per item.
    QPointer<FolderWatcher> self(this);
    Dispatch::onMain([self] {
        if (!self) return;
        self->reportQueued = false;
        // A copy: the callback may end this very watch (and the function it lives in).
        const std::function<void()> report = self->changed;
        if (report) report();
    });
}
