#pragma once

// A test that must mount something (a small full volume, a bind mount inside a folder) does it
// in a child process with a mount namespace of its own, so nothing outside the test sees it.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "common/NativeFiles.h"

// Runs `work` in a forked child whose mounts are private to it (root makes a mount namespace of
// its own; anyone else gets one inside a user namespace where they are root, as `unshare -rm`
// does) and answers the text `work` gave back. None when such a namespace cannot be had here, or
// when `work` answers none because a mount it needed was refused.
inline std::optional<QByteArray> inPrivateMounts(const std::function<std::optional<QByteArray>()>& work) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(report[0]);
        const auto answer = [&](const std::optional<QByteArray>& text) {
            const QByteArray sent = text ? '=' + *text : QByteArray("-");
            (void)!::write(report[1], sent.constData(), size_t(sent.size()));
            ::_exit(0);
        };
        if (::unshare(CLONE_NEWNS) != 0) {
            const QByteArray uid = QByteArray::number(::getuid()), gid = QByteArray::number(::getgid());
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) answer(std::nullopt);
            writeNativeFile("/proc/self/setgroups", "deny");
            writeNativeFile("/proc/self/uid_map", "0 " + uid + " 1");
            writeNativeFile("/proc/self/gid_map", "0 " + gid + " 1");
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) answer(std::nullopt);
        answer(work());
    }
    ::close(report[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    if (!text.startsWith('=')) return std::nullopt;
    return text.mid(1);
}

// Fills the volume that holds `folder` (a small tmpfs of the test's own) with files of this
// process's user, blocks and inodes, until not even an empty folder can be made there: "filler"
// takes the blocks, "filler-0" and on the inodes. True when it is full. Removing "filler" and a
// few of the others makes room again.
inline bool fillVolume(const QByteArray& folder) {
    const int filler = ::open((folder + "/filler").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (filler < 0) return false;
    const QByteArray block(65536, 'f');
    while (::write(filler, block.constData(), size_t(block.size())) > 0) {}
    ::close(filler);
    for (int i = 0; i < 100000; ++i) {
        const int file = ::open((folder + "/filler-" + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0) break;
        ::close(file);
    }
    const QByteArray probe = folder + "/probe";
    if (::mkdir(probe.constData(), 0755) == 0) {
        ::rmdir(probe.constData());
        return false;
    }
    return errno == ENOSPC;
}

// A test whose mount must reach a window of this process (a window cannot be forked) runs again,
// alone, in a new process of this test program whose mounts are private to it: TestMain makes
// them so when this variable is set, before any thread starts, since a process that has threads
// cannot move all of them into a new mount namespace.
constexpr const char* privateMountsVariable = "TARNWELL_TEST_PRIVATE_MOUNTS";

// Makes the mounts of this process private to it, when privateMountsVariable asks for it. For
// TestMain, before anything else. Root only: anyone else keeps the system's mounts.
inline void makeMountsPrivateWhenAsked() {
    if (!qEnvironmentVariableIsSet(privateMountsVariable) || ::geteuid() != 0) return;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        qunsetenv(privateMountsVariable);
}

// What running the current test again with private mounts came to.
struct PrivateRun {
    bool ran = false;      // it ran there: the caller returns and reports this outcome
    bool passed = false;
    QString skipped;       // why it skipped there, when it did
    QString output;
};

inline PrivateRun runAgainWithPrivateMounts() {
    PrivateRun run;
    // In that process, or where the mounts cannot be made private: the test runs here.
    if (qEnvironmentVariableIsSet(privateMountsVariable) || ::geteuid() != 0) return run;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(privateMountsVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    run.ran = true;
    const bool finished = child.waitForFinished(240000);
    run.output = QString::fromLocal8Bit(child.readAll());
    run.passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (run.passed && run.output.contains(QStringLiteral("[  SKIPPED ]"))) {
        const qsizetype said = run.output.indexOf(QStringLiteral("Skipped\n"));
        run.skipped = said < 0 ? QStringLiteral("skipped") : run.output.mid(said + 8).section(QLatin1Char('\n'), 0, 0);
    }
    return run;
}

// Runs the test under way with mounts private to it (see runAgainWithPrivateMounts), and returns
// from the test once it has run there.
#define RUN_WITH_PRIVATE_MOUNTS()                                                  \
    do {                                                                           \
        const PrivateRun privateRun = runAgainWithPrivateMounts();                 \
        if (!privateRun.skipped.isEmpty()) GTEST_SKIP() << privateRun.skipped.toStdString(); \
        if (privateRun.ran) {                                                      \
            EXPECT_TRUE(privateRun.passed) << privateRun.output.toStdString();     \
            return;                                                                \
        }                                                                          \
    } while (false)
// A FUSE file system for a test inside inPrivateMounts: `folder` shown again at `at` through
// bindfs, run in the foreground by a child process that ends with this object. Like many FUSE
// file systems it reports no birth times, passes the inode numbers of the file system below on
// (ext4 gives a freed one to the next item made) and refuses RENAME_NOREPLACE; with
// {"--perms=a+rX"} it shows every item open to all, as file systems that keep no permissions do.
class BindfsMount {
public:
    BindfsMount(const QByteArray& folder, const QByteArray& at, const QList<QByteArray>& options = {}) : at(at) {
        QList<QByteArray> arguments = {"bindfs", "-f"};
        arguments += options;
        arguments += {folder, at};
        std::vector<char*> argv;
        for (QByteArray& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        daemon = ::fork();
        if (daemon == 0) {
            // Ends with the test, however the test ends: a paused daemon left behind would keep
            // its mount namespace, and a folder of the test's, for good.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            ::execv("/usr/bin/bindfs", argv.data());
            ::_exit(127);
        }
        // Until the mount is there, or bindfs gave up.
        constexpr long fuseMagic = 0x65735546;
        for (int waited = 0; daemon > 0 && waited < 3000; ++waited) {
            struct statfs facts {};
            if (::statfs(at.constData(), &facts) == 0 && facts.f_type == fuseMagic) {
                mounted = true;
                break;
            }
            if (::waitpid(daemon, nullptr, WNOHANG) == daemon) {
                daemon = -1;
                break;
            }
            const struct timespec pause = {0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    ~BindfsMount() {
        resume();
        if (mounted) ::umount2(at.constData(), MNT_DETACH);
        if (daemon > 0) {
            ::kill(daemon, SIGTERM);
            ::waitpid(daemon, nullptr, 0);
        }
    }
    BindfsMount(const BindfsMount&) = delete;
    BindfsMount& operator=(const BindfsMount&) = delete;
    explicit operator bool() const { return mounted; }

    // The volume stops answering, as a slow disk or network volume does, until resume(): every
    // call that needs its daemon waits meanwhile.
    void pause() {
        if (daemon > 0) ::kill(daemon, SIGSTOP);
    }
    void resume() {
        if (watchdog.joinable()) {
            {
                std::lock_guard lock(watchdogLock);
                resumed = true;
            }
            watchdogWake.notify_all();
            watchdog.join();
        }
        if (daemon > 0) ::kill(daemon, SIGCONT);
    }
    // The same, but for `longest` at most: a thread of its own wakes the volume by then, so a
    // test whose own thread waits for the volume (the fault it looks for) goes on and fails
    // rather than waiting for good.
    void pauseAtMost(std::chrono::milliseconds longest) {
        resume();
        resumed = false;
        pause();
        watchdog = std::thread([this, longest, daemon = daemon] {
            std::unique_lock lock(watchdogLock);
            watchdogWake.wait_for(lock, longest, [this] { return resumed; });
            if (daemon > 0) ::kill(daemon, SIGCONT);
        });
    }

private:
    QByteArray at;
    pid_t daemon = -1;
    bool mounted = false;
    std::thread watchdog;
    std::mutex watchdogLock;
    std::condition_variable watchdogWake;
    bool resumed = true;
};

// A folder on a file system of its own, for a test that needs a second volume. Where this
// process's mounts are private to it (RUN_WITH_PRIVATE_MOUNTS), it is a tmpfs mounted inside the
// test's temporary folder: no other test shares it, and nothing of it outlives the process,
// however that ends. Elsewhere, a folder of a random name in /dev/shm, when that is another file
// system than the temporary folder's.
class SecondVolume {
public:
    // `size` is the tmpfs's, where it is one ("64m").
    explicit SecondVolume(const QByteArray& size = "64m") {
        if (qEnvironmentVariableIsSet(privateMountsVariable)) {
            mountPoint.emplace();
            const QByteArray at = QFile::encodeName(mountPoint->path());
            mounted = mountPoint->isValid() && ::mount("tmpfs", at.constData(), "tmpfs", 0, ("size=" + size).constData()) == 0;
            if (mounted) {
                folder = mountPoint->path();
                return;
            }
        }
        struct stat shm {}, here {};
        if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(QDir::tempPath()).constData(), &here) != 0 ||
            shm.st_dev == here.st_dev)
            return;
        shared.emplace(QStringLiteral("/dev/shm/tarnwell-XXXXXX"));
        if (shared->isValid()) folder = shared->path();
    }
    ~SecondVolume() {
        if (mounted) ::umount2(QFile::encodeName(mountPoint->path()).constData(), MNT_DETACH);
    }
    SecondVolume(const SecondVolume&) = delete;
    SecondVolume& operator=(const SecondVolume&) = delete;

    // Empty when there is no second volume here.
    QString path() const { return folder; }
    // Whether the volume is this test's alone, path() its top folder.
    bool ownMount() const { return mounted; }

private:
    std::optional<QTemporaryDir> mountPoint, shared;
    bool mounted = false;
    QString folder;
};
