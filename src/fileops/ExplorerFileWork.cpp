// Long file work of a window that is no copy: it runs on the pool while the window answers, the
// progress bar follows it, and the rows it changed are taken in, not the whole folder read again.
#include "explorer/Explorer.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "fileops/TransferProgressEdge.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/FolderWatcher.h"
#include "platform/NativePath.h"

void Explorer::runFileWork(std::function<void()> work, std::function<double()> fraction,
                           std::function<void(Explorer&)> done) {
    beginBusy();
    transferProgress->begin();
    // The work only bumps a counter; reading it four times a second costs the work nothing.
    QPointer<QTimer> ticks = new QTimer(this);
    ticks->setInterval(250);
    const auto tick = [this, fraction] {
        if (busy()) transferProgress->update(fraction());
    };
    connect(ticks, &QTimer::timeout, this, tick);
    ticks->start();
    tick();
    // The work changes the folder by the thousand a second. Left to the watcher's own pace, each
    // report would hold what piled up while the one before was taken in, and grow until one
    // stalls the window; taken in every tenth of a second, each stays small.
    auto* follow = new QTimer(ticks);
    follow->setInterval(100);
    connect(follow, &QTimer::timeout, this, [this] {
        if (!renameEditor) takeInChanges();
    });
    follow->start();

    QPointer<Explorer> window(this);
    Dispatch::onPool([work = std::move(work), done = std::move(done), window, ticks] {
        work();
        Dispatch::onMain([done, window, ticks] {
            if (ticks) ticks->deleteLater();
            if (!window) return;
            window->endBusy();
            window->transferProgress->finish();
            done(*window);
        });
    });
}

void Explorer::takeInItemsAt(const QList<QByteArray>& paths) {
    const QByteArray shown = nativePath(current());
    const bool watched = watcher && watcher->isWatching() && watcher->watchedPath() == shown;
    QSet<QByteArray> names;
    for (const QByteArray& path : paths) {
        const QByteArray folder = parentPath(path);
        if (folder == shown) {
            if (!watched) names.insert(lastComponent(path));
        } else if (parentPath(folder) == shown) {
            names.insert(lastComponent(folder));
        }
    }
    takeInChanges(names);
}
