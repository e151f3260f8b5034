// Copying and moving local items into a folder: the one road of Paste and drops. Names are
// chosen up front so nothing is ever overwritten; the work runs in the background while the
// progress bar follows it; failures are collected and shown together at the end.
#include "explorer/Explorer.h"

#include <QLabel>
#include <QTimer>

#include "app/ExternalOpenRequests.h"
#include "explorer/FileClipboard.h"
#include "fileops/FailureLines.h"
#include "fileops/FileDropPlan.h"
#include "fileops/TransferProgressEdge.h"
#include "fileops/TransferWork.h"
#include "fileops/UndoIdentity.h"
#include "navpane/PinnedStore.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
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
// items go back to their former places with their pins. Stops at the first failure.
FileUndo transferUndo(const QList<TransferJob>& completed, bool moving, QPointer<Explorer> window) {
    return [completed, moving, window]() -> std::optional<QString> {
        for (auto job = completed.crbegin(); job != completed.crend(); ++job) {
            if (const std::optional<QString> refused = changedSince(*job, moving)) return refused;
            if (!moving) {
                const Trash::Outcome trashed = Trash::moveToTrash(nativePath(job->destination));
                if (trashed.error) return trashed.error->message;
                continue;
            }
            if (const FileResult failed = moveWithoutReplacing(nativePath(job->destination), nativePath(job->source)))
                return failed->message;
            if (window) window->pins->replace(job->destination, job->source);
        }
        return std::nullopt;
    };
}

}  // namespace

QUrl Explorer::destination(const QUrl& source, const QUrl& folder, const QSet<QByteArray>& chosen) const {
    return freeDestination(source, folder, [&chosen](const QByteArray& name) { return chosen.contains(name); });
}

void Explorer::transfer(const QList<QUrl>& urls, bool moving, const std::optional<QUrl>& target) {
    if (busy()) return;
    const QUrl folder = target.value_or(current());
    if (!folder.isLocalFile()) {
        Dialogs::beep();
        return;
    }
    const QString folderIdentity = ExternalOpenPlan::identity(folder);
    QList<TransferJob> jobs;
    QSet<QByteArray> chosen;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QUrl item = urlFromNativePath(standardizedNativePath(nativePath(url)));
        // Already there: compared by identity, so a cut item pasted back through a linked path
        // to its own folder is left alone rather than copied beside itself.
        if (moving && liesDirectlyIn(item, folderIdentity)) continue;
        if (locationLiesWithin(folderIdentity, ExternalOpenPlan::identity(item))) {
            showError(QStringLiteral("Cannot copy a folder into itself"), displayText(nativePath(url)));
            return;
        }
        // Names given to earlier items of this request count as taken, so two same-named items
        // from different folders get names of their own.
        const QUrl landing = destination(item, folder, chosen);
        chosen.insert(nativeName(landing));
        jobs.append({item, landing});
    }
    if (jobs.isEmpty()) return;

    beginBusy();
    transferProgress->begin();
    status->setText(moving ? QStringLiteral("Moving items\u2026") : QStringLiteral("Copying items\u2026"));

    auto work = std::make_shared<TransferWork>(jobs, moving);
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
    Dispatch::onPool([work, moving, window, ticks] {
        work->run();
        Dispatch::onMain([work, moving, window, ticks] {
            if (ticks) ticks->deleteLater();
            if (!window) return;
            Explorer& self = *window;
            self.endBusy();
            self.transferProgress->finish();
            const QList<TransferJob>& completed = work->completed();
            if (moving) {
                QList<QUrl> sources;
                for (const TransferJob& job : completed) {
                    self.pins->replace(job.source, job.destination);
                    sources.append(job.source);
                }
                FileClipboard::shared().moved(sources);
            }
            // When nothing changed, the undo of the operation before stays.
            if (!completed.isEmpty()) self.fileUndo = transferUndo(completed, moving, window);
            self.refresh();
            QString result = QString::number(completed.size()) +
                             (moving ? QStringLiteral(" items moved") : QStringLiteral(" items copied"));
            // Offered only when this transfer left something to take back.
            if (!completed.isEmpty()) result += QStringLiteral(" \u00B7 Ctrl+Z to undo");
            self.status->setText(result);
            if (!work->failures().isEmpty())
                self.showError(QStringLiteral("Some items could not be transferred"), failureLines(work->failures()));
        });
    });
}
