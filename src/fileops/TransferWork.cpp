#include "fileops/TransferWork.h"

#include <QHash>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <vector>

#include "fileops/TransferProgressSnapshot.h"
#include "platform/CopyWorkItems.h"
#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

QUrl freeDestination(const QUrl& source, bool directory, const QUrl& folder, const NameTaken& taken) {
    return childURL(folder, copyName(nativeName(source), directory, taken));
}

QUrl freeDestination(const QUrl& source, const QUrl& folder, const NameTaken& claimed) {
    const NameTaken taken = [&](const QByteArray& candidate) {
        return claimed(candidate) || itemExists(nativePath(childURL(folder, candidate)));
    };
    return freeDestination(source, fm.isDirectory(source), folder, taken);
}

TransferWork::TransferWork(QList<TransferJob> jobs, bool moving) : jobs(std::move(jobs)), moving(moving) {}

void TransferWork::run() {
    // The folders the items go into, opened once, before anything else: every batch writes into
    // the folder the transfer began in, even when it is renamed meanwhile, and nothing put under
    // its name (by another user of a shared folder, say) receives any item.
    auto destinations = std::make_shared<OpenFolders>();
    QSet<QByteArray> targets;
    for (const TransferJob& job : std::as_const(jobs)) targets.insert(parentPath(nativePath(job.destination)));
    for (const QByteArray& folder : std::as_const(targets)) {
        int error = 0;
        (void)destinations->descriptor(folder, error);
    }

    // The folders the items come from, opened once too: every batch reads from the folder the
    // transfer began with, even when it is renamed meanwhile, and nothing put under its name feeds
    // any item. Items gathered from more folders than are held open are read from folders their
    // batches open again; their identities, noted now, keep any other item from being read.
    constexpr size_t mostSourceFolders = 256;
    auto sources = std::make_shared<OpenFolders>(mostSourceFolders);
    TransferJob* const job = jobs.data();
    std::vector<int> sourceFolders(size_t(jobs.size()), AT_FDCWD);
    QHash<QByteArray, int> opened;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const QByteArray folder = parentPath(nativePath(job[i].source));
        auto known = opened.constFind(folder);
        if (known == opened.cend()) {
            int error = 0;
            known = opened.insert(folder, sources->descriptor(folder, error));
        }
        if (*known >= 0) sourceFolders[size_t(i)] = *known;
    }

    // Each job's weight in the measure of a transfer, read before anything is copied: several
    // sources at a time, since a paste of thousands of items would wait on one stat after another.
    // The same look notes the item meant, where the job knows none.
    QList<qint64> weights(jobs.size());
    qint64* weight = weights.data();
    constexpr qsizetype partSize = 256;
    Dispatch::concurrentPerformLong((jobs.size() + partSize - 1) / partSize, [&](qsizetype part) {
        for (qsizetype i = part * partSize; i < std::min(jobs.size(), (part + 1) * partSize); ++i) {
            const int folder = sourceFolders[size_t(i)];
            const QByteArray source = nativePath(job[i].source);
            std::optional<ItemIdentity> found;
            weight[i] = std::max<qint64>(
                1, TransferProgressSnapshot::weightOf(folder, folder == AT_FDCWD ? source : lastComponent(source), found));
            if (!job[i].chosen) job[i].chosen = found;
        }
    });
    qint64 sum = 0;
    for (const qint64 each : std::as_const(weights)) sum = addSizes(sum, each);
    total.store(std::max<qint64>(1, sum));

    for (const QByteArray& folder : std::as_const(targets)) CopyWorkItems::removeDeadIn(folder);

    // Another program pasting the same names into the same folder may place an item first: this
    // one then takes its next free name. The names given to this transfer's other items count as
    // taken, so that none takes the name another of them waits to be placed under. Asked by the
    // batch being copied and the batch being placed at once.
    QSet<QByteArray> claimed;
    for (const TransferJob& job : jobs) claimed.insert(nativePath(job.destination));
    std::mutex naming;
    const auto nextName = [&claimed, &naming](const QByteArray& from, const QByteArray& taken) {
        const std::lock_guard<std::mutex> hold(naming);
        const QByteArray folder = parentPath(taken);
        const QByteArray next = nativePath(freeDestination(urlFromNativePath(from), urlFromNativePath(folder),
                                                           [&](const QByteArray& name) { return claimed.contains(joinedPath(folder, name)); }));
        claimed.insert(next);
        return next;
    };

    // Items pasted together wait for the disk together, a batch at a time, each batch twice the
    // one before (see CopyBatch::due), so twenty thousand small files cost eight flushes rather
    // than twenty thousand. While one batch waits for the disk and takes its names, the next one
    // is copied: the disk and the copying never wait for each other. One batch ends at a time,
    // and each job is written by the batch that holds it only.
    QList<FileResult> outcomes(jobs.size());
    FileResult* const outcome = outcomes.data();
    auto batch = std::make_shared<CopyBatch>(&progress, nextName, destinations, sources);
    QList<qsizetype> waiting;
    int batchesEnded = 0;
    Dispatch::SerialQueue ending;
    const auto endBatch = [&] {
        ++batchesEnded;
        ending.waitUntilIdle();
        ending.async([job, outcome, ended = std::exchange(batch, nullptr), indexes = std::exchange(waiting, {})] {
            const QList<CopyBatch::Outcome> results = ended->end();
            for (qsizetype k = 0; k < indexes.size(); ++k) {
                TransferJob& placed = job[indexes[k]];
                outcome[indexes[k]] = results[k].result;
                if (results[k].result) continue;
                if (results[k].placedAt != nativePath(placed.destination)) placed.destination = urlFromNativePath(results[k].placedAt);
                // As the batch placed it: what is under the name by now may be another's.
                placed.made = results[k].made ? results[k].made : versionOf(results[k].placedAt);
                placed.left = results[k].left;
            }
        });
        batch = std::make_shared<CopyBatch>(&progress, nextName, destinations, sources);
    };
    // Added a part at a time, whose copies are made side by side: a hundred items or so, fewer
    // where they are large, so that a batch still ends near its size; the first batch is one part.
    constexpr qsizetype partItems = 128;
    constexpr qint64 partBytes = qint64(16) << 20;
    qint64 reached = 0;
    for (qsizetype i = 0; i < jobs.size();) {
        QList<CopyBatch::Request> part;
        for (qint64 partWeight = 0; i < jobs.size() && part.size() < partItems && partWeight < partBytes; ++i) {
            part.append({nativePath(job[i].source), nativePath(job[i].destination), job[i].chosen});
            waiting.append(i);
            partWeight = addSizes(partWeight, weights[i]);
            // A rename moves nothing byte by byte and a failed job stops early: either way the
            // measure stands at the end of these jobs once they are added.
            reached = addSizes(reached, weights[i]);
        }
        batch->add(part, moving);
        progress.done.store(reached, std::memory_order_relaxed);
        if (batch->due(batchesEnded)) endBatch();
    }
    endBatch();
    ending.waitUntilIdle();

    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (outcomes[i]) failed.append({displayText(nativeName(jobs[i].source)), outcomes[i]->message});
        else done.append(jobs[i]);
    }
}

double TransferWork::fraction() const {
    const qint64 whole = total.load();
    if (whole <= 0) return 0;
    return std::min(0.99, double(progress.done.load(std::memory_order_relaxed)) / double(whole));
}

FileResult undoMove(const TransferJob& job) {
    // Every move that completed noted both; without them nothing says which item goes back where.
    if (!job.made || !job.left) return systemError(ENOENT);
    return moveBackIntoFolderItLeft(nativePath(job.destination), job.made->identity, *job.left, nativeName(job.source));
}
