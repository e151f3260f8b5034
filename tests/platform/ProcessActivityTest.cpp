// The stalled-item watch tells a slow load from a stuck one by these figures: a thread that works,
// or waits for a CPU to work on, raises the count; the asking thread's own work does not. A
// thread that waits for a volume to answer is not stuck either, while one that waits for another
// thread or program is.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "common/NativeFiles.h"
#include "common/PrivateMounts.h"
#include "common/TestDir.h"
#include "common/Waiting.h"
#include "platform/ProcessActivity.h"

namespace {

qint64 threadCpuTime() {
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Keeps the calling thread on a CPU until it has worked `nanoseconds`.
void work(qint64 nanoseconds) {
    const qint64 until = threadCpuTime() + nanoseconds;
    std::atomic<qint64> sink = 0;
    while (threadCpuTime() < until) sink = sink + 1;
}

constexpr qint64 share = 300 * 1000 * 1000;  // nanoseconds

qint64 othersWork() { return otherThreadsActivity().workNanoseconds; }

// Whether the thread `id` of this process sleeps in the system call `call` now.
bool asleepIn(pid_t id, long call) {
    const QByteArray text = readNativeFile("/proc/self/task/" + QByteArray::number(id) + "/syscall");
    return text.startsWith(QByteArray::number(qlonglong(call)) + ' ');
}

}  // namespace

TEST(ProcessActivity, CountsTheOtherThreadsWorkNotTheCallersOwn) {
    qint64 before = othersWork();
    work(share);
    EXPECT_LT(othersWork() - before, share) << "the caller's own work";

    // A worker that has worked and now waits: its figures stay while it lives.
    std::mutex lock;
    std::condition_variable told;
    bool worked = false, release = false;
    before = othersWork();
    std::thread worker([&] {
        work(share);
        std::unique_lock hold(lock);
        worked = true;
        told.notify_all();
        told.wait(hold, [&] { return release; });
    });
    {
        std::unique_lock hold(lock);
        told.wait(hold, [&] { return worked; });
    }
    EXPECT_GE(othersWork() - before, share) << "the worker's work";
    {
        std::lock_guard hold(lock);
        release = true;
    }
    told.notify_all();
    worker.join();
}

// A thread asleep until another thread or program speaks (a pipe, a socket, an event counter, a
// condition) waits for no volume: a stuck pipeline sleeps so.
TEST(ProcessActivity, AThreadWaitingForAnotherDoesNotWaitForFiles) {
    int pipeEnds[2], socketEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socketEnds), 0);
    const int counter = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(counter, 0);
    std::mutex lock;
    std::condition_variable told;
    bool release = false;
    std::atomic<pid_t> waiter = 0;
    char byte = 0;
    quint64 count = 0;
    std::thread readers[] = {
        std::thread([&] { (void)!::read(pipeEnds[0], &byte, 1); }),
        std::thread([&] { (void)!::read(socketEnds[0], &byte, 1); }),
        std::thread([&] { (void)!::read(counter, &count, sizeof count); }),
        std::thread([&] {
            waiter = ::gettid();
            std::unique_lock hold(lock);
            told.wait(hold, [&] { return release; });
        }),
    };
    // Each asleep in its call: the three reads, and the wait for the condition.
    ASSERT_TRUE(waitUntil([&] {
        int reading = 0;
        DIR* folder = ::opendir("/proc/self/task");
        while (const dirent* entry = folder ? ::readdir(folder) : nullptr)
            if (entry->d_name[0] != '.' && asleepIn(std::atoi(entry->d_name), SYS_read)) ++reading;
        if (folder) ::closedir(folder);
        return reading >= 3 && waiter != 0 && asleepIn(waiter, SYS_futex);
    }));
    EXPECT_FALSE(otherThreadsActivity().waitingForFiles);

    (void)!::write(pipeEnds[1], "x", 1);
    (void)!::write(socketEnds[1], "x", 1);
    const quint64 one = 1;
    (void)!::write(counter, &one, sizeof one);
    {
        std::lock_guard hold(lock);
        release = true;
    }
    told.notify_all();
    for (std::thread& reader : readers) reader.join();
    for (const int end : {pipeEnds[0], pipeEnds[1], socketEnds[0], socketEnds[1], counter}) ::close(end);
}

// A volume that does not answer for a while (a FUSE daemon paused, a network far end gone quiet)
// keeps a thread waiting in the kernel: in a read that waits for the volume's pages (a sleep no
// signal ends), or, for what the daemon answers itself, in an ordinary sleep inside its call.
TEST(ProcessActivity, AThreadWaitingForAPausedVolumeWaitsForFiles) {
    RUN_WITH_PRIVATE_MOUNTS();
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "a FUSE volume of the test's own needs root";
    TestDir dir({"files/", "plain/", "direct/"});
    const QByteArray files = QFile::encodeName(dir.path("files"));
    const QByteArray block(1 << 20, 'x');
    struct Case {
        const char* what;
        bool direct;  // on the volume whose files are read past the page cache, as many network FUSE volumes do
        // Given the file's name and a descriptor of it, and a folder's, both opened before the pause.
        std::function<void(const QByteArray& name, int file, int folder)> call;
    };
    char buffer[65536];
    const Case cases[] = {
        {"reading a file", false, [&](const QByteArray&, int file, int) { (void)!::read(file, buffer, sizeof buffer); }},
        {"reading a file, uncached", true,
         [&](const QByteArray&, int file, int) { (void)!::pread(file, buffer, sizeof buffer, 4096); }},
        {"opening a name", false, [](const QByteArray& name, int, int) { ::close(::open((name + "-other").constData(), O_RDONLY)); }},
        {"looking a name up", false, [](const QByteArray& name, int, int) {
             struct stat facts {};
             (void)::stat((name + "-other").constData(), &facts);
         }},
        {"listing a folder", false, [&](const QByteArray&, int, int folder) {
             (void)!::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
         }},
    };
    for (size_t index = 0; index < std::size(cases); ++index) {
        // Names no call has reached through the volume: nothing of them is in the kernel's caches.
        const QByteArray stem = "f" + QByteArray::number(qulonglong(index));
        writeNativeFile(files + '/' + stem, block);
        writeNativeFile(files + '/' + stem + "-other", "other");
        ASSERT_EQ(::mkdir((files + '/' + stem + "-folder").constData(), 0700), 0);
    }
    BindfsMount plain(files, QFile::encodeName(dir.path("plain")));
    BindfsMount direct(files, QFile::encodeName(dir.path("direct")), {"-o", "direct_io"});
    ASSERT_TRUE(plain && direct) << "bindfs could not mount";
    EXPECT_FALSE(otherThreadsActivity().waitingForFiles);

    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        BindfsMount& volume = c.direct ? direct : plain;
        const QByteArray name = QFile::encodeName(dir.path(c.direct ? "direct" : "plain")) + "/f" +
                                QByteArray::number(qulonglong(index));
        const int file = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        const int folder = ::open((name + "-folder").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(file, 0) << c.what;
        ASSERT_GE(folder, 0) << c.what;
        volume.pause();
        std::atomic<bool> done = false;
        std::thread caller([&] {
            c.call(name, file, folder);
            done = true;
        });
        EXPECT_TRUE(waitUntil([] { return otherThreadsActivity().waitingForFiles; }, 30000)) << c.what;
        EXPECT_FALSE(done) << c.what << ": the volume answered while paused";
        volume.resume();
        caller.join();
        EXPECT_FALSE(otherThreadsActivity().waitingForFiles) << c.what << ": answered";
        ::close(file);
        ::close(folder);
    }
}
