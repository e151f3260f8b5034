#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// Watches one folder for items appearing, disappearing or being renamed in it, and for the
// folder itself being moved or deleted. A change inside an existing file leaves the folder's
// list of names as it was, so it is not reported. Every burst of changes that reaches the
// main thread before the callback has run is reported once.
//
// All watchers of the process share one inotify instance: the kernel allows each user only a
// few instances (128 by default, shared with every other program), while watches are many.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // Starts watching at once; `changed` runs on the main thread. A folder that cannot be
    // watched (missing, not a folder, no permission, out of watches) gives a watcher that
    // never reports, silently: the listing of that folder shows the problem, not the watcher.
    FolderWatcher(const QUrl& folder, std::function<void()> changed);
    FolderWatcher(const QString& path, std::function<void()> changed);
    ~FolderWatcher() override;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    bool isWatching() const { return watch >= 0; }
    QByteArray watchedPath() const { return path; }

private:
    friend class InotifyHub;
    // Called by the shared instance: something changed, or the kernel dropped the watch.
    void noteChange();
    void watchEnded() { watch = -1; }

    QByteArray path;
    std::function<void()> changed;
    int watch = -1;
    bool reportQueued = false;
};
