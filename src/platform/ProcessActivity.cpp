#include "platform/ProcessActivity.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The text of a small file of /proc, NUL-terminated in `text`; false where there is none (a
// thread that has ended since the listing, or a file this kernel does not keep).
bool readSmallFile(int folder, const char* path, char* text, size_t size) {
    const int file = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const ssize_t got = ::read(file, text, size - 1);
    ::close(file);
    if (got <= 0) return false;
    text[got] = '\0';
    return true;
}

// The two figures of one thread's "<on a CPU> <waiting for a CPU> <slices>", added to `total`.
bool addThread(int folder, const char* thread, qint64* total) {
    char path[sizeof(dirent::d_name) + 16];
    std::snprintf(path, sizeof path, "%s/schedstat", thread);
    char text[128];
    if (!readSmallFile(folder, path, text, sizeof text)) return false;
    char* end = nullptr;
    const long long running = std::strtoll(text, &end, 10);
    const long long waiting = std::strtoll(end, nullptr, 10);
    *total += qint64(running) + qint64(waiting);
    return true;
}

// Calls on a name, asleep only while a file system answers (or, for an open, while a named pipe
// waits for its other end: the players are never given one).
constexpr long callsOnNames[] = {
#ifdef SYS_open
    SYS_open,
#endif
#ifdef SYS_stat
    SYS_stat,
#endif
#ifdef SYS_lstat
    SYS_lstat,
#endif
#ifdef SYS_access
    SYS_access,
#endif
#ifdef SYS_readlink
    SYS_readlink,
#endif
#ifdef SYS_openat2
    SYS_openat2,
#endif
#ifdef SYS_faccessat2
    SYS_faccessat2,
#endif
    SYS_openat, SYS_newfstatat, SYS_statx, SYS_faccessat, SYS_readlinkat,
};

// Calls on a descriptor (their first argument): a file's or folder's wait is the volume's, a
// pipe's, a socket's or a device's is another program's.
constexpr long callsOnDescriptors[] = {
    SYS_read, SYS_pread64, SYS_readv, SYS_preadv, SYS_preadv2, SYS_getdents64, SYS_fstat, SYS_lseek,
};

bool listed(const long* begin, const long* end, long call) { return std::find(begin, end, call) != end; }

// Whether the descriptor names a file or folder. Its link is read, never followed: asking the
// file itself would wait for the volume as the thread does.
bool descriptorOfFile(unsigned long long descriptor) {
    if (descriptor > 1u << 30) return false;
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%llu", descriptor);
    char target[8];
    const ssize_t got = ::readlink(link, target, sizeof target);
    // Pipes, sockets and event counters read "pipe:[…]", "socket:[…]", "anon_inode:…";
    // terminals and sound devices live in /dev.
    return got > 0 && target[0] == '/' && !(got >= 5 && std::memcmp(target, "/dev/", 5) == 0);
}

// Whether the thread of `thread` in /proc/self/task (`folder`) sleeps on a file system now.
bool threadWaitsForFiles(int folder, const char* thread) {
    char path[sizeof(dirent::d_name) + 16];
    std::snprintf(path, sizeof path, "%s/stat", thread);
    // "<id> (<name>) <state> …": the name is at most 15 bytes, though it may hold ") ".
    char text[128];
    if (!readSmallFile(folder, path, text, sizeof text)) return false;
    const char* name = std::strrchr(text, ')');
    if (!name || name[1] != ' ') return false;
    const char state = name[2];
    // Asleep without being woken by a signal: the kernel's wait for a disk, a network volume,
    // or a page of a FUSE volume's file.
    if (state == 'D') return true;
    if (state != 'S') return false;
    // A FUSE volume's answer is awaited in an ordinary sleep: what tells it is the call the
    // thread is in, "<number> <first argument> …".
    std::snprintf(path, sizeof path, "%s/syscall", thread);
    if (!readSmallFile(folder, path, text, sizeof text)) return false;
    char* end = nullptr;
    const long call = std::strtol(text, &end, 10);
    if (end == text || call < 0) return false;
    if (listed(std::begin(callsOnNames), std::end(callsOnNames), call)) return true;
    if (!listed(std::begin(callsOnDescriptors), std::end(callsOnDescriptors), call)) return false;
    return descriptorOfFile(std::strtoull(end, nullptr, 16));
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
        return addThread(AT_FDCWD, "/proc/thread-self", &ignored);
    }();
    return kept;
}

struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

OtherThreadsActivity otherThreadsActivity() {
    OtherThreadsActivity activity;
    const bool figures = schedulerFiguresKept();
    const std::unique_ptr<DIR, CloseFolder> tasks(::opendir("/proc/self/task"));
    if (tasks) {
        char self[32];
        std::snprintf(self, sizeof self, "%d", int(::gettid()));
        const int folder = ::dirfd(tasks.get());
        while (const dirent* entry = ::readdir(tasks.get())) {
            if (entry->d_name[0] == '.' || std::strcmp(entry->d_name, self) == 0) continue;
            if (figures) addThread(folder, entry->d_name, &activity.workNanoseconds);
            if (!activity.waitingForFiles) activity.waitingForFiles = threadWaitsForFiles(folder, entry->d_name);
        }
    }
    if (!figures || !tasks) activity.workNanoseconds = otherThreadsCpuTime();
    return activity;
}
