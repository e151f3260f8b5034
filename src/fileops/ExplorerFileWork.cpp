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

void Explorer::runFileWork(BusyWork kind, std::function<void()> work, std::function<double()> fraction,
                           std::function<QSet<QByteArray>(const Explorer&)> changed, std::function<void(Explorer&)> done) {
    beginBusy(kind);
    transferProgress->begin();
    // The closures hold every item of the work (a hundred thousand paths, say): they are let go
    // on the pool once done, where freeing them stalls nothing.
    auto progress = std::make_shared<std::function<double()>>(std::move(fraction));
    // The work only bumps a counter; reading it four times a second costs the work nothing.
    QPointer<QTimer> ticks = new QTimer(this);
    ticks->setInterval(250);
    const auto tick = [this, progress] {
        if (busy() && *progress) transferProgress->update((*progress)());
    };
    connect(ticks, &QTimer::timeout, this, tick);
    ticks->start();
    tick();

    QPointer<Explorer> window(this);
    Dispatch::onPool([work = std::move(work), changed = std::move(changed), done = std::move(done), window, ticks,
                      progress, kind]() mutable {
        work();
        work = nullptr;
        Dispatch::onMain([changed = std::move(changed), done = std::move(done), window, ticks, progress, kind]() mutable {
            if (ticks) ticks->deleteLater();
            const QSet<QByteArray> names = window ? changed(*window) : QSet<QByteArray>();
            std::function<void()> finish = [changed = std::move(changed), done = std::move(done), window, kind,
                                            read = std::exchange(*progress, nullptr)]() mutable {
                if (window) {
                    window->endBusy(kind);
                    done(*window);
                }
                Dispatch::onPool([changed = std::move(changed), done = std::move(done), read = std::move(read)] {});
            };
            if (!window) return finish();
            // Busy, with its progress bar gone, until its rows are in.
            window->transferProgress->finish();
            window->takeInChangesThen(names, std::move(finish));
        });
    });
}

Explorer::RowsChanged Explorer::rowsChangedSoFar() const {
    RowsChanged rows;
    rows.shown = nativePath(current());
    rows.watched = watcher && watcher->isWatching() && watcher->watchedPath() == rows.shown;
    return rows;
}

void Explorer::findRowsChanged(RowsChanged& rows, const QList<QByteArray>& paths) {
    const QByteArray& shown = rows.shown;
    // The items of the folder shown are the watcher's to report; they are most of the paths,
    // and are told apart without making each one's folder path.
    const qsizetype base = shown.endsWith('/') ? shown.size() : shown.size() + 1;
    const auto shownItem = [&shown, base](const QByteArray& path) {
        return path.size() > base && path.startsWith(shown) && path[base - 1] == '/' && path.indexOf('/', base) < 0;
    };
    for (const QByteArray& path : paths) {
        if (rows.watched && shownItem(path)) continue;
        const QByteArray folder = parentPath(path);
        if (folder == shown) {
            if (!rows.watched) rows.names.insert(lastComponent(path));
        } else if (parentPath(folder) == shown) {
            rows.names.insert(lastComponent(folder));
        }
    }
}

QSet<QByteArray> Explorer::namesChanged(const RowsChanged& rows, const std::function<QList<QByteArray>()>& paths) const {
    RowsChanged now = rowsChangedSoFar();
    if (now.shown == rows.shown && now.watched == rows.watched) return rows.names;
    findRowsChanged(now, paths());
    return now.names;
}
