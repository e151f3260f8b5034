#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>

#include <memory>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/Waiting.h"
#include "platform/ChildProcess.h"
#include "platform/HelperProcess.h"

namespace {

// A pipe opened the way a library may open one: without close-on-exec.
struct InheritablePipe {
    int ends[2] = {-1, -1};
    InheritablePipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~InheritablePipe() {
        for (int end : ends)
            if (end >= 0) ::close(end);
    }
};

QList<QByteArray> testForDescriptor(int descriptor) {
    return {"-e", "/proc/self/fd/" + QByteArray::number(descriptor)};
}

}  // namespace

// A child keeps only its three streams: a long-lived helper holding a copy of someone else's
// pipe keeps whoever waits for that pipe's end waiting for ever.
TEST(ChildProcess, ChildrenInheritNoDescriptorBeyondTheirStreams) {
    InheritablePipe stray;

    const ProgramOutcome outcome = runProgram({"/usr/bin/test", testForDescriptor(stray.ends[1])});
    ASSERT_FALSE(outcome.startError);
    EXPECT_EQ(outcome.status, 1) << "the write end reached the child";

    // A helper spoken to over its streams gets its pipes as those streams, and nothing else.
    InheritablePipe toChild;
    SpawnSetup setup;
    setup.input = toChild.ends[0];
    pid_t child = -1;
    ASSERT_EQ(spawnChild(&child, "/usr/bin/test", testForDescriptor(stray.ends[1]), setup), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 1);

    ASSERT_EQ(spawnChild(&child, "/usr/bin/test", {"-p", "/dev/stdin"}, setup), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "standard input is the given pipe";

    // A file passed to it (opened close-on-exec, as every descriptor of ours) is its descriptor 3,
    // and nothing else comes with it.
    QTemporaryDir dir;
    const int passed = ::open(QFile::encodeName(dir.path()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(passed, 0);
    ASSERT_NE(stray.ends[1], SpawnSetup::passedNumber);
    ProgramCall call{"/usr/bin/test", {"-f", "/dev/fd/3", "-a", "!"}};
    call.arguments += testForDescriptor(stray.ends[1]);
    call.passed = passed;
    const ProgramOutcome given = runProgram(call);
    ::close(passed);
    ASSERT_FALSE(given.startError);
    EXPECT_EQ(given.status, 0) << "the file is not its descriptor 3, or the write end came with it";
}

// A child that does not answer SIGTERM (ffmpeg blocked opening a FIFO) is still ended, at once:
// left, it would outlive the program's interest in it, and the program itself.
TEST(ChildProcess, AChildThatIgnoresTerminationIsKilled) {
    QTemporaryDir dir;
    const QByteArray ready = QFile::encodeName(dir.filePath("ready"));
    ChildProcess child;
    QSignalSpy ended(&child, &ChildProcess::finished);
    // The child says when it ignores the signal: sent before, it would end the shell at once.
    ASSERT_FALSE(child.start("/bin/sh", {"-c", "trap '' TERM; : > \"$0\"; exec sleep 60", ready}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QFile::decodeName(ready)); }, 5000));
    child.terminate();
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_EQ(ended.first().first().toInt(), SIGKILL);
    EXPECT_FALSE(child.isRunning());
}

// Children still running when the program ends are killed then; a forked copy of the program
// that ends (a test part, a library's helper) has none of them, and must leave its parent's alone.
TEST(ChildProcess, AForkedCopyThatEndsLeavesItsParentsChildrenRunning) {
    QTemporaryDir dir;
    const QByteArray said = QFile::encodeName(dir.filePath("pid"));
    ChildProcess child;
    QSignalSpy ended(&child, &ChildProcess::finished);
    ASSERT_FALSE(child.start("/bin/sh", {"-c", "echo $$ > \"$0.new\"; mv \"$0.new\" \"$0\"; exec sleep 60", said}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QFile::decodeName(said)); }, 60000));
    QFile file(QFile::decodeName(said));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t sleeper = file.readAll().trimmed().toInt();
    ASSERT_GT(sleeper, 0);

    const pid_t copy = ::fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        // Its copy of the process object goes, then the program ends through the exit handlers.
        child.~ChildProcess();
        std::exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(copy, &status, 0), copy);
#if defined(__SANITIZE_ADDRESS__)
    // The copy has none of its parent's other threads (the one that starts children among them),
    // and the leak checker it ends with takes what only they held for lost, and says so in its
    // exit status.
    EXPECT_TRUE(WIFEXITED(status)) << status;
#else
    EXPECT_EQ(status, 0);
#endif
    siginfo_t state {};
    ASSERT_EQ(::waitid(P_PID, id_t(sleeper), &state, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(state.si_pid, 0) << "the forked copy ended its parent's child";
    EXPECT_TRUE(child.isRunning());

    child.terminate();
    ASSERT_TRUE(ended.wait(60000));
}

// A child ends with the program, not with the thread that asked for it nor with one that started
// it on that one's behalf: a pool's thread ends after a while idle (30 s), and took with it a helper
// started from it (the media helper is) or a decode asked for by the window's thread.
TEST(ChildProcess, AChildOutlivesThePoolThreadThatStartedIt) {
    // Idle threads of the shared pool, and of this test's, end 20 ms after their last job, not 30 s.
    QThreadPool* shared = QThreadPool::globalInstance();
    const int sharedExpiry = shared->expiryTimeout();
    shared->setExpiryTimeout(20);
    const auto restore = qScopeGuard([&] { shared->setExpiryTimeout(sharedExpiry); });
    QThreadPool pool;
    pool.setExpiryTimeout(20);
    pid_t fromWindow = -1;
    ASSERT_EQ(spawnChild(&fromWindow, "/bin/sleep", {"600"}, SpawnSetup{}), 0);
    pid_t asker = 0;
    pid_t sleeper = -1;
    std::unique_ptr<HelperProcess> helper;
    pool.start([&] {
        asker = pid_t(::syscall(SYS_gettid));
        spawnChild(&sleeper, "/bin/sleep", {"600"}, SpawnSetup{});
        helper = HelperProcess::start("/bin/cat", {});
    });
    ASSERT_TRUE(pool.waitForDone(60000));
    ASSERT_GT(sleeper, 0);
    ASSERT_TRUE(helper);
    const auto endChildren = qScopeGuard([&] {
        for (const pid_t child : {fromWindow, sleeper}) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    });
    const QString task = QStringLiteral("/proc/self/task/%1").arg(asker);
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(task); }, 60000)) << "the pool's thread never ended";
    // A child tied to a pool's thread would be gone soon after that thread's 20 ms idle: none is
    // within a second.
    const auto ended = [](pid_t child) {
        siginfo_t state {};
        return ::waitid(P_PID, id_t(child), &state, WEXITED | WNOHANG | WNOWAIT) == 0 && state.si_pid == child;
    };
    EXPECT_FALSE(waitUntil([&] { return ended(fromWindow) || ended(sleeper) || !helper->running(); }, 1000));
    EXPECT_FALSE(ended(fromWindow)) << "the child asked for by the main thread ended with a pool's thread";
    EXPECT_FALSE(ended(sleeper)) << "the child ended with the thread that started it";
    EXPECT_TRUE(helper->running());
}
