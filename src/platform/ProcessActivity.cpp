#include "platform/ProcessActivity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The two figures of one thread's "<on a CPU> <waiting for a CPU> <slices>", added to `total`;
// false where there is no such file (a thread that has ended since the listing, or a kernel that
// keeps no scheduler figures).
bool addThread(int folder, const char* path, qint64* total) {
    const int file = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    char text[128];
    const ssize_t got = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (got <= 0) return false;
    text[got] = '\0';
    char* end = nullptr;
    const long long running = std::strtoll(text, &end, 10);
    const long long waiting = std::strtoll(end, nullptr, 10);
    *total += qint64(running) + qint64(waiting);
    return true;
}

qint64 nanoseconds(clockid_t clock) {
    timespec now {};
    ::clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 otherThreadsCpuTime() {
    return nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - nanoseconds(CLOCK_THREAD_CPUTIME_ID);
}

bool schedulerFiguresKept() {
    static const bool kept = [] {
        qint64 ignored = 0;
        return addThread(AT_FDCWD, "/proc/thread-self/schedstat", &ignored);
    }();
    return kept;
}

}  // namespace

qint64 otherThreadsWorkNanoseconds() {
    if (!schedulerFiguresKept()) return otherThreadsCpuTime();
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return otherThreadsCpuTime();
    char self[32];
    std::snprintf(self, sizeof self, "%d", int(::gettid()));
    qint64 total = 0;
    char path[sizeof(dirent::d_name) + 16];
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.' || std::strcmp(entry->d_name, self) == 0) continue;
        std::snprintf(path, sizeof path, "%s/schedstat", entry->d_name);
        addThread(::dirfd(tasks), path, &total);
    }
    ::closedir(tasks);
    return total;
}
