/*
 * Reads the names in an open folder and gives the copying code its flush, clock, progress counts
 * and mount points. The injection state is a set of process-wide atomics: the functions at the end
 * set it, and those in CopyEngine consult it as they run. A write loop calls
 * limitForInjectedFailure before each write and noteWritten after it with the bytes really
 * written, since both work on one byte budget. Hooks, the sync error and the clock stay in force
 * until set back to nullptr or 0.
 */
#include "platform/CopyEngine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <unistd.h>

#include "platform/Volumes.h"

namespace {

std::atomic<bool> failureArmed{false};
std::atomic<int> failureError{0};
std::atomic<qint64> failureBudget{0};

std::atomic<int> injectedSyncError{0};
std::atomic<void (*)()> beforeFlushHook{nullptr};
std::atomic<void (*)()> beforeRecordHook{nullptr};
std::atomic<void (*)()> beforeOpenHook{nullptr};
std::atomic<void (*)()> afterPlacingHook{nullptr};
std::atomic<qint64 (*)()> injectedClock{nullptr};
std::atomic<qint64> flushCount{0};

}  // namespace

namespace CopyEngine {

// Read with getdents64(2) on the folder's own descriptor: a directory stream of a copy of it
// (dup, fdopendir, closedir) cost five more calls a folder, as many as removing a folder's file.
int readNames(int folder, std::vector<Name>& names) {
    // From its start, also for a folder read before.
    if (::lseek(folder, 0, SEEK_SET) < 0) return errno;
    // The kernel packs whole dirent64 records into the buffer, so it needs their alignment for the
    // cast below.
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(folder, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t at = 0; at < got;) {
            const auto* item = reinterpret_cast<const dirent64*>(buffer + at);
            // Records vary in length, so the step to the next one is taken before the continue
            // that skips "." and "..".
            at += item->d_reclen;
            const char* raw = item->d_name;
            if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
            // Appends without clearing: names the caller already had stay, as do those read before
            // an error.
            names.push_back({raw, item->d_type});
        }
    }
}

int limitForInjectedFailure(size_t& chunk) {
    if (!failureArmed.load(std::memory_order_relaxed)) return 0;
    const qint64 budget = failureBudget.load();
    // Threads copying at once may each be granted the same remaining bytes, so the budget can fall
    // below zero. With 10 bytes left, a chunk of 4096 becomes 10; once noteWritten has counted
    // them, the next call returns the error.
    if (budget <= 0) return failureError.load();
    chunk = std::min<size_t>(chunk, size_t(budget));
    return 0;
}

void noteWritten(qint64 bytes, CopyProgress* progress) {
    if (failureArmed.load(std::memory_order_relaxed)) failureBudget.fetch_sub(bytes);
    if (progress) progress->done.fetch_add(bytes, std::memory_order_relaxed);
}

void noteItem(CopyProgress* progress) {
    if (progress) progress->done.fetch_add(1, std::memory_order_relaxed);
}

void beforeRecord() {
    if (const auto hook = beforeRecordHook.load()) hook();
}

void beforeOpen() {
    if (const auto hook = beforeOpenHook.load(std::memory_order_relaxed)) hook();
}

void afterPlacing() {
    if (const auto hook = afterPlacingHook.load(std::memory_order_relaxed)) hook();
}

int flushFileSystem(int descriptor) {
    flushCount.fetch_add(1, std::memory_order_relaxed);
    if (const auto hook = beforeFlushHook.load()) hook();
    // An injected error takes the place of syncfs, but the flush is still counted and its hook
    // still run.
    if (const int injected = injectedSyncError.load()) return injected;
    return ::syncfs(descriptor) == 0 ? 0 : errno;
}

qint64 monotonicMilliseconds() {
    if (const auto clock = injectedClock.load()) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QList<QByteArray> mountPoints() {
    QList<QByteArray> points;
    // An unreadable mount table gives an empty list, the same as no mounts.
    if (const std::optional<QByteArray> table = Volumes::readMountTable())
        for (const Volumes::Mount& mount : Volumes::parseMountInfo(*table)) points.append(mount.mountPoint);
    return points;
}

}  // namespace CopyEngine

void injectWriteFailure(int error, qint64 afterBytes) {
    failureError.store(error);
    failureBudget.store(afterBytes);
    failureArmed.store(true);
}

// Only disarms: the error and what is left of the budget stay until the next injection overwrites
// them.
void clearInjectedWriteFailure() { failureArmed.store(false); }

void injectSyncFailure(int error) { injectedSyncError.store(error); }

void injectBeforeFlush(void (*hook)()) { beforeFlushHook.store(hook); }

void injectBeforeRecord(void (*hook)()) { beforeRecordHook.store(hook); }

void injectBeforeOpen(void (*hook)()) { beforeOpenHook.store(hook); }

void injectAfterPlacing(void (*hook)()) { afterPlacingHook.store(hook); }

void injectClock(qint64 (*milliseconds)()) { injectedClock.store(milliseconds); }

qint64 flushesMade() { return flushCount.load(std::memory_order_relaxed); }
