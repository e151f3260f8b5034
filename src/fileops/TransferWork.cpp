#include "fileops/TransferWork.h"

#include <QSet>

#include "fileops/TransferProgressSnapshot.h"
#include "platform/CopyWorkItems.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

TransferWork::TransferWork(QList<TransferJob> jobs, bool moving) : jobs(std::move(jobs)), moving(moving) {}

void TransferWork::run() {
    // Each job's weight in the measure of a transfer, read before anything is copied.
    QList<qint64> weights;
    qint64 sum = 0;
    for (const TransferJob& job : jobs) {
        weights.append(std::max<qint64>(1, TransferProgressSnapshot::weightOf(nativePath(job.source))));
        sum = addSizes(sum, weights.last());
    }
    total.store(std::max<qint64>(1, sum));

    QSet<QByteArray> targets;
    for (const TransferJob& job : jobs) targets.insert(parentPath(nativePath(job.destination)));
    for (const QByteArray& folder : targets) CopyWorkItems::removeDeadIn(folder);

    qint64 reached = 0;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        TransferJob job = jobs[i];
        const QByteArray from = nativePath(job.source), to = nativePath(job.destination);
        const FileResult result = moving ? moveWithoutReplacing(from, to, &progress)
                                         : copyWithoutReplacing(from, to, &progress);
        if (result) {
            failed.append({displayText(nativeName(job.source)), result->message});
        } else {
            job.made = identityOf(to);
            done.append(job);
        }
        // A rename moves nothing byte by byte and a failed job stops early: either way the
        // measure stands at the end of this job now.
        reached = addSizes(reached, weights[i]);
        progress.done.store(reached, std::memory_order_relaxed);
    }
}

double TransferWork::fraction() const {
    const qint64 whole = total.load();
    if (whole <= 0) return 0;
    return std::min(0.99, double(progress.done.load(std::memory_order_relaxed)) / double(whole));
}
