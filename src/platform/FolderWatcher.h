#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

// Watches one folder for items appearing, disappearing or being renamed in it, and for the
// folder itself being moved or deleted. A change inside an existing file leaves the folder's
// list of names as it was, so it is not reported. Every burst of changes that reaches the
// main thread before the callback has run is reported once.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // Starts watching at once; `changed` runs on the main thread. A path that cannot be
    // watched (missing, not a folder, no permission, out of watches) gives a watcher that
    // never reports: the listing of that folder shows the problem, not the watcher.
    FolderWatcher(const QString& path, std::function<void()> changed);
    ~FolderWatcher() override;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    bool isWatching() const { return descriptor >= 0; }
    QString watchedPath() const { return path; }

private:
    void readEvents();

    QString path;
    std::function<void()> changed;
    int descriptor = -1;
    QSocketNotifier* notifier = nullptr;
    bool reportQueued = false;
};
