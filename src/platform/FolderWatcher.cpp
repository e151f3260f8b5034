#include "platform/FolderWatcher.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Dispatch.h"

namespace {

// Changes to the folder's list of names and to the folder itself. IN_MODIFY and IN_CLOSE_WRITE
// are left out on purpose: writing into a file keeps the listing as it was, and a log file
// being appended to would otherwise re-read the folder on every line.
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatcher::FolderWatcher(const QString& path, std::function<void()> changed)
    : path(path), changed(std::move(changed)) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;
    // IN_ONLYDIR makes the kernel refuse anything but a folder in the same call that adds the
    // watch, so there is no window between checking the path and watching it, and nothing
    // is ever opened (a FIFO opened for watching would block).
    if (inotify_add_watch(fd, QFile::encodeName(path).constData(), watchedEvents) < 0) {
        close(fd);
        return;
    }
    descriptor = fd;
    notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
}

FolderWatcher::~FolderWatcher() {
    if (notifier) notifier->setEnabled(false);
    if (descriptor >= 0) close(descriptor);
}

void FolderWatcher::readEvents() {
    // Drain everything the kernel holds, so one wake-up covers the whole burst.
    alignas(inotify_event) char buffer[16384];
    bool relevant = false;
    for (;;) {
        const ssize_t length = read(descriptor, buffer, sizeof buffer);
        if (length <= 0) {
            if (length < 0 && errno == EINTR) continue;
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->mask & (watchedEvents | IN_Q_OVERFLOW)) relevant = true;
            offset += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    if (!relevant || reportQueued) return;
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
