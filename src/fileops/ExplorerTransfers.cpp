// Copying and moving local items into a folder: the one road of Paste and drops. Names are
// chosen up front so nothing is ever overwritten; the work runs in the background while the
// progress bar follows it; failures are collected and shown together at the end.
#include "explorer/Explorer.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <sys/stat.h>

#include "app/ExternalOpenRequests.h"
#include "explorer/CountText.h"
#include "explorer/FileClipboard.h"
#include "fileops/FailureLines.h"
#include "fileops/FileDropPlan.h"
#include "fileops/TransferProgressEdge.h"
#include "fileops/TransferProgressSnapshot.h"
#include "fileops/TransferWork.h"
#include "fileops/UndoIdentity.h"
#include "navpane/PinnedStore.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/FolderWatcher.h"
#include "platform/NativePath.h"
#include "platform/Trash.h"

namespace {

// Why undo leaves a job's item alone: another item took its place, or it changed since the
// transfer made it.
std::optional<QString> changedSince(const TransferJob& job, bool moving) {
    return undoRefusal(nativePath(job.destination), job.made,
                       moving ? QStringLiteral("\u201C%1\u201D has changed since it was moved, so it was left where it is.")
                              : QStringLiteral("\u201C%1\u201D has changed since it was copied, so it was not moved to the Trash."));
}

// Takes a transfer back, newest item first: copies go to the Trash (undo never deletes), moved
// items go back to their former places with their pins. An item that cannot is left where the
// transfer put it, and the rest go on. In the background: a paste of thousands takes as long to
// take back.
FileUndo transferUndo(const QList<TransferJob>& completed, bool moving) {
    // Put in that order when the Undo first runs: a paste of thousands ends on the main thread,
    // and most are never undone.
    auto left = std::make_shared<QList<TransferJob>>(completed);
    auto newestFirst = std::make_shared<bool>(false);
    return FileUndo::inBackground([left, newestFirst, moving](UndoProgress& progress) -> UndoResult {
        if (!std::exchange(*newestFirst, true)) std::reverse(left->begin(), left->end());
        Trash::Mover mover;
        const qsizetype count = left->size();
        qsizetype handled = 0;
        return takeBackEach(*left, [&](const TransferJob& job) -> std::optional<LeftBehind> {
            progress.fraction.store(std::min(0.99, double(++handled) / double(count)), std::memory_order_relaxed);
            const QByteArray destination = nativePath(job.destination);
            // On the item the transfer left, by its identity: another item under its name stays.
            const std::optional<ItemIdentity> made =
                job.made ? std::optional<ItemIdentity>(job.made->identity) : std::nullopt;
            if (const std::optional<QString> refused = changedSince(job, moving))
                return LeftBehind::refused(*refused, parentPath(destination));
            if (!moving) {
                const Trash::Outcome trashed = mover.moveToTrash(destination, made);
                if (trashed.error) return LeftBehind::at(destination, *trashed.error);
                progress.changed.append(destination);
                return std::nullopt;
            }
            if (const FileResult failed = undoMove(job)) {
                // Told once for the folder, not as the system's "No such file or directory" for
                // each item that is there all the same.
                if (isPutBackError(*failed, PutBackErrorCode::folderLeftGone) && job.left && itemExists(destination))
                    return LeftBehind::folderGone(nativeName(job.source), job.left->path, parentPath(destination));
                return LeftBehind::at(destination, *failed, nativePath(job.source));
            }
            progress.changed.append(destination);
            progress.changed.append(nativePath(job.source));
            progress.moved.append({job.destination, job.source});
            return std::nullopt;
        });
    });
}

// The paths a transfer may have changed, for the rows they change (see findRowsChanged): where
// its items went and, for a move, where they came from; the folders holding them changed too.
// The jobs count as planned and as done: an item may have found its planned name taken.
QList<QByteArray> changedPaths(const QList<TransferJob>& planned, const QList<TransferJob>& done, bool moving) {
    QList<QByteArray> paths;
    // Usually every job went as planned, and the two are one list.
    const bool same = done.constData() == planned.constData() && done.size() == planned.size();
    paths.reserve((planned.size() + (same ? 0 : done.size())) * (moving ? 2 : 1));
    for (const QList<TransferJob>* jobs : {&planned, &done}) {
        if (same && jobs == &done) break;
        for (const TransferJob& job : *jobs) {
            paths.append(nativePath(job.destination));
            if (moving) paths.append(nativePath(job.source));
        }
    }
    return paths;
}

// What a transfer's end tells the window of its items: the rows they change and, for a move,
// where pins follow them and which cut items went.
struct TransferEnd {
    Explorer::RowsChanged rows;
    PinnedStore::Moves pins;
    QSet<QString> sources;  // by pathKey
};

// What a paste or a drop asks of the disk, worked out before its work starts: the jobs, each
// item's new name chosen, or the folder that would be copied into itself.
struct TransferPlan {
    QList<TransferJob> jobs;
    std::optional<QString> intoItself;  // that folder, as the alert shows it
};

// Off the window's thread: it looks at every item and at its name in the target, which for
// thousands of items, or a volume that is slow to answer, held the window.
TransferPlan planTransfer(const QList<QUrl>& urls, bool moving, const QUrl& folder, const NotedItems& noted) {
    TransferPlan plan;
    QList<QUrl> asked;
    QList<QByteArray> paths;
    QList<bool> standard;  // whether the URL asked for names its path in standard form
    QList<std::optional<ItemIdentity>> meant;  // the item noted for it, where one was
    asked.reserve(urls.size());
    paths.reserve(urls.size());
    standard.reserve(urls.size());
    meant.reserve(urls.size());
    for (qsizetype u = 0; u < urls.size(); ++u) {
        const QUrl& url = urls[u];
        if (!url.isLocalFile()) continue;
        asked.append(url);
        meant.append(u < noted.identities.size() ? noted.identities[u] : std::nullopt);
        const QByteArray path = nativePath(url);
        paths.append(standardizedNativePath(path));
        standard.append(paths.last() == path);
    }
    // What the plan asks of the disk for each item, asked for all of them at once, several at a
    // time: which item it is (the one the transfer reads: a link, not its target), whether it is
    // a folder (or a link to one: packages and links to folders count as folders), and whether
    // its own name is taken in the target. A dangling link counts as taken, since copying onto
    // its name would write through it.
    const QByteArray folderPath = nativePath(folder);
    const qsizetype count = paths.size();
    QList<bool> directories(count), ownNamesTaken(count);
    QList<std::optional<ItemIdentity>> identities(count);
    QList<std::optional<qint64>> weights(count);
    bool* directory = directories.data();
    bool* ownNameTaken = ownNamesTaken.data();
    std::optional<ItemIdentity>* identity = identities.data();
    std::optional<qint64>* weight = weights.data();
    constexpr qsizetype partSize = 256;
    Dispatch::concurrentPerform((count + partSize - 1) / partSize, [&](qsizetype part) {
        for (qsizetype i = part * partSize; i < std::min(count, (part + 1) * partSize); ++i) {
            struct stat facts {};
            if (::lstat(paths.at(i).constData(), &facts) == 0) {
                identity[i] = identityOf(facts);
                // The work need not look again for the measure of its progress.
                weight[i] = TransferProgressSnapshot::weightOfExamined(facts);
                directory[i] = S_ISDIR(facts.st_mode) || (S_ISLNK(facts.st_mode) && fm.isDirectory(urlFromNativePath(paths.at(i))));
            }
            ownNameTaken[i] = itemExists(joinedPath(folderPath, lastComponent(paths.at(i))));
        }
    });

    const QString folderIdentity = ExternalOpenPlan::identity(folder);
    // Whether each source folder is the target, by identity: the items of one folder share it.
    QHash<QByteArray, bool> targetFolders;
    QList<TransferJob> jobs;
    jobs.reserve(count);
    QSet<QByteArray> chosen;
    chosen.reserve(count);
    const ChildURLs inFolder(folder);
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray& path = paths[i];
        // The URL asked for, unless its path was not in its standard form.
        const QUrl item = standard[i] ? asked[i] : urlFromNativePath(path);
        // Already there: compared by identity, so a cut item pasted back through a linked path
        // to its own folder is left alone rather than copied beside itself.
        if (moving) {
            const QByteArray parent = parentPath(path);
            auto known = targetFolders.constFind(parent);
            if (known == targetFolders.constEnd())
                known = targetFolders.insert(parent, ExternalOpenPlan::identity(urlFromNativePath(parent)) == folderIdentity);
            if (*known) continue;
        }
        // The item noted at the Cut or Copy is the one meant, whatever its name holds now: the
        // work compares it with the item it takes, and leaves another one.
        const bool another = meant[i] && identities[i] != meant[i];
        // Only a folder can hold the target.
        if (directories[i] && !another && locationLiesWithin(folderIdentity, ExternalOpenPlan::identity(item))) {
            plan.intoItself = displayText(nativePath(asked[i]));
            return plan;
        }
        // Names given to earlier items of this request count as taken, so two same-named items
        // from different folders get names of their own.
        const QByteArray ownName = lastComponent(path);
        const QByteArray name = copyName(ownName, directories[i], [&](const QByteArray& candidate) {
            if (chosen.contains(candidate)) return true;
            return candidate == ownName ? bool(ownNamesTaken[i]) : itemExists(joinedPath(folderPath, candidate));
        });
        chosen.insert(name);
        TransferJob& planned = jobs.emplace_back(TransferJob{item, inFolder(name.constData(), name.size())});
        planned.chosen = meant[i] ? meant[i] : identities[i];
        if (meant[i]) planned.meant = noted.meant;
        planned.weight = weights[i];
    }
    plan.jobs = std::move(jobs);
    return plan;
}

}  // namespace

