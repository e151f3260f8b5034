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

namespace {

// What a failed job says. The system's bare sentence for a full volume ("No space left on
// device") leaves the user to guess which volume: the one the item was going to is named, as the
// other refusals for want of room name theirs. One sentence for all the items going there, so a
// batch's lines still gather them.
QString failureText(const Error& error, const QUrl& destination) {
    if (error.code != ENOSPC || error.message != systemErrorText(ENOSPC)) return error.message;
    QString volume = volumeNamed(parentPath(nativePath(destination)));
    volume[0] = volume[0].toUpper();
    return volume + QStringLiteral(" is full.");
}

}  // namespace

TransferWork::TransferWork(QList<TransferJob> jobs, bool moving) : jobs(std::move(jobs)), moving(moving) {}

void TransferWork::run() {
    // What a paste of thousands keeps for all its length costs it most, memory touched for the
    // first time being slow to come by: native paths are worked out where they are used and let
    // go, and what is kept for every job is the job itself and its weight.
    const qsizetype count = jobs.size();
    TransferJob* const job = jobs.data();

    // The folders the items go into, opened once, before anything else: every batch writes into
    // the folder the transfer began in, even when it is renamed meanwhile, and nothing put under
    // its name (by another user of a shared folder, say) receives any item.
    auto destinations = std::make_shared<OpenFolders>();
    QSet<QByteArray> targets;
    for (qsizetype i = 0; i < count; ++i) targets.insert(parentPath(nativePath(job[i].destination)));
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
    std::vector<int> sourceFolders(size_t(count), AT_FDCWD);
    QHash<QByteArray, int> opened;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray folder = parentPath(nativePath(job[i].source));
        auto known = opened.constFind(folder);
        if (known == opened.cend()) {
            int error = 0;
            known = opened.insert(folder, sources->descriptor(folder, error));
        }
        if (*known >= 0) sourceFolders[size_t(i)] = *known;
    }

    // Each job's weight in the measure of a transfer, read before anything is copied, where the
    // plan did not read it already: several sources at a time, since a paste of thousands of
    // items would wait on one stat after another. The same look notes the item meant, where the
    // job knows none.
    std::vector<qint64> weights(static_cast<size_t>(count));
    constexpr qsizetype partSize = 256;
    Dispatch::concurrentPerformLong((count + partSize - 1) / partSize, [&](qsizetype part) {
        for (qsizetype i = part * partSize; i < std::min(count, (part + 1) * partSize); ++i) {
            if (job[i].weight && job[i].chosen) {
                weights[size_t(i)] = std::max<qint64>(1, *job[i].weight);
                continue;
            }
            const int folder = sourceFolders[size_t(i)];
            const QByteArray source = nativePath(job[i].source);
            std::optional<ItemIdentity> found;
            weights[size_t(i)] = std::max<qint64>(
                1, TransferProgressSnapshot::weightOf(folder, folder == AT_FDCWD ? source : lastComponent(source), found));
            if (!job[i].chosen) job[i].chosen = found;
        }
    });
    qint64 sum = 0;
    for (const qint64 each : weights) sum = addSizes(sum, each);
    total.store(std::max<qint64>(1, sum));

    for (const QByteArray& folder : std::as_const(targets)) CopyWorkItems::removeDeadIn(folder);

    // Another program pasting the same names into the same folder may place an item first: this
    // one then takes its next free name. The names given to this transfer's other items count as
    // taken, so that none takes the name another of them waits to be placed under. Asked by the
    // batch being copied and the batch being placed at once, and seldom: the names are gathered
    // the first time one is asked for, not for every paste.
    QSet<QByteArray> claimed;
    bool claimedKnown = false;
    std::mutex naming;
    const auto nextName = [&](const QByteArray& from, const QByteArray& taken) {
        const std::lock_guard<std::mutex> hold(naming);
        if (!std::exchange(claimedKnown, true))
            for (qsizetype i = 0; i < count; ++i) claimed.insert(nativePath(job[i].destination));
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
    // and notes on each of its jobs how it went: the item made and the folder it left on the job
    // itself, an error or a name other than the one planned beside it.
    std::vector<FileResult> errors(static_cast<size_t>(count));
    QHash<qsizetype, QByteArray> placedElsewhere;
    qsizetype next = 0;  // the next job to add
    std::shared_ptr<CopyBatch> batch;
    QList<qsizetype> waiting;
    int batchesEnded = 0;
    // A batch, and the list of its jobs, have room for as many as it may hold at once.
    const auto beginBatch = [&] {
        batch = std::make_shared<CopyBatch>(&progress, nextName, destinations, sources);
        const size_t room = std::min(size_t(count - next), CopyBatch::mostItems(batchesEnded));
        batch->reserve(room);
        waiting.reserve(qsizetype(room));
    };
    beginBatch();
    Dispatch::SerialQueue ending;
    const auto endBatch = [&] {
        ++batchesEnded;
        ending.waitUntilIdle();
        ending.async([&errors, &placedElsewhere, job, ended = std::exchange(batch, nullptr), indexes = std::exchange(waiting, {})] {
            QList<CopyBatch::Outcome> results = ended->end();
            for (qsizetype k = 0; k < indexes.size(); ++k) {
                CopyBatch::Outcome& outcome = results[k];
                TransferJob& placed = job[indexes[k]];
                if (outcome.result) {
                    errors[size_t(indexes[k])] = std::move(outcome.result);
                    continue;
                }
                if (outcome.placedAt != nativePath(placed.destination)) placedElsewhere.insert(indexes[k], outcome.placedAt);
                // As the batch placed it, never what the name holds by now, which may be another's:
                // without it, the job's Undo leaves the item where it is.
                placed.made = outcome.made;
                placed.left = std::move(outcome.left);
            }
        });
        beginBatch();
    };
    // Added a part at a time, whose copies are made side by side: a hundred items or so, fewer
    // where they are large, so that a batch still ends near its size; the first batch is one part.
    constexpr qsizetype partItems = 128;
    constexpr qint64 partBytes = qint64(16) << 20;
    qint64 reached = 0;
    QList<CopyBatch::Request> part;
    part.reserve(partItems);
    while (next < count) {
        part.clear();
        for (qint64 partWeight = 0; next < count && part.size() < partItems && partWeight < partBytes; ++next) {
            part.append({nativePath(job[next].source), nativePath(job[next].destination), job[next].chosen, job[next].meant});
            waiting.append(next);
            partWeight = addSizes(partWeight, weights[size_t(next)]);
            // A rename moves nothing byte by byte and a failed job stops early: either way the
            // measure stands at the end of these jobs once they are added.
            reached = addSizes(reached, weights[size_t(next)]);
        }
        batch->add(part, moving);
        progress.done.store(reached, std::memory_order_relaxed);
        if (batch->due(batchesEnded)) endBatch();
    }
    endBatch();
    ending.waitUntilIdle();

    // Usually every job was done as planned, and the jobs are the list of those done as they are.
    qsizetype errorCount = 0;
    for (const FileResult& error : errors) errorCount += error ? 1 : 0;
    if (errorCount == 0 && placedElsewhere.isEmpty()) {
        done = jobs;
        return;
    }
    done.reserve(count - errorCount);
    for (qsizetype i = 0; i < count; ++i) {
        if (const FileResult& error = errors[size_t(i)]) {
            failed.append({displayText(nativeName(jobs.at(i).source)), failureText(*error, jobs.at(i).destination)});
            continue;
        }
        TransferJob& placed = done.emplace_back(jobs.at(i));
        if (auto elsewhere = placedElsewhere.constFind(i); elsewhere != placedElsewhere.cend())
            placed.destination = urlFromNativePath(*elsewhere);
    }
}

double TransferWork::fraction() const {
    const qint64 whole = total.load();
    if (whole <= 0) return 0;
    return std::min(0.99, double(progress.done.load(std::memory_order_relaxed)) / double(whole));
}

FileResult undoMove(const TransferJob& job) {
    // Every move that completed noted both; without them nothing says which item goes back where.
    if (!job.made || !job.left)
        return Error::make(ErrorDomain::posix, ESTALE,
                           QStringLiteral("It is not known which item the move put at \u201C%1\u201D, so it was left where it is.")
                               .arg(displayText(nativeName(job.destination))));
    return moveBackIntoFolderItLeft(nativePath(job.destination), job.made->identity, *job.left, nativeName(job.source));
}