void Explorer::transfer(const QList<QUrl>& urls, bool moving, const std::optional<QUrl>& target, const NotedItems& noted) {
    if (busy()) return;
    const QUrl folder = target.value_or(current());
    if (!folder.isLocalFile()) {
        Dialogs::beep();
        return;
    }
    // Busy from the command on, its progress bar shown while the items are looked at.
    beginBusy(BusyWork::transfer);
    transferProgress->begin();
    const QString said = status->text();
    const QString saying = moving ? QStringLiteral("Moving items\u2026") : QStringLiteral("Copying items\u2026");
    status->setText(saying);
    QPointer<Explorer> window(this);
    // On the pool for looks at the user's items: it starts at once, however busy the shared pool,
    // so the items noted are the ones there at the command, and a volume that does not answer
    // holds none of the shared pool's threads.
    Dispatch::onItemPool([urls, moving, folder, noted, window, said, saying] {
        auto plan = std::make_shared<TransferPlan>(planTransfer(urls, moving, folder, noted));
        Dispatch::onMain([plan, moving, window, said, saying] {
            if (!window) return Dispatch::onPool([plan] {});
            Explorer& self = *window;
            if (!plan->jobs.isEmpty()) return self.startTransfer(std::move(plan->jobs), moving);
            // Nothing to do, or refused: the window is as it was.
            self.transferProgress->finish();
            self.endBusy(BusyWork::transfer);
            if (self.status->text() == saying) self.status->setText(said);
            if (plan->intoItself) self.showError(QStringLiteral("Cannot copy a folder into itself"), *plan->intoItself);
        });
    });
}

void Explorer::startTransfer(QList<TransferJob> jobs, bool moving) {
    auto work = std::make_shared<TransferWork>(std::move(jobs), moving);
    // The copy only bumps a counter; reading it four times a second costs the copy nothing.
    QPointer<QTimer> ticks = new QTimer(this);
    ticks->setInterval(250);
    const auto tick = [this, work] {
        if (busy()) transferProgress->update(work->fraction());
    };
    connect(ticks, &QTimer::timeout, this, tick);
    ticks->start();
    tick();

    QPointer<Explorer> window(this);
    auto end = std::make_shared<TransferEnd>();
    end->rows = rowsChangedSoFar();
    Dispatch::onPool([work, moving, window, ticks, end] {
        work->run();
        // What the window does once for all the items is made ready here, where a transfer of
        // thousands costs it nothing: the rows they change, the pins' moves, the cut items' keys.
        // The three side by side: each takes a moment an item.
        const QList<TransferJob>& completed = work->completed();
        Dispatch::concurrentPerform(moving ? 3 : 1, [&](qsizetype part) {
            if (part == 0) findRowsChanged(end->rows, changedPaths(work->planned(), completed, moving));
            if (part == 1)
                for (const TransferJob& job : completed) end->pins.add(job.source, job.destination);
            if (part == 2) {
                end->sources.reserve(completed.size());
                for (const TransferJob& job : completed) end->sources.insert(pathKey(job.source));
            }
        });
        Dispatch::onMain([work, moving, window, ticks, end]() mutable {
            if (!window) {
                if (ticks) ticks->deleteLater();
                return;
            }
            if (ticks) ticks->deleteLater();
            if (!window) return;
            Explorer& self = *window;
            self.transferProgress->finish();
            const QList<TransferJob>& completed = work->completed();
            if (moving) {
                // Once for the whole move: the stored pins are read and written once.
                self.pins->replace(end->pins);
                FileClipboard::shared().moved(end->sources);
            }
            const QSet<QByteArray> names = self.namesChanged(
                end->rows, [work, moving] { return changedPaths(work->planned(), work->completed(), moving); });
            Dispatch::onPool([gone = std::move(end)] {});
            // When nothing changed, the undo of the operation before stays.
            if (!completed.isEmpty()) self.fileUndo = transferUndo(completed, moving);
            // Busy until their rows are in.
            self.takeInChangesThen(names, [work, moving, window] {
                                       if (!window) return;
                                       Explorer& self = *window;
                                       self.endBusy(BusyWork::transfer);
                                       const qsizetype count = work->completed().size();
                                       QString result = itemCount(count) + (moving ? QStringLiteral(" moved")
                                                                                  : QStringLiteral(" copied"));
                                       // Offered only when this transfer left something to take back.
                                       if (count > 0) result += QStringLiteral(" \u00B7 Ctrl+Z to undo");
                                       self.status->setText(result);
                                       if (!work->failures().isEmpty())
                                           self.showError(failureTitle(work->failures().size(),
                                                                       QStringLiteral("be transferred")),
                                                          failureLines(work->failures()));
                                   });
        });
    });
}
