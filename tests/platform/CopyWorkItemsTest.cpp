#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "common/GroupMembers.h"
#include "common/NativeFiles.h"
#include "common/PrivateMounts.h"
#include "common/ScopedHome.h"
#include "fileops/ExplorerCompression.h"
#include "common/TestDir.h"
#include "explorer/FolderListing.h"
#include "fileops/ChosenItem.h"
#include "fileops/TransferWork.h"
#include "platform/CopyWorkItems.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/PrivateFolders.h"
#include "platform/Trash.h"
#include "platform/WorkRecord.h"
#include "platform/WorkSweep.h"

namespace {

// Every name in a folder, hidden ones included.
QList<QByteArray> namesIn(const QByteArray& folder) {
    QList<QByteArray> names;
    if (DIR* stream = ::opendir(folder.constData())) {
        while (const dirent* item = ::readdir(stream))
            if (qstrcmp(item->d_name, ".") != 0 && qstrcmp(item->d_name, "..") != 0) names.append(item->d_name);
        ::closedir(stream);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// This test process's own folder on /dev/shm, for what must lie on another volume, open to the
// users a test acts as; removed when the process ends. A process killed midway cannot remove it,
// so the folders of ended test processes go when the next one makes its own.
QString otherVolumeFolder() {
    static const struct Folder {
        QByteArray path;
        pid_t maker = ::getpid();
        Folder() {
            const QByteArray prefix = "tarnwell-tests-";
            for (const QByteArray& name : namesIn("/dev/shm")) {
                if (!name.startsWith(prefix)) continue;
                const qint64 pid = name.mid(prefix.size(), name.indexOf('-', prefix.size()) - prefix.size()).toLongLong();
                if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) (void)removeTreeByBytes("/dev/shm/" + name);
            }
            path = "/dev/shm/" + prefix + QByteArray::number(maker) + "-XXXXXX";
            if (!::mkdtemp(path.data())) path.clear();
            else ::chmod(path.constData(), 01777);
        }
        // Children forked by the tests end without it.
        ~Folder() {
            if (!path.isEmpty() && ::getpid() == maker) (void)removeTreeByBytes(path);
        }
    } folder;
    return QFile::decodeName(folder.path);
}

// Moves to /dev/shm cross a volume where it is a file system of its own.
bool shmIsAnotherVolume() {
    struct stat shm {}, tmp {};
    return ::stat("/dev/shm", &shm) == 0 && ::stat(QFile::encodeName(QDir::tempPath()).constData(), &tmp) == 0 &&
           shm.st_dev != tmp.st_dev;
}

constexpr qint64 bigSize = qint64(1) << 30;

// The bytes of every regular file below `path`.
qint64 bytesUnder(const QByteArray& path) {
    struct stat facts {};
    if (::lstat(path.constData(), &facts) != 0) return 0;
    if (S_ISREG(facts.st_mode)) return facts.st_size;
    if (!S_ISDIR(facts.st_mode)) return 0;
    qint64 sum = 0;
    for (const QByteArray& name : namesIn(path)) sum += bytesUnder(path + '/' + name);
    return sum;
}

// Waits until more than `bytes` have been written into `folder`.
bool copiedMoreThan(const QByteArray& folder, qint64 bytes) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        if (bytesUnder(folder) > bytes) return true;
        ::usleep(200);
    }
    return false;
}

// The bytes each pasted item holds before the paste.
QHash<QByteArray, qint64> sizesOf(const QByteArray& origin, const QList<QByteArray>& names) {
    QHash<QByteArray, qint64> sizes;
    for (const QByteArray& name : names) sizes.insert(name, bytesUnder(origin + '/' + name));
    return sizes;
}

// What a paste leaves after its process was killed: every pasted item is whole either under its
// final name in `target` or still at its source in `origin` (a move removes a source only once
// its copy has its name), never cut short; every other item in `target` is a work item of
// `killed`.
void expectNothingCutShortOrLost(const QByteArray& origin, const QByteArray& target,
                                 const QHash<QByteArray, qint64>& sizes, pid_t killed, const char* what) {
    for (auto item = sizes.cbegin(); item != sizes.cend(); ++item) {
        const QByteArray& name = item.key();
        if (itemExists(target + '/' + name))
            EXPECT_EQ(bytesUnder(target + '/' + name), item.value()) << what << ": " << name.constData() << " was cut short";
        else
            EXPECT_EQ(bytesUnder(origin + '/' + name), item.value()) << what << ": " << name.constData() << " was lost";
    }
    for (const QByteArray& name : namesIn(target)) {
        if (sizes.contains(name)) continue;
        const std::optional<ProcessStamp> owner = CopyWorkItems::ownerOf(name);
        ASSERT_TRUE(owner) << what << ": " << name.constData();
        EXPECT_EQ(owner->pid, killed) << what;
    }
}

// A pasted set of files, or one folder, with one large sparse file (a gibibyte to copy that costs
// the source no disk space) after a few small ones. Returns the names pasted.
QList<QByteArray> makePaste(const QByteArray& base, bool folder) {
    const QByteArray at = folder ? base + "/tree" : base;
    if (folder) ::mkdir(at.constData(), 0755);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeNativeFile(at + '/' + name, QByteArray("small ") + name);
    const int fd = ::open((at + "/z big.bin").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, bigSize), 0);
    ::close(fd);
    return folder ? QList<QByteArray>{"tree"} : QList<QByteArray>{"a.txt", "b.txt", "c.txt", "z big.bin"};
}

QList<TransferJob> jobsFor(const QByteArray& from, const QByteArray& to, const QList<QByteArray>& names) {
    QList<TransferJob> jobs;
    for (const QByteArray& name : names) jobs.append({urlFromNativePath(from + '/' + name), urlFromNativePath(to + '/' + name)});
    return jobs;
}

// A real child process copying (or moving to another volume) through the transfer engine is
// killed in the middle of a large file, for one file, a pasted set of files and a folder: no
// final name holds a cut-short copy, the sources stay whole, and the hidden work items are removed
// by the next copy into that folder or by the next start of the program.
TEST(CopyWorkItems, AKilledCopyLeavesNoFileUnderTheFinalName) {
    const bool otherVolume = shmIsAnotherVolume();
    struct Case {
        const char* name;
        bool moving;
        bool folder;
        bool oneFile;
    };
    const Case cases[] = {{"copy of a file", false, false, true},
                          {"copy of a pasted set", false, false, false},
                          {"copy of a folder", false, true, false},
                          {"move of a pasted set to another volume", true, false, false},
                          {"move of a folder to another volume", true, true, false}};
    for (const Case& c : cases) {
        if (c.moving && !otherVolume) continue;
        QTemporaryDir here, there(c.moving ? otherVolumeFolder() + "/kill-XXXXXX" : QDir::tempPath() + "/kill-XXXXXX");
        const QByteArray origin = QFile::encodeName(here.path()), target = QFile::encodeName(there.path());
        QList<QByteArray> names = makePaste(origin, c.folder);
        if (c.oneFile) names = {"z big.bin"};
        const QHash<QByteArray, qint64> sizes = sizesOf(origin, names);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TransferWork work(jobsFor(origin, target, names), c.moving);
            work.run();
            ::_exit(0);
        }
        // Under way inside the large file: more than the small ones hold.
        const bool underWay = copiedMoreThan(target, 4096);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(underWay) << c.name;
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": the copy ended before it was killed";

        expectNothingCutShortOrLost(origin, target, sizes, child, c.name);
        EXPECT_FALSE(itemExists(target + "/z big.bin")) << c.name;
        EXPECT_FALSE(itemExists(target + "/tree")) << c.name;

        if (c.moving) {
            CopyWorkItems::removeLeftovers();
            for (const QByteArray& name : namesIn(target))
                EXPECT_TRUE(names.contains(name)) << c.name << ": the next start clears " << name.constData();
        } else {
            writeNativeFile(origin + "/next.txt", "next");
            TransferWork next(jobsFor(origin, target, {"next.txt"}), false);
            next.run();
            for (const QByteArray& name : namesIn(target))
                EXPECT_TRUE(name == "next.txt" || names.contains(name)) << c.name << ": the next copy clears " << name.constData();
        }
    }
}

// The write end of a pipe that tells the parent a child has come to its flush.
int flushReached = -1;
void stopAtTheFlush() {
    const char byte = 'f';
    (void)!::write(flushReached, &byte, 1);
    for (;;) ::pause();
}

// Runs `work` in a child process that stops at the hook `inject` sets, and kills it there.
// Answers the child killed, or nothing when it never came to that point.
std::optional<pid_t> killedWhereItStops(void (*inject)(void (*)()), const std::function<void()>& work) {
    int pipe[2];
    if (::pipe(pipe) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        flushReached = pipe[1];
        inject(stopAtTheFlush);
        work();
        ::_exit(0);
    }
    ::close(pipe[1]);
    char byte = 0;
    const bool reached = ::read(pipe[0], &byte, 1) == 1;
    ::close(pipe[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return reached ? std::optional<pid_t>(child) : std::nullopt;
}

// Killed while it waits for the disk: no item of the batch has its name yet, the sources are
// whole, and what the next start does removes every work item.
TEST(CopyWorkItems, AKillDuringTheFlushLeavesOnlyWorkItems) {
    const bool otherVolume = shmIsAnotherVolume();
    for (const bool moving : {false, true}) {
        if (moving && !otherVolume) continue;
        const char* what = moving ? "move" : "copy";
        QTemporaryDir here, there(moving ? otherVolumeFolder() + "/flushkill-XXXXXX" : QDir::tempPath() + "/flushkill-XXXXXX");
        const QByteArray origin = QFile::encodeName(here.path()), target = QFile::encodeName(there.path());
        ASSERT_EQ(::mkdir((origin + "/tree").constData(), 0755), 0);
        QList<QByteArray> names = {"tree"};
        writeNativeFile(origin + "/tree/inner.txt", "inner");
        for (int i = 0; i < 20; ++i) {
            names.append("file " + QByteArray::number(i));
            writeNativeFile(origin + '/' + names.last(), QByteArray(1000 * (i + 1), 'x'));
        }
        const QHash<QByteArray, qint64> sizes = sizesOf(origin, names);
        const std::optional<pid_t> child = killedWhereItStops(injectBeforeFlush, [&] {
            TransferWork work(jobsFor(origin, target, names), moving);
            work.run();
        });
        ASSERT_TRUE(child) << what << ": the copy never came to its flush";

        expectNothingCutShortOrLost(origin, target, sizes, *child, what);
        EXPECT_FALSE(namesIn(target).isEmpty()) << what << ": the batch waits under work names";
        // Private while they wait: nobody else may put anything into them or read them.
        for (const QByteArray& name : namesIn(target)) {
            struct stat facts {};
            ASSERT_EQ(::lstat((target + '/' + name).constData(), &facts), 0);
            EXPECT_EQ(facts.st_mode & 07777, S_ISDIR(facts.st_mode) ? mode_t(0700) : mode_t(0600)) << what << ": " << name.constData();
        }
        for (const QByteArray& name : names) EXPECT_FALSE(itemExists(target + '/' + name)) << what << ": " << name.constData();
        CopyWorkItems::removeLeftovers();
        EXPECT_TRUE(namesIn(target).isEmpty()) << what << ": the next start clears the work items";
    }
}

// Killed in the moment between making its work folder and proving it by its marker, or between
// making a file's work item inside it and going on: what the killed copy left is cleared by the
// next copy into that folder, like any other work item.
TEST(CopyWorkItems, AKillBeforeTheRecordLeavesNothingUnswept) {
    struct Case {
        const char* name;
        void (*stopAt)(void (*)());
    };
    const Case cases[] = {{"the work folder made, its marker not yet", CopyWorkItems::injectBeforeMarker},
                          {"a file's work item made", injectBeforeRecord}};
    for (const Case& c : cases) {
        QTemporaryDir here, there(QDir::tempPath() + "/recordkill-XXXXXX");
        const QByteArray origin = QFile::encodeName(here.path()), target = QFile::encodeName(there.path());
        writeNativeFile(origin + "/file.txt", "contents");
        writeNativeFile(origin + "/next.txt", "next");
        ASSERT_TRUE(killedWhereItStops(c.stopAt, [&] {
            TransferWork work(jobsFor(origin, target, {"file.txt"}), false);
            work.run();
        })) << c.name << ": the copy never came there";
        EXPECT_FALSE(namesIn(target).isEmpty()) << c.name;

        TransferWork next(jobsFor(origin, target, {"next.txt"}), false);
        next.run();
        EXPECT_EQ(namesIn(target), QList<QByteArray>{"next.txt"}) << c.name;
    }
}

// Two members of one group sharing a folder, as two unprivileged users of this machine.
struct SharedFolder {
    static constexpr uid_t victim = GroupMembers::victim, member = GroupMembers::member;
    static constexpr gid_t group = GroupMembers::group;
    QTemporaryDir base{QDir::tempPath() + "/members-XXXXXX"};  // a place every user can reach
    QTemporaryDir elsewhere;  // the shared folder's place when it lies on another volume
    QByteArray root = QFile::encodeName(base.path());
    QByteArray shared;                   // the group's folder: anyone of the group may add and rename
    QByteArray home = root + "/victim";  // the victim's own home, with its record of work items
    bool made = false;

    // The shared folder lies beside the victim's home, or in `sharedVolume` (another file system).
    explicit SharedFolder(const QString& sharedVolume = {})
        : elsewhere((sharedVolume.isEmpty() ? QDir::tempPath() : sharedVolume) + "/tarnwell-shared-XXXXXX") {
        const QByteArray sharedRoot = sharedVolume.isEmpty() ? root : QFile::encodeName(elsewhere.path());
        shared = sharedRoot + "/shared";
        // Giving folders to other users needs the same right as acting as them.
        made = ::chmod(root.constData(), 0755) == 0 && ::chmod(sharedRoot.constData(), 0755) == 0 &&
               ::mkdir(shared.constData(), 0) == 0 && ::chown(shared.constData(), 0, group) == 0 &&
               ::chmod(shared.constData(), 02770) == 0 && ::mkdir(home.constData(), 0700) == 0 &&
               ::chown(home.constData(), victim, group) == 0;
    }

    // Starts `work` in a child process as `user` of the group, with the group's usual umask and
    // the victim's home; the child exits with what `work` answers, or 77 when it cannot switch.
    pid_t start(uid_t user, const std::function<int()>& work) const {
        return GroupMembers::start(user, [&] {
            qputenv("HOME", home);
            qputenv("XDG_STATE_HOME", home + "/.local/state");
            qputenv("XDG_DATA_HOME", home + "/.local/share");
            return work();
        });
    }
    static int waitFor(pid_t child) { return GroupMembers::waitFor(child); }
    int as(uid_t user, const std::function<int()>& work) const { return waitFor(start(user, work)); }

    // The victim pastes `names` from its home into the shared folder, and is killed where `stopAt`
    // stops it (while its copy waits for the disk), after `prepare` ran in its process. Answers
    // the work item it leaves there.
    QByteArray killedPaste(const QList<QByteArray>& names, void (*stopAt)(void (*)()) = injectBeforeFlush,
                           const std::function<void()>& prepare = {}) const {
        int pipe[2];
        if (::pipe(pipe) != 0) return {};
        const pid_t child = start(victim, [&] {
            flushReached = pipe[1];
            stopAt(stopAtTheFlush);
            if (prepare) prepare();
            TransferWork work(jobsFor(home, shared, names), false);
            work.run();
            return 0;
        });
        ::close(pipe[1]);
        char byte = 0;
        const bool stopped = ::read(pipe[0], &byte, 1) == 1;
        ::close(pipe[0]);
        ::kill(child, SIGKILL);
        (void)waitFor(child);
        if (!stopped) return {};
        for (const QByteArray& name : namesIn(shared))
            if (CopyWorkItems::ownerOf(name)) return shared + '/' + name;
        return {};
    }

    // The victim's next paste into the shared folder, which first sweeps what its ended pastes left.
    int nextPaste() const {
        return as(victim, [this] {
            writeNativeFile(home + "/next.txt", "next");
            TransferWork work(jobsFor(home, shared, {"next.txt"}), false);
            work.run();
            return work.failures().isEmpty() ? 0 : 1;
        });
    }

    // Whether this process may act as other users at all, and they may reach the shared folder.
    bool canSwitchUsers() const {
        return made && as(member, [this] { return ::access(shared.constData(), W_OK | X_OK) == 0 ? 0 : 1; }) == 0;
    }
};

// The victim's group-writable "Thesis" in the shared folder holds a read-only folder no other
// member could empty. The victim's paste of a group-writable folder is killed while it waits for
// the disk; another member moves "Thesis" into the work item left behind, and the victim's next
// paste sweeps that work item. The work item stays private until it is placed, so nobody else can
// put anything into it: "Thesis" survives whole.
TEST(CopyWorkItems, AnotherMemberCannotSlipAFolderIntoAKilledCopysWorkItem) {
    SharedFolder folder;
    if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
    const QByteArray thesis = folder.shared + "/Thesis";
    ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
        const QByteArray project = folder.home + "/Project";
        if (::mkdir(project.constData(), 02775) != 0 || ::mkdir(thesis.constData(), 02770) != 0 ||
            ::mkdir((thesis + "/locked").constData(), 0755) != 0)
            return 1;
        writeNativeFile(project + "/plan.txt", "plan");
        writeNativeFile(thesis + "/draft.txt", "draft");
        writeNativeFile(thesis + "/locked/chapter.txt", "chapter");
        return ::chmod(project.constData(), 02775) == 0 && ::chmod(thesis.constData(), 02770) == 0 &&
                       ::chmod((thesis + "/locked").constData(), 0555) == 0
                   ? 0
                   : 1;
    }), 0);

    const QByteArray work = folder.killedPaste({"Project"});
    ASSERT_FALSE(work.isEmpty()) << "the paste never came to its flush";
    (void)folder.as(SharedFolder::member, [&] { return ::rename(thesis.constData(), (work + "/Thesis").constData()); });
    EXPECT_EQ(folder.nextPaste(), 0);

    const QByteArray at = itemExists(thesis) ? thesis : work + "/Thesis";
    EXPECT_EQ(readNativeFile(at + "/draft.txt").toStdString(), "draft");
    EXPECT_EQ(readNativeFile(at + "/locked/chapter.txt").toStdString(), "chapter");
    EXPECT_EQ(namesIn(folder.shared).join(' ').toStdString(), "Thesis next.txt") << "the killed copy's work item is swept";
}

// What another user put inside a recorded work item (one left with the source's permissions, as
// copies did before their work items were private) stays, and the work item with it: a sweep
// removes only what belongs to this user, and makes no other user's folder writable.
TEST(CopyWorkItems, ASweepLeavesWhatAnotherUserPutInsideAWorkItem) {
    SharedFolder folder;
    if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
    ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
        const QByteArray project = folder.home + "/Project";
        if (::mkdir(project.constData(), 02775) != 0) return 1;
        writeNativeFile(project + "/plan.txt", "plan");
        return 0;
    }), 0);
    const QByteArray work = folder.killedPaste({"Project"});
    ASSERT_FALSE(work.isEmpty()) << "the paste never came to its flush";
    ASSERT_EQ(::chmod(work.constData(), 02775), 0);
    const QByteArray theirs = work + "/theirs";
    ASSERT_EQ(folder.as(SharedFolder::member, [&] {
        if (::mkdir(theirs.constData(), 02775) != 0) return 1;
        writeNativeFile(theirs + "/notes.txt", "their notes");
        return 0;
    }), 0);

    EXPECT_EQ(folder.nextPaste(), 0);
    EXPECT_EQ(readNativeFile(theirs + "/notes.txt").toStdString(), "their notes");
    EXPECT_EQ(namesIn(work).join(' ').toStdString(), "theirs") << "what the victim's copy made is gone";
    struct stat facts {};
    ASSERT_EQ(::stat(theirs.constData(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, mode_t(02775)) << "their folder was not made writable";
}

// What the victim's own files and folders are, by inode: a file's bytes and permissions, a
// folder's permissions and names. Found wherever they are now, since the other member may have
// renamed them.
struct Kept {
    mode_t mode = 0;
    QByteArray contents;  // a file's bytes, or a folder's names
    bool operator==(const Kept&) const = default;
};
void gatherKept(const QByteArray& path, uid_t owner, QHash<quint64, Kept>& found) {
    struct stat facts {};
    if (::lstat(path.constData(), &facts) != 0) return;
    const QList<QByteArray> names = S_ISDIR(facts.st_mode) ? namesIn(path) : QList<QByteArray>{};
    if (facts.st_uid == owner)
        found.insert(facts.st_ino, {facts.st_mode & 07777, S_ISDIR(facts.st_mode) ? names.join('/') : readNativeFile(path)});
    for (const QByteArray& name : names) gatherKept(path + '/' + name, owner, found);
}

// Runs as the other member: calls `act` with each name inotify reports (`events`) in the shared
// folder, once for each name, the moment it is told, until he is killed. A byte on `ready` says
// he watches.
int actOnEachArrival(const QByteArray& shared, uint32_t events, int ready, const std::function<void(const QByteArray&)>& act) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, shared.constData(), events | IN_ONLYDIR) < 0) return 1;
    (void)!::write(ready, "r", 1);
    QSet<QByteArray> seen;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
            if (name.isEmpty() || seen.contains(name)) continue;
            seen.insert(name);
            act(name);
        }
    }
    return 0;
}

// Runs as the other member: exchanges every work folder of the victim's that appears in the
// shared folder, the moment inotify tells, with the next of the victim's own folders `theirs`,
// until it is killed. Counts its exchanges in `exchanges`, shared with the test.
int exchangeEachWorkFolder(const QByteArray& shared, const QList<QByteArray>& theirs, int ready, std::atomic<int>* exchanges) {
    qsizetype next = 0;
    return actOnEachArrival(shared, IN_CREATE | IN_MOVED_TO, ready, [&](const QByteArray& name) {
        if (!name.startsWith(".Tarnwell-Copy-") || next == theirs.size()) return;
        if (::renameat2(AT_FDCWD, (shared + '/' + name).constData(), AT_FDCWD, (shared + '/' + theirs[next]).constData(),
                        RENAME_EXCHANGE) == 0) {
            ++next;
            exchanges->fetch_add(1);
        }
    });
}

// The write ends of the pipes through which the victim's copy stops at a hook until the other
// member has acted: it sends a byte and waits for the answer, 's' when something was swapped.
int hookAsks = -1, hookAnswers = -1;
char askAtTheHook() {
    static std::mutex one;
    const std::lock_guard<std::mutex> hold(one);
    char answer = 0;
    if (::write(hookAsks, "?", 1) != 1 || ::read(hookAnswers, &answer, 1) != 1) return 0;
    return answer;
}
void swapAtTheHook() { (void)askAtTheHook(); }
void failTheFlushAfterASwap() { injectSyncFailure(askAtTheHook() == 's' ? EIO : 0); }

// Runs `work` as the victim with the hook `inject` sets, and at each of its stops runs `act` as
// the other member (given the stop's number, from 1) before the victim goes on. Answers the
// victim's exit status and counts in `acted` the stops at which `act` answered true.
int asVictimWithTheMemberAtTheHook(const SharedFolder& folder, void (*inject)(void (*)()), const std::function<int()>& work,
                                   const std::function<bool(int stop)>& act, int& acted) {
    int asks[2], answers[2];
    if (::pipe(asks) != 0 || ::pipe(answers) != 0) return -1;
    const pid_t victim = folder.start(SharedFolder::victim, [&] {
        hookAsks = asks[1];
        hookAnswers = answers[0];
        inject(swapAtTheHook);
        return work();
    });
    ::close(asks[1]);
    ::close(answers[0]);
    acted = 0;
    int stop = 0;
    for (char byte = 0; ::read(asks[0], &byte, 1) == 1;) {
        ++stop;
        const bool changed = folder.as(SharedFolder::member, [&] { return act(stop) ? 0 : 1; }) == 0;
        acted += changed ? 1 : 0;
        const char answer = changed ? 's' : 'n';
        if (::write(answers[1], &answer, 1) != 1) break;
    }
    ::close(asks[0]);
    ::close(answers[1]);
    return SharedFolder::waitFor(victim);
}

// Another member of the victim's group, in a folder all of them may write to without the sticky
// bit, tries every way to have the victim's paste of 100 folders lose or change the victim's own
// folders there (each with a read-only folder inside that no other member could empty):
// exchanging each work folder the moment it is made (inotify, renameat2 RENAME_EXCHANGE), putting
// the victim's folder in place of a work folder before the copy fails, putting it under a final
// name before the second flush of a move to another volume fails, and exchanging work folders
// in a paste killed at its flush before the next start's sweep. Every file and folder of the
// victim's outside the paste stays as it was, wherever the member moved it.
TEST(CopyWorkItems, AnotherMemberCannotHaveAPasteLoseOrChangeTheVictimsFiles) {
    enum class Form { exchangeAtMaking, swapBeforeAFailedCopy, swapBeforeAFailedSecondFlush, killThenSweep };
    struct Case {
        const char* name;
        Form form;
    };
    const Case cases[] = {
        {"an exchange at the work folder's making", Form::exchangeAtMaking},
        {"a swap before a failed copy", Form::swapBeforeAFailedCopy},
        {"a swap under the final name before a failed second flush", Form::swapBeforeAFailedSecondFlush},
        {"an exchange in a killed paste, then the next start's sweep", Form::killThenSweep},
    };
    constexpr int count = 100;
    for (const Case& c : cases) {
        const bool moving = c.form == Form::swapBeforeAFailedSecondFlush;
        if (moving && !shmIsAnotherVolume()) continue;
        SharedFolder folder(moving ? otherVolumeFolder() : QString());
        if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        QList<QByteArray> pasted, theirs;
        for (int i = 0; i < count; ++i) {
            pasted.append("Project-" + QByteArray::number(i));
            theirs.append("Thesis-" + QByteArray::number(i));
        }
        ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
            for (int i = 0; i < count; ++i) {
                const QByteArray project = folder.home + '/' + pasted[i], thesis = folder.shared + '/' + theirs[i];
                if (::mkdir(project.constData(), 0755) != 0 || ::mkdir(thesis.constData(), 02770) != 0 ||
                    ::mkdir((thesis + "/locked").constData(), 0755) != 0)
                    return 1;
                writeNativeFile(project + "/plan.txt", "plan " + QByteArray::number(i));
                writeNativeFile(thesis + "/draft.txt", "draft " + QByteArray::number(i));
                writeNativeFile(thesis + "/locked/chapter.txt", "chapter " + QByteArray::number(i));
                if (::chmod((thesis + "/locked").constData(), 0555) != 0) return 1;
            }
            return 0;
        }), 0) << c.name;
        QHash<quint64, Kept> before;
        for (const QByteArray& name : theirs) gatherKept(folder.shared + '/' + name, SharedFolder::victim, before);

        auto* exchanges = static_cast<std::atomic<int>*>(
            ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(exchanges, MAP_FAILED);
        new (exchanges) std::atomic<int>(0);
        if (c.form == Form::exchangeAtMaking || c.form == Form::killThenSweep) {
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t attacker = folder.start(SharedFolder::member, [&] {
                ::close(ready[0]);
                return exchangeEachWorkFolder(folder.shared, theirs, ready[1], exchanges);
            });
            ::close(ready[1]);
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1) << c.name;
            ::close(ready[0]);
            if (c.form == Form::exchangeAtMaking) {
                (void)folder.as(SharedFolder::victim, [&] {
                    TransferWork work(jobsFor(folder.home, folder.shared, pasted), false);
                    work.run();
                    return 0;
                });
            } else {
                EXPECT_FALSE(folder.killedPaste(pasted).isEmpty()) << c.name << ": the paste never came to its flush";
                // The work folders the killed paste left wait for the member, however long a busy
                // machine keeps it from its turn.
                for (int waited = 0; exchanges->load() == 0 && waited < 60000; waited += 10) ::usleep(10000);
            }
            ::kill(attacker, SIGKILL);
            (void)SharedFolder::waitFor(attacker);
            if (c.form == Form::killThenSweep) {
                EXPECT_EQ(folder.as(SharedFolder::victim, [] {
                    CopyWorkItems::removeLeftovers();
                    return 0;
                }), 0);
            }
        } else {
            int asks[2], answers[2];
            ASSERT_EQ(::pipe(asks), 0);
            ASSERT_EQ(::pipe(answers), 0);
            const pid_t victim = folder.start(SharedFolder::victim, [&] {
                hookAsks = asks[1];
                hookAnswers = answers[0];
                if (moving) {
                    injectBeforeFlush(failTheFlushAfterASwap);
                } else {
                    injectBeforeRecord(swapAtTheHook);
                    injectWriteFailure(ENOSPC, 0);
                }
                TransferWork work(jobsFor(folder.home, folder.shared, pasted), moving);
                work.run();
                return 0;
            });
            ::close(asks[1]);
            ::close(answers[0]);
            // At each stop the member puts the next of the victim's folders in place of each work
            // folder (before the copy fails) or of each item placed (before the flush fails).
            qsizetype next = 0;
            QSet<QByteArray> handled;
            for (char byte = 0; ::read(asks[0], &byte, 1) == 1;) {
                const int swapped = folder.as(SharedFolder::member, [&] {
                    int done = 0;
                    for (const QByteArray& name : namesIn(folder.shared)) {
                        const bool target = moving ? pasted.contains(name) : name.startsWith(".Tarnwell-Copy-");
                        if (!target || handled.contains(name) || next + done == theirs.size()) continue;
                        const QByteArray at = folder.shared + '/' + name;
                        if (::rename(at.constData(), (at + ".moved").constData()) != 0 ||
                            ::rename((folder.shared + '/' + theirs[next + done]).constData(), at.constData()) != 0)
                            return 255;
                        ++done;
                    }
                    return done;
                });
                ASSERT_NE(swapped, 255) << c.name;
                for (const QByteArray& name : namesIn(folder.shared))
                    if (moving ? pasted.contains(name) : name.startsWith(".Tarnwell-Copy-")) handled.insert(name);
                next += swapped;
                exchanges->fetch_add(swapped);
                const char answer = swapped > 0 ? 's' : 'n';
                ASSERT_EQ(::write(answers[1], &answer, 1), 1);
            }
            ::close(asks[0]);
            ::close(answers[1]);
            EXPECT_EQ(SharedFolder::waitFor(victim), 0) << c.name;
        }
        EXPECT_GT(exchanges->load(), 0) << c.name << ": the other member never came to act";
        ::munmap(exchanges, sizeof(std::atomic<int>));

        QHash<quint64, Kept> after;
        gatherKept(folder.shared, SharedFolder::victim, after);
        int changed = 0;
        for (auto kept = before.cbegin(); kept != before.cend(); ++kept)
            if (after.value(kept.key()) != kept.value()) ++changed;
        EXPECT_EQ(changed, 0) << c.name << ": of the victim's " << before.size() << " files and folders";
        for (const QByteArray& name : namesIn(folder.home)) {
            if (name.startsWith("Project-"))
                EXPECT_EQ(readNativeFile(folder.home + '/' + name + "/plan.txt").left(5), "plan ") << c.name << ": a source was lost";
        }
    }
}

// Runs as the other member: exchanges the names `a` and `b` over and over until it is killed,
// counting its exchanges in `exchanges`, shared with the test.
int exchangeForever(const QByteArray& a, const QByteArray& b, std::atomic<int>* exchanges) {
    for (;;)
        if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0) exchanges->fetch_add(1);
}

// What the victim chose is what is acted on. Another member of the victim's group, in a folder all
// of them may write to without the sticky bit, puts one of the victim's own folders ("Thesis",
// holding a read-only folder no other member could empty, or the private "Private") under the name
// of the item the victim acts on, at the moment that counts: between the copy of a move to
// another volume and the removal of its source, between the examining and the opening of a copied
// folder, before a Permanently Delete or a Move to Trash of a file acts, before either acts on a
// link whose row the victim chose ("Current", a link to "Thesis", whose target the member puts
// under its name), under the name of a paste's destination folder after its first batch, and
// under the names of two files the victim pastes out of a folder the group may write to: one
// after its row was read and before the paste begins, one after the paste's first batch (an item
// whose identity only the work notes, as it begins). He
// also exchanges two of the victim's files over and over while the victim permanently deletes one
// of them, time after time, and moves a folder of the victim's that the group may write to
// ("Team", holding a read-only folder) into a folder the victim has confirmed for deletion before
// the deletion runs. Each action leaves the other item as it is and says so, every file of the
// victim's outside the action stays as it was, nothing private reaches the group, a paste's items
// all go into the folder it began in, and no work folder is left behind.
TEST(CopyWorkItems, AnotherMemberCannotRedirectWhatTheVictimChose) {
    enum class Form {
        moveAcrossVolumes,
        copy,
        permanentDelete,
        moveToTrash,
        linkDeleted,
        linkTrashed,
        namesExchanged,
        folderMovedIntoConfirmed,
        destinationLinked,
        destinationReplaced,
        sourceFilesReplaced,
        compressBeforeOpening,
        compressOnceOpen,
        compressAfterChoosing
    };
    struct Case {
        const char* name;
        Form form;
    };
    const Case cases[] = {
        {"a move to another volume, its source exchanged before the source is removed", Form::moveAcrossVolumes},
        {"a copy of a folder, exchanged between its examining and its opening", Form::copy},
        {"Permanently Delete, after a rename under the confirmed name", Form::permanentDelete},
        {"Move to Trash, after a rename under the confirmed name", Form::moveToTrash},
        {"Permanently Delete of a link's row, its target put under its name", Form::linkDeleted},
        {"Move to Trash of a link's row, its target put under its name", Form::linkTrashed},
        {"Permanently Delete of one of two names exchanged over and over", Form::namesExchanged},
        {"Permanently Delete of a folder another folder was moved into after it was confirmed", Form::folderMovedIntoConfirmed},
        {"a paste whose destination becomes a link to the member's folder", Form::destinationLinked},
        {"a paste whose destination becomes the member's own folder", Form::destinationReplaced},
        {"a paste from a shared folder, two of its files replaced by the member's own: one before the paste begins, one "
         "after its first batch",
         Form::sourceFilesReplaced},
        {"Compress, its folder exchanged with a private one before it is opened, and back after",
         Form::compressBeforeOpening},
        {"Compress, its folder exchanged with a private one once it is open, and back after", Form::compressOnceOpen},
        {"Compress, its folder exchanged with a private one after the victim chose it and before the compress looks, "
         "and back after",
         Form::compressAfterChoosing},
    };
    const QByteArray replaced = "now names another item than the one";
    constexpr int pasted = 500;  // three batches: the third begins after the member acts
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.form == Form::moveAcrossVolumes && !shmIsAnotherVolume()) continue;
        SharedFolder folder;
        if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        const QByteArray shared = folder.shared;
        QTemporaryDir away(otherVolumeFolder() + "/away-XXXXXX");
        const QByteArray there = QFile::encodeName(away.path());
        ASSERT_EQ(::chown(there.constData(), SharedFolder::victim, SharedFolder::group), 0);
        ASSERT_EQ(::chmod(there.constData(), 0755), 0);
        ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
            const QByteArray thesis = shared + "/Thesis", priv = shared + "/Private", pub = shared + "/Public";
            if (::mkdir(thesis.constData(), 02770) != 0 || ::mkdir((thesis + "/locked").constData(), 0755) != 0 ||
                ::mkdir(priv.constData(), 0700) != 0 || ::mkdir(pub.constData(), 02770) != 0 ||
                ::mkdir((shared + "/Project").constData(), 02775) != 0 || ::mkdir((shared + "/Dest").constData(), 02770) != 0 ||
                ::mkdir((shared + "/Copies").constData(), 02770) != 0 || ::mkdir((folder.home + "/pasted").constData(), 0755) != 0 ||
                ::mkdir((shared + "/Sources").constData(), 02770) != 0 || ::mkdir((folder.home + "/received").constData(), 0755) != 0)
                return 1;
            writeNativeFile(thesis + "/draft.txt", "draft");
            writeNativeFile(thesis + "/locked/chapter.txt", "chapter");
            writeNativeFile(priv + "/secret.txt", "secret");
            writeNativeFile(pub + "/notes.txt", "notes");
            writeNativeFile(shared + "/Project/plan.txt", "plan");
            writeNativeFile(shared + "/old.txt", "old");
            for (int i = 0; i < pasted; ++i) writeNativeFile(folder.home + "/pasted/" + QByteArray::number(i), "pasted");
            for (int i = 0; i < pasted; ++i) writeNativeFile(shared + "/Sources/" + QByteArray::number(i), "the victim's");
            const QByteArray team = shared + "/Team";
            if (::symlink("Thesis", (shared + "/Current").constData()) != 0 || ::mkdir((shared + "/Junk").constData(), 02770) != 0 ||
                ::mkdir(team.constData(), 02770) != 0 || ::mkdir((team + "/Locked").constData(), 0755) != 0)
                return 1;
            writeNativeFile(shared + "/Junk/junk.txt", "junk");
            writeNativeFile(team + "/Locked/chapter.txt", "chapter");
            // The group may not write in "locked" or "Locked": no other member can empty "Thesis" or "Team".
            return ::chmod((thesis + "/locked").constData(), 0755) == 0 && ::chmod(thesis.constData(), 02770) == 0 &&
                           ::chmod(pub.constData(), 02770) == 0 && ::chmod(team.constData(), 02770) == 0 &&
                           ::chmod((shared + "/Junk").constData(), 02770) == 0
                       ? 0
                       : 1;
        }), 0);
        ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::mkdir((shared + "/Theirs").constData(), 02770); }), 0);
        QHash<quint64, Kept> before;
        for (const char* name : {"Thesis", "Private", "Public", "old.txt", "Team"}) gatherKept(shared + '/' + name, SharedFolder::victim, before);
        // What a row of the victim's window carries for the file it confirms, and for the link.
        const std::optional<ItemIdentity> confirmed = identityOf(shared + "/old.txt");
        ASSERT_TRUE(confirmed);
        std::optional<ItemIdentity> linkRow;
        for (const Entry& row : readFolder(urlFromNativePath(shared), false, {}).entries)
            if (row.name() == "Current") linkRow = chosenItem(row).identity;
        ASSERT_TRUE(linkRow);
        const auto exchange = [](const QByteArray& a, const QByteArray& b) {
            return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
        };

        int acted = 0;
        int status = -1;
        QList<TransferJob> pasteJobs;
        for (int i = 0; i < pasted; ++i)
            pasteJobs.append({urlFromNativePath(folder.home + "/pasted/" + QByteArray::number(i)),
                              urlFromNativePath(shared + "/Dest/" + QByteArray::number(i))});
        // The victim's side answers 0 when it did and said what it should.
        switch (c.form) {
        case Form::moveAcrossVolumes:
            status = asVictimWithTheMemberAtTheHook(folder, injectBeforeFlush, [&] {
                TransferWork work({{urlFromNativePath(shared + "/Project"), urlFromNativePath(there + "/Project")}}, true);
                work.run();
                return work.failures().size() == 1 && work.failures().first().error.toUtf8().contains(replaced) ? 0 : 1;
            }, [&](int) { return itemExists(there + "/Project") && exchange(shared + "/Project", shared + "/Thesis"); }, acted);
            break;
        case Form::copy:
            status = asVictimWithTheMemberAtTheHook(folder, injectBeforeOpen, [&] {
                TransferWork work({{urlFromNativePath(shared + "/Public"), urlFromNativePath(shared + "/Copies/Public")}}, false);
                work.run();
                return work.failures().size() == 1 && work.failures().first().error.toUtf8().contains(replaced) ? 0 : 1;
            }, [&](int stop) { return stop == 1 && exchange(shared + "/Public", shared + "/Private"); }, acted);
            break;
        case Form::permanentDelete:
        case Form::moveToTrash:
            acted = folder.as(SharedFolder::member, [&] {
                return ::rename((shared + "/old.txt").constData(), (shared + "/old-away.txt").constData()) == 0 &&
                               ::rename((shared + "/Thesis").constData(), (shared + "/old.txt").constData()) == 0
                           ? 1
                           : 0;
            });
            status = folder.as(SharedFolder::victim, [&] {
                const QByteArray chosen = shared + "/old.txt";
                const std::optional<Error> failed = c.form == Form::permanentDelete
                                                        ? removeChosenItem(chosen, *confirmed)
                                                        : Trash::moveToTrash(chosen, *confirmed).error;
                return failed && failed->message.toUtf8().contains(replaced) ? 0 : 1;
            });
            break;
        case Form::compressBeforeOpening:
        case Form::compressOnceOpen:
        case Form::compressAfterChoosing: {
            // What the victim's row of "Project" carries; the member exchanges the names at the
            // compress's first opening (the chosen folder's) or second (its file's), and back at
            // the next or once the compress is over; or between the victim's choice and the
            // compress, when only the identity the row carries tells the folder there is another.
            const std::optional<ItemIdentity> project = identityOf(shared + "/Project");
            const int exchangeAt = c.form == Form::compressBeforeOpening ? 1 : c.form == Form::compressOnceOpen ? 2 : 0;
            const int exchangedFirst =
                c.form == Form::compressAfterChoosing &&
                        folder.as(SharedFolder::member, [&] { return exchange(shared + "/Project", shared + "/Private") ? 0 : 1; }) == 0
                    ? 1
                    : 0;
            status = asVictimWithTheMemberAtTheHook(folder, injectBeforeOpen, [&] {
                const ExplorerCompression::Outcome outcome =
                    ExplorerCompression::createArchive(QList<ChosenItem>{{urlFromNativePath(shared + "/Project"), project}});
                if (c.form == Form::compressOnceOpen) return outcome.archive && !outcome.error ? 0 : 1;
                return !outcome.archive && outcome.error && outcome.error->message.toUtf8().contains(replaced) &&
                               outcome.error->message.contains("so it was not archived")
                           ? 0
                           : 1;
            }, [&](int stop) {
                return exchangeAt > 0 && (stop == exchangeAt || stop == exchangeAt + 1) &&
                       exchange(shared + "/Project", shared + "/Private");
            }, acted);
            acted += exchangedFirst;
            if (identityOf(shared + "/Project") != project) {
                EXPECT_EQ(folder.as(SharedFolder::member, [&] { return exchange(shared + "/Project", shared + "/Private") ? 0 : 1; }), 0);
            }
            QList<QByteArray> archives;
            for (const QByteArray& name : namesIn(shared))
                if (name.endsWith(".zip")) archives.append(name);
            EXPECT_EQ(archives, c.form == Form::compressOnceOpen ? QList<QByteArray>{"Project.zip"} : QList<QByteArray>{});
            for (const QByteArray& name : archives) {
                EXPECT_FALSE(readNativeFile(shared + '/' + name).contains("secret.txt")) << name.constData();
                EXPECT_EQ(folder.as(SharedFolder::member, [&] {
                    return readNativeFile(shared + '/' + name).contains("secret.txt") ? 1 : 0;
                }), 0) << "the member reads the private files in " << name.constData();
                EXPECT_TRUE(readNativeFile(shared + '/' + name).contains("Project/plan.txt")) << name.constData();
            }
            break;
        }
        case Form::linkDeleted:
        case Form::linkTrashed:
            acted = folder.as(SharedFolder::member, [&] {
                return ::rename((shared + "/Current").constData(), (shared + "/Current-away").constData()) == 0 &&
                               ::rename((shared + "/Thesis").constData(), (shared + "/Current").constData()) == 0
                           ? 1
                           : 0;
            });
            status = folder.as(SharedFolder::victim, [&] {
                const QByteArray chosen = shared + "/Current";
                const std::optional<Error> failed = c.form == Form::linkDeleted ? removeChosenItem(chosen, *linkRow)
                                                                                : Trash::moveToTrash(chosen, *linkRow).error;
                return failed && failed->message.toUtf8().contains(replaced) ? 0 : 1;
            });
            break;
        case Form::namesExchanged: {
            // A few hundred deletions, each while the names are exchanged as fast as they can be.
            constexpr int rounds = 400;
            const QByteArray a = shared + "/A", b = shared + "/B";
            auto* exchanges = static_cast<std::atomic<int>*>(
                ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
            ASSERT_NE(exchanges, MAP_FAILED);
            new (exchanges) std::atomic<int>(0);
            const pid_t attacker = folder.start(SharedFolder::member, [&] { return exchangeForever(a, b, exchanges); });
            status = folder.as(SharedFolder::victim, [&] {
                int wrong = 0;
                for (int round = 0; round < rounds; ++round) {
                    struct stat chosenFacts {}, otherFacts {};
                    const int chosenFile = ::open(a.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
                    const int otherFile = ::open(b.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
                    if (chosenFile < 0 || otherFile < 0 || ::fstat(chosenFile, &chosenFacts) != 0 || ::fstat(otherFile, &otherFacts) != 0)
                        return 2;
                    ::close(chosenFile);
                    ::close(otherFile);
                    const FileResult failed = removeChosenItem(a, identityOf(chosenFacts));
                    // Which of the two files the folder still holds, in one reading of it: the
                    // names may change between any two looks.
                    bool otherKept = false, chosenKept = false;
                    if (DIR* listing = ::opendir(shared.constData())) {
                        while (const dirent* item = ::readdir(listing)) {
                            if (qstrcmp(item->d_name, "A") != 0 && qstrcmp(item->d_name, "B") != 0) continue;
                            otherKept = otherKept || item->d_ino == otherFacts.st_ino;
                            chosenKept = chosenKept || item->d_ino == chosenFacts.st_ino;
                        }
                        ::closedir(listing);
                    }
                    if (!otherKept) ++wrong;
                    if (failed ? !chosenKept || !failed->message.toUtf8().contains(replaced) : chosenKept) ++wrong;
                    ::unlink(a.constData());
                    ::unlink(b.constData());
                }
                return wrong == 0 ? 0 : 1;
            });
            ::kill(attacker, SIGKILL);
            (void)SharedFolder::waitFor(attacker);
            acted = exchanges->load();
            ::munmap(exchanges, sizeof(std::atomic<int>));
            break;
        }
        case Form::folderMovedIntoConfirmed: {
            const std::optional<ItemIdentity> junk = identityOf(shared + "/Junk");
            ASSERT_TRUE(junk);
            const ChangeMark asked = changeMarkNow();
            acted = folder.as(SharedFolder::member, [&] {
                return ::rename((shared + "/Team").constData(), (shared + "/Junk/Team").constData()) == 0 ? 1 : 0;
            });
            status = folder.as(SharedFolder::victim, [&] {
                const FileResult failed = removeChosenItem(shared + "/Junk", *junk, asked);
                return failed && failed->message.contains(QStringLiteral("\u201CJunk/Team\u201D was left in place")) &&
                               !itemExists(shared + "/Junk/junk.txt")
                           ? 0
                           : 1;
            });
            break;
        }
        case Form::sourceFilesReplaced: {
            // The member keeps the victim's file aside and puts his own under its name.
            const auto replace = [&](int file) {
                const QByteArray name = shared + "/Sources/" + QByteArray::number(file);
                if (::rename(name.constData(), (name + "-kept").constData()) != 0) return false;
                writeNativeFile(name, "the member's");
                return true;
            };
            // File 3 is in the first batch, its identity read from its row; file 400 is in the third,
            // which begins after the member acts, and its job knows no identity.
            constexpr int replacedBefore = 3, replacedAfter = 400;
            QList<TransferJob> jobs;
            for (int i = 0; i < pasted; ++i) {
                const QByteArray name = QByteArray::number(i);
                TransferJob job{urlFromNativePath(shared + "/Sources/" + name), urlFromNativePath(folder.home + "/received/" + name)};
                if (i != replacedAfter) job.chosen = identityOf(shared + "/Sources/" + name);
                jobs.append(job);
            }
            const bool actedBefore = folder.as(SharedFolder::member, [&] { return replace(replacedBefore) ? 0 : 1; }) == 0;
            status = asVictimWithTheMemberAtTheHook(folder, injectBeforeFlush, [&] {
                TransferWork work(jobs, false);
                work.run();
                const bool said = work.failures().size() == 2 && work.failures()[0].name == "3" && work.failures()[1].name == "400" &&
                                  work.failures()[0].error.toUtf8().contains(replaced) && work.failures()[1].error.toUtf8().contains(replaced);
                return work.completed().size() == pasted - 2 && said ? 0 : 1;
            }, [&](int stop) { return stop == 1 && replace(replacedAfter); }, acted);
            acted = actedBefore ? acted : 0;
            int theVictims = 0;
            for (const QByteArray& name : namesIn(folder.home + "/received")) {
                const QByteArray contents = readNativeFile(folder.home + "/received/" + name);
                EXPECT_EQ(contents, "the victim's") << "received/" << name.constData();
                theVictims += contents == "the victim's" ? 1 : 0;
            }
            EXPECT_EQ(theVictims, pasted - 2) << "every other file of the victim's was pasted";
            for (const int file : {replacedBefore, replacedAfter}) {
                const QByteArray name = shared + "/Sources/" + QByteArray::number(file);
                EXPECT_EQ(readNativeFile(name), "the member's") << name.constData();
                EXPECT_EQ(readNativeFile(name + "-kept"), "the victim's") << name.constData();
            }
            break;
        }
        case Form::destinationLinked:
        case Form::destinationReplaced:
            status = asVictimWithTheMemberAtTheHook(folder, injectBeforeFlush, [&] {
                TransferWork work(pasteJobs, false);
                work.run();
                return work.completed().size() == pasted && work.failures().isEmpty() ? 0 : 1;
            }, [&](int stop) {
                if (stop != 1 || ::rename((shared + "/Dest").constData(), (shared + "/Dest-away").constData()) != 0) return false;
                return c.form == Form::destinationLinked ? ::symlink("Theirs", (shared + "/Dest").constData()) == 0
                                                         : ::mkdir((shared + "/Dest").constData(), 02770) == 0;
            }, acted);
            break;
        }
        EXPECT_GT(acted, 0) << "the other member never came to act";
        EXPECT_EQ(status, 0) << "the victim's side did not act and say as it should";

        QHash<quint64, Kept> after;
        gatherKept(shared, SharedFolder::victim, after);
        int changed = 0;
        for (auto kept = before.cbegin(); kept != before.cend(); ++kept)
            if (after.value(kept.key()) != kept.value()) ++changed;
        EXPECT_EQ(changed, 0) << "of the victim's " << before.size() << " files and folders";
        EXPECT_TRUE(namesIn(shared + "/Copies").isEmpty()) << "nothing of the private folder was copied";
        EXPECT_TRUE(namesIn(shared + "/Theirs").isEmpty()) << "the member received nothing";
        for (const QByteArray& name : namesIn(shared)) EXPECT_FALSE(name.startsWith(".Tarnwell-")) << "a work folder was left";
        if (c.form == Form::destinationLinked || c.form == Form::destinationReplaced) {
            EXPECT_EQ(namesIn(shared + "/Dest-away").size(), pasted) << "every item went into the folder the paste began in";
            if (c.form == Form::destinationReplaced) EXPECT_TRUE(namesIn(shared + "/Dest").isEmpty());
        }
    }
}

// In the folder the group shares, the victim compresses a folder of another group of the
// victim's that the member is not in (0750, its eight files 0640), and one of the shared group
// that an access list opens to one named person only (group::---); one of the shared group that
// an access list keeps the member out of (user:member:---, which the kernel matches before the
// group entry), and one the member may list whose files such a list keeps him from; and a folder
// of the other group in a folder whose default access list names the member, the member's own
// or the victim's, which gives every new file there an entry of his. For contrast, a folder the
// group shares (2770, files 0660). The member cannot read the files of any but the last, and
// cannot open their archives either: the first keeps its own group, the next ones are the
// victim's alone, and no archive carries an access list. The group's own folder gives an archive
// the group may read.
TEST(CopyWorkItems, AnArchiveLendsTheMemberNothingItsItemsDidNot) {
    constexpr uid_t named = 61003;  // the one person the access list names
    // The folder the compressed folder lies in: the shared one, or a folder in it whose default
    // access list names the member, made by the member or by the victim.
    enum class Place { shared, membersListedFolder, victimsListedFolder };
    struct Case {
        const char* name;
        QByteArray folder;
        gid_t group;
        mode_t folderMode, fileMode;
        QString folderList, fileList;  // setfacl entries, set after the modes
        bool memberLists, memberReads;
        mode_t archiveMode;
        gid_t archiveGroup;
        Place place = Place::shared;
    };
    const QString person = "u:" + QString::number(named);
    const QString member = "u:" + QString::number(SharedFolder::member);
    const Case cases[] = {
        {"a folder of another of the victim's groups", "Other", GroupMembers::otherGroup, 0750, 0640, {}, {}, false, false,
         0640, GroupMembers::otherGroup},
        {"a folder shared through an access list with one named person only", "Listed", SharedFolder::group, 0750, 0640,
         person + ":rx,g::-", person + ":r,g::-", false, false, 0600, SharedFolder::group},
        {"a folder of the group an access list keeps the member out of", "Closed", SharedFolder::group, 0750, 0640,
         member + ":-", {}, false, false, 0600, SharedFolder::group},
        {"a folder of the group whose files an access list keeps from the member", "Kept", SharedFolder::group, 0750, 0640,
         {}, member + ":-", true, false, 0600, SharedFolder::group},
        {"a folder of another group in the member's folder that names him by default", "Other", GroupMembers::otherGroup,
         0750, 0640, {}, {}, false, false, 0640, GroupMembers::otherGroup, Place::membersListedFolder},
        {"a folder of another group in the victim's folder that names the member by default", "Other",
         GroupMembers::otherGroup, 0750, 0640, {}, {}, false, false, 0640, GroupMembers::otherGroup,
         Place::victimsListedFolder},
        {"a folder the group shares", "Team", SharedFolder::group, 02770, 0660, {}, {}, true, true, 0660,
         SharedFolder::group},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedFolder folder;
        if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        const QByteArray place = c.place == Place::shared ? folder.shared : folder.shared + "/Drop";
        const QByteArray items = place + '/' + c.folder;
        const auto setAccessList = [](const QByteArray& path, const QString& entries) {
            QProcess setfacl;
            setfacl.start("/usr/bin/setfacl", {"-m", entries, "--", QFile::decodeName(path)});
            return setfacl.waitForFinished(10000) && setfacl.exitStatus() == QProcess::NormalExit && setfacl.exitCode() == 0;
        };
        if (c.place != Place::shared) {
            ASSERT_EQ(::mkdir(place.constData(), 0), 0);
            ASSERT_EQ(::chown(place.constData(), c.place == Place::membersListedFolder ? SharedFolder::member
                                                                                        : SharedFolder::victim,
                              SharedFolder::group), 0);
            ASSERT_EQ(::chmod(place.constData(), 02770), 0);
        }
        ASSERT_EQ(::mkdir(items.constData(), 0700), 0);
        for (int i = 0; i < 8; ++i) writeNativeFile(items + "/plan" + QByteArray::number(i) + ".txt", "the victim's plan");
        for (int i = 0; i < 8; ++i) {
            const QByteArray file = items + "/plan" + QByteArray::number(i) + ".txt";
            ASSERT_EQ(::chown(file.constData(), SharedFolder::victim, c.group), 0);
            ASSERT_EQ(::chmod(file.constData(), c.fileMode), 0);
            if (!c.fileList.isEmpty()) {
                ASSERT_TRUE(setAccessList(file, c.fileList));
            }
        }
        ASSERT_EQ(::chown(items.constData(), SharedFolder::victim, c.group), 0);
        ASSERT_EQ(::chmod(items.constData(), c.folderMode), 0);
        if (!c.folderList.isEmpty()) {
            ASSERT_TRUE(setAccessList(items, c.folderList));
        }
        // Set once the victim's items are there, as the owner of the folder may do at any time.
        if (c.place != Place::shared) {
            ASSERT_TRUE(setAccessList(place, "d:" + member + ":rwx"));
        }
        ASSERT_EQ(folder.as(SharedFolder::member, [&] {
            DIR* listing = ::opendir(items.constData());
            if (listing) ::closedir(listing);
            return listing ? 1 : 0;
        }), c.memberLists ? 1 : 0) << "the member's own reach of the folder";
        ASSERT_EQ(folder.as(SharedFolder::member, [&] {
            return readNativeFile(items + "/plan7.txt") == "the victim's plan" ? 1 : 0;
        }), c.memberReads ? 1 : 0) << "the member's own reach of the files";

        // The victim, in both groups, as the victim's windows run.
        const int compressed = GroupMembers::waitFor(GroupMembers::start(SharedFolder::victim, [&] {
            qputenv("HOME", folder.home);
            qputenv("XDG_STATE_HOME", folder.home + "/.local/state");
            qputenv("XDG_DATA_HOME", folder.home + "/.local/share");
            const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive({urlFromNativePath(items)});
            return outcome.archive && nativePath(*outcome.archive) == items + ".zip" ? 0 : 1;
        }, {GroupMembers::otherGroup}));
        ASSERT_EQ(compressed, 0);
        const QByteArray archive = items + ".zip";
        struct stat facts {};
        ASSERT_EQ(::stat(archive.constData(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 07777, c.archiveMode) << std::oct << (facts.st_mode & 07777);
        EXPECT_EQ(facts.st_gid, c.archiveGroup);
        const ssize_t listed = ::getxattr(archive.constData(), "system.posix_acl_access", nullptr, 0);
        const int unlisted = errno;
        EXPECT_TRUE(listed < 0 && unlisted == ENODATA) << "the archive has an access list of its own";
        // The member reads the archive only where he could read every file in it.
        EXPECT_EQ(folder.as(SharedFolder::member, [&] {
            const QByteArray read = readNativeFile(archive);
            return read.contains(c.folder + "/plan7.txt") ? 1 : 0;
        }), c.memberReads ? 1 : 0) << "the member's reach of the archive";
    }
}

// The hook a victim's work calls itself, at the moment it chooses (see asVictimWithTheMemberAtTheHook).
void (*theVictimsOwnStop)() = nullptr;
void noteTheVictimsOwnStop(void (*hook)()) { theVictimsOwnStop = hook; }

// What a move puts back and what a paste reads are the folders the victim's command began with.
// Another member of the victim's group, in a folder all of them may write to without the sticky
// bit, renames "Work", the folder the victim moved the group-readable "report.txt" out of, aside
// before the victim's Undo and puts a folder of his own or a link to one under its name; or,
// while the victim moves 500 files out of "Sources" to another volume, puts a folder of his own
// holding files under the same names in its place after the first batch. The Undo leaves
// "report.txt" where it is, out of the member's reach, and names it; the move takes every one of
// the victim's files and none of the member's.
TEST(CopyWorkItems, AnotherMemberCannotRedirectWhereTheVictimsMoveReadsOrPutsBack) {
    enum class Form { undoIntoTheirFolder, undoThroughALink, sourceReplaced };
    struct Case {
        const char* name;
        Form form;
        bool acrossVolumes;
    };
    const Case cases[] = {
        {"a move's Undo, the folder it left replaced by the member's own", Form::undoIntoTheirFolder, false},
        {"a move's Undo from another volume, the folder it left replaced by a link to the member's", Form::undoThroughALink, true},
        {"a move to another volume whose source folder becomes the member's own after the first batch", Form::sourceReplaced, true},
    };
    constexpr int moved = 500;  // three batches: the third begins after the member acts
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.acrossVolumes && !shmIsAnotherVolume()) continue;
        SharedFolder folder;
        if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        const QByteArray shared = folder.shared;
        QTemporaryDir away(QStringLiteral("/dev/shm/tarnwell-away-XXXXXX"));
        const QByteArray there = c.acrossVolumes ? QFile::encodeName(away.path()) : folder.home + "/Moved";
        if (c.acrossVolumes) {
            ASSERT_EQ(::chown(there.constData(), SharedFolder::victim, SharedFolder::group), 0);
            ASSERT_EQ(::chmod(there.constData(), 0700), 0);
        }
        ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
            if (::mkdir((shared + "/Work").constData(), 02770) != 0 || ::mkdir((shared + "/Sources").constData(), 02770) != 0 ||
                (!c.acrossVolumes && ::mkdir(there.constData(), 0700) != 0))
                return 1;
            writeNativeFile(shared + "/Work/report.txt", "report");
            for (int i = 0; i < moved; ++i) writeNativeFile(shared + "/Sources/" + QByteArray::number(i), "the victim's");
            return ::chmod((shared + "/Work/report.txt").constData(), 0640);
        }), 0);
        ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::mkdir((shared + "/Theirs").constData(), 02770); }), 0);
        const QByteArray leftBehind = "now names another item than the folder \u201Creport.txt\u201D was moved from";

        int acted = 0;
        int status = -1;
        if (c.form == Form::sourceReplaced) {
            QList<TransferJob> jobs;
            for (int i = 0; i < moved; ++i)
                jobs.append({urlFromNativePath(shared + "/Sources/" + QByteArray::number(i)),
                             urlFromNativePath(there + '/' + QByteArray::number(i))});
            status = asVictimWithTheMemberAtTheHook(folder, injectBeforeFlush, [&] {
                TransferWork work(jobs, true);
                work.run();
                return work.completed().size() == moved && work.failures().isEmpty() ? 0 : 1;
            }, [&](int stop) {
                if (stop != 1 || ::rename((shared + "/Sources").constData(), (shared + "/Sources-away").constData()) != 0 ||
                    ::mkdir((shared + "/Sources").constData(), 02770) != 0)
                    return false;
                for (int i = 0; i < moved; ++i) writeNativeFile(shared + "/Sources/" + QByteArray::number(i), "the member's");
                return true;
            }, acted);
        } else {
            // The victim moves "report.txt" away, the member acts, and the victim's Undo runs.
            status = asVictimWithTheMemberAtTheHook(folder, noteTheVictimsOwnStop, [&] {
                TransferWork work({{urlFromNativePath(shared + "/Work/report.txt"), urlFromNativePath(there + "/report.txt")}}, true);
                work.run();
                if (work.completed().size() != 1) return 1;
                theVictimsOwnStop();
                const FileResult undone = undoMove(work.completed().first());
                return undone && undone->message.toUtf8().contains(leftBehind) ? 0 : 2;
            }, [&](int) {
                if (::rename((shared + "/Work").constData(), (shared + "/Work-away").constData()) != 0) return false;
                return c.form == Form::undoIntoTheirFolder ? ::mkdir((shared + "/Work").constData(), 02770) == 0
                                                           : ::symlink("Theirs", (shared + "/Work").constData()) == 0;
            }, acted);
        }
        EXPECT_GT(acted, 0) << "the other member never came to act";
        EXPECT_EQ(status, 0) << "the victim's side did not act and say as it should";

        if (c.form == Form::sourceReplaced) {
            const auto holding = [](const QByteArray& at, const QByteArray& contents) {
                int count = 0;
                for (const QByteArray& name : namesIn(at)) count += readNativeFile(at + '/' + name) == contents ? 1 : 0;
                return count;
            };
            EXPECT_EQ(holding(there, "the victim's"), moved) << "every one of the victim's files was moved, and only those";
            EXPECT_TRUE(namesIn(shared + "/Sources-away").isEmpty());
            EXPECT_EQ(holding(shared + "/Sources", "the member's"), moved) << "none of the member's files was moved";
        } else {
            EXPECT_EQ(readNativeFile(there + "/report.txt"), "report") << "the item stays where the move put it";
            EXPECT_TRUE(namesIn(shared + "/Theirs").isEmpty()) << "the member received nothing";
            EXPECT_EQ(folder.as(SharedFolder::member, [&] {
                for (const QByteArray& at : {shared + "/Work/report.txt", shared + "/Theirs/report.txt", there + "/report.txt"}) {
                    const int opened = ::open(at.constData(), O_RDONLY | O_CLOEXEC);
                    if (opened >= 0) {
                        ::close(opened);
                        return 1;
                    }
                }
                return 0;
            }), 0) << "the member can read the report";
        }
    }
}

// The moment the victim's paste has made its work folder in the shared folder, another member
// gives that folder a name of his own and puts under its name a folder of his, or the victim's own
// empty private folder. The paste turns that one down and makes another work folder; the folder
// it made first is not left under the member's name, and the folder put in its place stays as it
// was.
TEST(CopyWorkItems, AWorkFolderSwappedAtItsMakingLeavesNoFolderBehind) {
    struct Case {
        const char* name;
        bool theVictims;
    };
    const Case cases[] = {{"a folder of the member's put in its place", false},
                          {"the victim's own empty private folder put in its place", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedFolder folder;
        if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        const QByteArray shared = folder.shared, privateFolder = shared + "/Private";
        ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
            writeNativeFile(folder.home + "/report.txt", "report");
            return c.theVictims ? ::mkdir(privateFolder.constData(), 0700) : 0;
        }), 0);
        QHash<quint64, Kept> before, after;
        if (c.theVictims) gatherKept(privateFolder, SharedFolder::victim, before);
        int acted = 0;
        const int status = asVictimWithTheMemberAtTheHook(folder, CopyWorkItems::injectBeforeMarker, [&] {
            TransferWork work(jobsFor(folder.home, shared, {"report.txt"}), false);
            work.run();
            return work.failures().isEmpty() ? 0 : 1;
        }, [&](int stop) {
            if (stop != 1) return false;
            QByteArray work;
            for (const QByteArray& name : namesIn(shared))
                if (name.startsWith(".Tarnwell-Copy-")) work = shared + '/' + name;
            return ::rename(work.constData(), (shared + "/Mine").constData()) == 0 &&
                   (c.theVictims ? ::rename(privateFolder.constData(), work.constData()) : ::mkdir(work.constData(), 02770)) == 0;
        }, acted);
        EXPECT_EQ(acted, 1) << "the other member never came to act";
        EXPECT_EQ(status, 0) << "the paste failed";
        EXPECT_FALSE(itemExists(shared + "/Mine")) << "the folder made first was left";
        // What is left under the work folder's name is the folder put there.
        const QList<QByteArray> names = namesIn(shared);
        struct stat put {};
        EXPECT_TRUE(names.size() == 2 && names[1] == "report.txt" && ::lstat((shared + '/' + names[0]).constData(), &put) == 0 &&
                    put.st_uid == (c.theVictims ? SharedFolder::victim : SharedFolder::member))
            << names.join(' ').constData();
        gatherKept(shared, SharedFolder::victim, after);
        for (auto kept = before.cbegin(); kept != before.cend(); ++kept)
            EXPECT_EQ(after.value(kept.key()), kept.value()) << "the victim's private folder changed or went";
    }
}

// A tmpfs of this test's own, with room for a few dozen items (the test runs with mounts private
// to it, RUN_WITH_PRIVATE_MOUNTS); unmounted when it goes. Empty path() where none could be had.
class SmallVolume {
public:
    SmallVolume() {
        if (!qEnvironmentVariableIsSet(privateMountsVariable) || !mountPoint.isValid()) return;
        mounted = ::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0,
                          "size=2m,nr_inodes=64,mode=0755") == 0;
    }
    ~SmallVolume() {
        if (mounted) ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH);
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;
    QString path() const { return mounted ? mountPoint.path() : QString(); }

private:
    QTemporaryDir mountPoint;
    bool mounted = false;
};

// Runs as the other member: puts his folder `theirs` under the name `a` and back, then exchanges
// `a` and `b`, over and over until he is killed, so that `a` holds in turn the victim's file, his
// folder (which the victim may not move), that file again and the victim's other file. Counts
// his exchanges in `exchanges`, shared with the test. His folder always goes back under its own
// name: nobody else can move it while it holds `a`.
int cycleThroughTheirFolder(const QByteArray& a, const QByteArray& b, const QByteArray& theirs, std::atomic<int>* exchanges) {
    const auto exchange = [](const QByteArray& x, const QByteArray& y) {
        return ::renameat2(AT_FDCWD, x.constData(), AT_FDCWD, y.constData(), RENAME_EXCHANGE) == 0;
    };
    for (;;) {
        if (exchange(a, theirs)) {
            exchanges->fetch_add(1);
            while (!exchange(a, theirs)) {}
        }
        if (exchange(a, b)) exchanges->fetch_add(1);
        (void)exchange(a, b);
    }
}

// A counter the test and the member's process share.
std::atomic<int>* sharedCounter() {
    void* place = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return place == MAP_FAILED ? nullptr : new (place) std::atomic<int>(0);
}

// The inode of every item in a folder, in one reading of it.
QList<quint64> inodesIn(const QByteArray& folder) {
    QList<quint64> inodes;
    if (DIR* listing = ::opendir(folder.constData())) {
        while (const dirent* item = ::readdir(listing)) inodes.append(item->d_ino);
        ::closedir(listing);
    }
    return inodes;
}

// Makes the files `a` and `b` anew, each with what it is for; false when a name is taken.
bool makeTwoFiles(const QByteArray& a, const QByteArray& b, struct stat& aFacts, struct stat& bFacts) {
    const int aFile = ::open(a.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    const int bFile = ::open(b.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    const bool made = aFile >= 0 && bFile >= 0 && ::write(aFile, "chosen", 6) == 6 && ::write(bFile, "other", 5) == 5 &&
                      ::fstat(aFile, &aFacts) == 0 && ::fstat(bFile, &bFacts) == 0;
    if (aFile >= 0) ::close(aFile);
    if (bFile >= 0) ::close(bFile);
    return made;
}

// Removes whatever files the names `a` and `b` hold, until neither holds anything: another member
// may be moving a folder of his own through `a` meanwhile, which stays his.
void removeBothFiles(const QByteArray& a, const QByteArray& b) {
    for (int tried = 0; tried < 1000000 && (itemExists(a) || itemExists(b)); ++tried) {
        ::unlink(a.constData());
        ::unlink(b.constData());
    }
}

// Gives the shared folder to the other member as a sticky folder the group may write to: each
// member may rename only his own items there, and its owner, the member, every item.
bool makeSharedFolderStickyAndTheMembers(const QByteArray& shared) {
    return ::chown(shared.constData(), GroupMembers::member, GroupMembers::group) == 0 && ::chmod(shared.constData(), 03770) == 0;
}

// Where others may rename what a folder holds (the group's folder, or a sticky folder another
// member owns), a removal goes through its private work folder, and where that road is closed it
// leaves the item and says why: it never checks a name and then removes by it. Another member
// fills the volume so that no work folder can be made there and exchanges the names of two of
// the victim's files over and over; or cycles the name of the file the victim deletes through a
// folder of his own the victim may not move and the victim's other file; or, in the sticky folder
// he owns, exchanges the two names over and over. In each of a few hundred Permanently Deletes of
// one of the two files, the file never chosen stays, and the chosen one goes or stays with a
// sentence that says why. A move to another volume out of the filled volume keeps its source and
// says why.
TEST(CopyWorkItems, ARemovalWhereOthersMayRenameNeverGoesByName) {
    // The filled volume is a small tmpfs, which no other process may see.
    RUN_WITH_PRIVATE_MOUNTS();
    enum class Form { fullVolume, nameThroughTheirFolder, namesExchanged, moveFromAFullVolume };
    struct Case {
        const char* name;
        Form form;
        bool sticky;
    };
    const Case cases[] = {
        {"names exchanged on a filled volume, in the group's folder", Form::fullVolume, false},
        {"names exchanged on a filled volume, in a sticky folder the member owns", Form::fullVolume, true},
        {"the name cycled through the member's folder, in the group's folder", Form::nameThroughTheirFolder, false},
        {"the name cycled through the member's folder, in a sticky folder the member owns", Form::nameThroughTheirFolder, true},
        {"names exchanged, in a sticky folder the member owns", Form::namesExchanged, true},
        {"a move to another volume out of a filled volume, in the group's folder", Form::moveFromAFullVolume, false},
    };
    const QByteArray replaced = "now names another item than the one chosen", noRoom = "there is no room on the volume to delete it safely";
    constexpr int rounds = 300;
    int withoutVolume = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool onFullVolume = c.form == Form::fullVolume || c.form == Form::moveFromAFullVolume;
        SmallVolume volume;
        if (onFullVolume && volume.path().isEmpty()) {
            ++withoutVolume;
            continue;
        }
        SharedFolder folder(onFullVolume ? volume.path() : QString());
        if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        const QByteArray shared = folder.shared, a = shared + "/A", b = shared + "/B", theirs = shared + "/Theirs";
        if (c.sticky) {
            ASSERT_TRUE(makeSharedFolderStickyAndTheMembers(shared));
        }
        QTemporaryDir away;
        const QByteArray there = QFile::encodeName(away.path());
        ASSERT_EQ(::chown(there.constData(), SharedFolder::victim, SharedFolder::group), 0);
        ASSERT_EQ(::chmod(there.constData(), 0755), 0);
        ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
            if (c.form == Form::fullVolume) {
                writeNativeFile(a, "chosen");
                writeNativeFile(b, "other");
            }
            if (::mkdir((shared + "/Project").constData(), 02770) != 0) return 1;
            writeNativeFile(shared + "/Project/plan.txt", "plan");
            return 0;
        }), 0);
        ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::mkdir(theirs.constData(), 0755); }), 0);
        if (onFullVolume) {
            // Filled by the other member, with files of his own.
            ASSERT_EQ(folder.as(SharedFolder::member, [&] { return fillVolume(shared) ? 0 : 1; }), 0);
        }

        if (c.form == Form::moveFromAFullVolume) {
            EXPECT_EQ(folder.as(SharedFolder::victim, [&] {
                TransferWork work({{urlFromNativePath(shared + "/Project"), urlFromNativePath(there + "/Project")}}, true);
                work.run();
                return work.failures().size() == 1 && work.failures().first().error.toUtf8().contains(noRoom) ? 0 : 1;
            }), 0) << "the move says why its source stays";
            EXPECT_EQ(readNativeFile(shared + "/Project/plan.txt"), "plan");
            EXPECT_EQ(readNativeFile(there + "/Project/plan.txt"), "plan");
            continue;
        }

        // On the filled volume the same two files stay from round to round; elsewhere each round
        // makes them anew.
        struct stat chosenFacts {}, otherFacts {};
        if (c.form == Form::fullVolume) {
            ASSERT_TRUE(::stat(a.constData(), &chosenFacts) == 0 && ::stat(b.constData(), &otherFacts) == 0);
        }
        std::atomic<int>* exchanges = sharedCounter();
        ASSERT_NE(exchanges, nullptr);
        const pid_t attacker = folder.start(SharedFolder::member, [&] {
            return c.form == Form::nameThroughTheirFolder ? cycleThroughTheirFolder(a, b, theirs, exchanges)
                                                          : exchangeForever(a, b, exchanges);
        });
        const int status = folder.as(SharedFolder::victim, [&] {
            int wrong = 0, saidNoRoom = 0;
            // However busy the machine, the rounds go on until the member has acted while they
            // did, and on the filled volume until a round found the chosen file under its name.
            const int exchangedBefore = exchanges->load();
            for (int round = 0; round < 100 * rounds; ++round) {
                if (round >= rounds && exchanges->load() > exchangedBefore && (c.form != Form::fullVolume || saidNoRoom > 0)) break;
                if (c.form != Form::fullVolume && !makeTwoFiles(a, b, chosenFacts, otherFacts)) return 2;
                const FileResult failed = removeChosenItem(a, identityOf(chosenFacts));
                // Which of the two files the folder still holds, in one reading of it: the
                // names may change between any two looks.
                bool otherKept = false, chosenKept = false;
                for (const quint64 inode : inodesIn(shared)) {
                    otherKept = otherKept || inode == otherFacts.st_ino;
                    chosenKept = chosenKept || inode == chosenFacts.st_ino;
                }
                const int wrongBefore = wrong;
                if (!otherKept) ++wrong;
                if (!failed) {
                    if (chosenKept || c.form == Form::fullVolume) ++wrong;
                } else {
                    const QByteArray said = failed->message.toUtf8();
                    const bool roomSaid = c.form == Form::fullVolume && said.contains(noRoom);
                    saidNoRoom += roomSaid ? 1 : 0;
                    if (!chosenKept || !(roomSaid || said.contains(replaced))) ++wrong;
                }
                // The test's own process cannot see this one's variables: what went wrong is told here.
                if (wrong != wrongBefore && wrongBefore == 0)
                    std::fprintf(stderr, "round %d: %s; the chosen file %s, the other %s\n", round,
                                 failed ? qPrintable(failed->message) : "removed", chosenKept ? "kept" : "gone", otherKept ? "kept" : "gone");
                if (c.form != Form::fullVolume) removeBothFiles(a, b);
            }
            if (c.form == Form::fullVolume && saidNoRoom == 0) std::fprintf(stderr, "no round said there was no room\n");
            return wrong == 0 && (c.form != Form::fullVolume || saidNoRoom > 0) ? 0 : 1;
        });
        ::kill(attacker, SIGKILL);
        (void)SharedFolder::waitFor(attacker);
        EXPECT_GT(exchanges->load(), 0) << "the other member never came to act";
        ::munmap(exchanges, sizeof(std::atomic<int>));
        EXPECT_EQ(status, 0) << "a file the victim did not choose went, or the victim was not told why one stayed";
        if (c.form == Form::fullVolume) {
            QList<QByteArray> contents = {readNativeFile(a), readNativeFile(b)};
            std::sort(contents.begin(), contents.end());
            EXPECT_EQ(contents, (QList<QByteArray>{"chosen", "other"}));
        }
        for (const QByteArray& name : namesIn(shared)) EXPECT_FALSE(name.startsWith(".Tarnwell-")) << "a work folder was left";
    }
    if (withoutVolume > 0) GTEST_SKIP() << "a filled volume needs a tmpfs of the test's own (root)";
}

// Some items cannot be renamed into a work folder for reasons of their own: a folder of the
// victim's that the victim may not write to (its ".." would change). In the group's folder such
// a folder goes only while it is empty, which rmdir(2) alone makes sure of; one that holds
// something stays, with what it holds, and the error is the system's: nothing else was there.
TEST(CopyWorkItems, AFolderTheVictimMayNotWriteToGoesFromASharedFolderOnlyWhenEmpty) {
    SharedFolder folder;
    if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
    const QByteArray empty = folder.shared + "/Empty", full = folder.shared + "/Full";
    EXPECT_EQ(folder.as(SharedFolder::victim, [&] {
        if (::mkdir(empty.constData(), 0555) != 0 || ::mkdir(full.constData(), 0755) != 0) return 1;
        writeNativeFile(full + "/kept.txt", "kept");
        if (::chmod(full.constData(), 0555) != 0) return 1;
        const std::optional<ItemIdentity> emptyChosen = identityOf(empty), fullChosen = identityOf(full);
        const FileResult emptyRemoved = removeChosenItem(empty, *emptyChosen);
        const FileResult fullRemoved = removeChosenItem(full, *fullChosen);
        return !emptyRemoved && fullRemoved && fullRemoved->code == EACCES && fullRemoved->message == systemError(EACCES).message ? 0 : 1;
    }), 0);
    EXPECT_FALSE(itemExists(empty));
    EXPECT_EQ(readNativeFile(full + "/kept.txt"), "kept");
    for (const QByteArray& name : namesIn(folder.shared)) EXPECT_FALSE(name.startsWith(".Tarnwell-")) << "a work folder was left";
}

// A Permanently Delete is killed right after it renamed its item into its private work folder,
// and the next start sweeps what it left. The sweep removes only the item the victim chose, as the
// deletion would have: another member moved one of the victim's folders ("Team", holding a
// read-only folder no other member could empty) into the chosen folder after the question, and it
// stays, in the chosen folder put back under its name; or the member exchanged the names of two
// of the victim's files just before the rename, so that the file never chosen arrived in the work
// folder, and that one is put back under its name, nothing removed. In the group's folder and in a
// sticky folder the member owns, every file of the victim's stays as it was, and no work folder is
// left. Killed instead halfway through a folder of albums it was emptying (the folders it had
// emptied in part changed after the question, by the deletion itself), the sweep finishes what
// was confirmed: only "Team" is left.
TEST(CopyWorkItems, TheSweepOfAKilledPermanentDeleteTakesOnlyTheChosenItem) {
    enum class Form { folderMovedIn, namesExchanged, killedWhileEmptying };
    struct Case {
        const char* name;
        Form form;
        bool sticky;
    };
    const Case cases[] = {
        {"a folder moved into the confirmed one, in the group's folder", Form::folderMovedIn, false},
        {"a folder moved into the confirmed one, in a sticky folder the member owns", Form::folderMovedIn, true},
        {"the names exchanged before the rename, in the group's folder", Form::namesExchanged, false},
        {"the names exchanged before the rename, in a sticky folder the member owns", Form::namesExchanged, true},
        {"killed while emptying the confirmed folder, a folder moved in after the question", Form::killedWhileEmptying, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedFolder folder;
        if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        const QByteArray shared = folder.shared, junk = shared + "/Junk", team = shared + "/Team";
        if (c.sticky) {
            ASSERT_TRUE(makeSharedFolderStickyAndTheMembers(shared));
        }
        ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
            if (::mkdir(junk.constData(), 02770) != 0 || ::mkdir(team.constData(), 02770) != 0 ||
                ::mkdir((team + "/Locked").constData(), 0755) != 0)
                return 1;
            writeNativeFile(junk + "/junk.txt", "junk");
            writeNativeFile(team + "/Locked/chapter.txt", "chapter");
            writeNativeFile(shared + "/A", "chosen");
            writeNativeFile(shared + "/B", "other");
            if (c.form == Form::killedWhileEmptying) {
                const QByteArray photos = junk + "/Photos";
                if (::mkdir(photos.constData(), 0755) != 0) return 1;
                for (int album = 0; album < 20; ++album) {
                    const QByteArray folder = photos + "/Album " + QByteArray::number(album);
                    if (::mkdir(folder.constData(), 0755) != 0) return 1;
                    for (int photo = 0; photo < 50; ++photo) writeNativeFile(folder + "/" + QByteArray::number(photo) + ".jpg", "photo");
                }
            }
            return ::chmod(junk.constData(), 02770) == 0 && ::chmod(team.constData(), 02770) == 0 ? 0 : 1;
        }), 0);
        QHash<quint64, Kept> before;
        for (const char* name : {"Team", "A", "B"}) gatherKept(shared + '/' + name, SharedFolder::victim, before);
        const std::optional<ItemIdentity> chosenJunk = identityOf(junk), chosenFile = identityOf(shared + "/A");
        ASSERT_TRUE(chosenJunk && chosenFile);

        int status = -1, acted = 0;
        if (c.form != Form::namesExchanged) {
            // Asked once the clock changes are stamped by has passed the albums' making: the
            // kernel may stamp a change by the fine clock, ahead of its coarse one.
            struct timespec made {};
            ::clock_gettime(CLOCK_REALTIME, &made);
            ChangeMark asked = changeMarkNow();
            while (asked.seconds < made.tv_sec || (asked.seconds == made.tv_sec && asked.nanoseconds <= made.tv_nsec)) {
                QThread::usleep(200);
                asked = changeMarkNow();
            }
            acted = folder.as(SharedFolder::member, [&] { return ::rename(team.constData(), (junk + "/Team").constData()) == 0 ? 1 : 0; });
            status = folder.as(SharedFolder::victim, [&] {
                if (c.form == Form::folderMovedIn) {
                    injectAfterTakingIn([] { ::kill(::getpid(), SIGKILL); });
                } else {
                    // "Photos" entered and four of its albums gone.
                    injectBeforeEmptyingFolder([] {
                        static int folders = 0;
                        if (++folders == 6) ::kill(::getpid(), SIGKILL);
                    });
                }
                (void)removeChosenItem(junk, *chosenJunk, asked);
                return 0;
            });
        } else {
            status = asVictimWithTheMemberAtTheHook(folder, injectBeforeTakingIn, [&] {
                injectAfterTakingIn([] { ::kill(::getpid(), SIGKILL); });
                (void)removeChosenItem(shared + "/A", *chosenFile);
                return 0;
            }, [&](int stop) {
                return stop == 1 && ::renameat2(AT_FDCWD, (shared + "/A").constData(), AT_FDCWD, (shared + "/B").constData(),
                                                RENAME_EXCHANGE) == 0;
            }, acted);
        }
        EXPECT_GT(acted, 0) << "the other member never came to act";
        ASSERT_EQ(status, 128 + SIGKILL) << "the deletion was not killed after its rename into the work folder";
        EXPECT_EQ(folder.as(SharedFolder::victim, [] {
            CopyWorkItems::removeLeftovers();
            return 0;
        }), 0);

        QHash<quint64, Kept> after;
        gatherKept(shared, SharedFolder::victim, after);
        int changed = 0;
        for (auto kept = before.cbegin(); kept != before.cend(); ++kept)
            if (after.value(kept.key()) != kept.value()) ++changed;
        EXPECT_EQ(changed, 0) << "of the victim's " << before.size() << " files and folders";
        for (const QByteArray& name : namesIn(shared)) EXPECT_FALSE(name.startsWith(".Tarnwell-")) << "a work folder was left";
        if (c.form != Form::namesExchanged) {
            EXPECT_EQ(readNativeFile(junk + "/Team/Locked/chapter.txt"), "chapter") << "what was moved in stays where it was put";
            EXPECT_EQ(namesIn(junk), QList<QByteArray>{"Team"}) << "what was confirmed goes";
        } else {
            EXPECT_EQ(readNativeFile(shared + "/A"), "other") << "the file never chosen is back under the name it had";
            EXPECT_EQ(readNativeFile(shared + "/B"), "chosen");
        }
    }
}

// Sweeps as the victim, as the next start does: answers what the sweep tells.
WorkSweep::Told sweepAsVictim(const SharedFolder& folder) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {{QStringLiteral("no pipe")}, {}};
    const pid_t child = folder.start(SharedFolder::victim, [&] {
        ::close(pipe[0]);
        // Each sentence after a letter that says whose, ended by a NUL.
        const WorkSweep::Told told = CopyWorkItems::removeLeftovers();
        QByteArray said;
        for (const QString& sentence : told.deletions) said += 'd' + sentence.toUtf8() + '\0';
        for (const QString& sentence : told.moves) said += 'm' + sentence.toUtf8() + '\0';
        return ::write(pipe[1], said.constData(), size_t(said.size())) == said.size() ? 0 : 1;
    });
    ::close(pipe[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    ::close(pipe[0]);
    EXPECT_EQ(SharedFolder::waitFor(child), 0);
    WorkSweep::Told told;
    for (const QByteArray& sentence : said.split('\0'))
        if (!sentence.isEmpty()) (sentence[0] == 'm' ? told.moves : told.deletions).append(QString::fromUtf8(sentence.mid(1)));
    return told;
}

// A Permanently Delete of the victim's "Junk" in "Sub", a folder of the group's, is killed right
// after it renamed "Junk" into its work folder; another member had moved the victim's "Team" into
// it after the question. He then moves "Sub" into a folder of his own: the next start tells the
// victim once that the work folder was not found where it was made, and keeps its record. Once
// he renames "Sub" back beside where it was, under another name, a start finds the work folder
// there and removes what was confirmed, but his own folder holds the name "Junk": it tells once
// that "Junk" waits in the work folder, and where. He goes on moving the folder away and back:
// no start tells either again. With the name free again, a start puts "Junk"
// back, holding "Team" alone, and tells that "Team" was left because it came after the victim was
// asked. No work folder and no record is left.
TEST(CopyWorkItems, WhatASweptPermanentDeleteKeepsIsToldOnceAndItsWorkFolderIsFoundWhereItWasMoved) {
    SharedFolder folder;
    if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
    const QByteArray shared = folder.shared, sub = shared + "/Sub", junk = sub + "/Junk", team = shared + "/Team";
    const QByteArray deeper = shared + "/Deeper", renamed = shared + "/Renamed";
    ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
        if (::mkdir(sub.constData(), 02770) != 0 || ::mkdir(junk.constData(), 02770) != 0 || ::mkdir(team.constData(), 02770) != 0 ||
            ::mkdir((team + "/Locked").constData(), 0755) != 0)
            return 1;
        writeNativeFile(junk + "/junk.txt", "junk");
        writeNativeFile(team + "/Locked/chapter.txt", "chapter");
        return ::chmod(sub.constData(), 02770) == 0 && ::chmod(junk.constData(), 02770) == 0 && ::chmod(team.constData(), 02770) == 0 ? 0 : 1;
    }), 0);
    const std::optional<ItemIdentity> chosen = identityOf(junk);
    ASSERT_TRUE(chosen);
    const ChangeMark asked = changeMarkNow();
    ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::rename(team.constData(), (junk + "/Team").constData()); }), 0);
    ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
        injectAfterTakingIn([] { ::kill(::getpid(), SIGKILL); });
        (void)removeChosenItem(junk, *chosen, asked);
        return 0;
    }), 128 + SIGKILL) << "the deletion was not killed after its rename into the work folder";
    QByteArray work;
    for (const QByteArray& name : namesIn(sub))
        if (name.startsWith(".Tarnwell-")) work = name;
    ASSERT_FALSE(work.isEmpty());

    ASSERT_EQ(folder.as(SharedFolder::member, [&] {
        return ::mkdir(deeper.constData(), 02770) == 0 && ::rename(sub.constData(), (deeper + "/Sub").constData()) == 0 ? 0 : 1;
    }), 0);
    QStringList told = sweepAsVictim(folder).deletions;
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains(QString::fromUtf8(work)) && told[0].contains(QStringLiteral("not found in \u201C") + QString::fromUtf8(sub) + QChar(0x201D)))
        << told[0].toStdString();
    EXPECT_EQ(readNativeFile(deeper + "/Sub/" + work + "/Junk/junk.txt"), "junk") << "the work folder holds the chosen item still";
    EXPECT_TRUE(sweepAsVictim(folder).isEmpty()) << "told once";

    ASSERT_EQ(folder.as(SharedFolder::member, [&] {
        return ::rename((deeper + "/Sub").constData(), renamed.constData()) == 0 && ::mkdir((renamed + "/Junk").constData(), 0755) == 0 ? 0 : 1;
    }), 0);
    told = sweepAsVictim(folder).deletions;
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("\u201CJunk\u201D could not be put back")) &&
                told[0].contains(QString::fromUtf8(renamed + '/' + work)))
        << told[0].toStdString();
    EXPECT_FALSE(itemExists(renamed + '/' + work + "/Junk/junk.txt")) << "what was confirmed goes";
    EXPECT_TRUE(sweepAsVictim(folder).isEmpty()) << "told once";
    // He goes on moving the folder away and back, his own folder holding the name: neither is
    // told again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::rename(renamed.constData(), (deeper + "/Sub").constData()); }), 0);
        EXPECT_TRUE(sweepAsVictim(folder).isEmpty()) << "not found, round " << round;
        ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::rename((deeper + "/Sub").constData(), renamed.constData()); }), 0);
        EXPECT_TRUE(sweepAsVictim(folder).isEmpty()) << "waiting, round " << round;
    }

    ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::rmdir((renamed + "/Junk").constData()); }), 0);
    EXPECT_EQ(sweepAsVictim(folder).deletions,
              QStringList{QStringLiteral("\u201CJunk/Team\u201D was left in place because it was put there or changed after you were asked "
                                         "to confirm the deletion.")});
    EXPECT_EQ(namesIn(renamed), QList<QByteArray>{"Junk"}) << "no work folder is left";
    EXPECT_EQ(namesIn(renamed + "/Junk"), QList<QByteArray>{"Team"});
    EXPECT_EQ(readNativeFile(renamed + "/Junk/Team/Locked/chapter.txt"), "chapter");
    EXPECT_TRUE(namesIn(folder.home + "/.local/state/tarnwell/work").isEmpty()) << "no record is left";
}

// The victim's Permanently Delete of "Junk" in the group's folder runs to its end, but while it
// was in the work folder another member put a folder of his own under the name "Junk", so what
// it keeps of it ("Team", moved in after the question) cannot go back: the deletion says where it
// is. Its record stays, so once the member's folder is gone, the next start puts "Junk" back,
// holding "Team" alone, and leaves no work folder.
TEST(CopyWorkItems, WhatAPermanentDeleteCouldNotPutBackALaterStartPutsBack) {
    SharedFolder folder;
    if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
    const QByteArray shared = folder.shared, junk = shared + "/Junk", team = shared + "/Team";
    ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
        if (::mkdir(junk.constData(), 02770) != 0 || ::mkdir(team.constData(), 02770) != 0) return 1;
        writeNativeFile(junk + "/junk.txt", "junk");
        writeNativeFile(team + "/plan.txt", "plan");
        return ::chmod(junk.constData(), 02770) == 0 && ::chmod(team.constData(), 02770) == 0 ? 0 : 1;
    }), 0);
    const std::optional<ItemIdentity> chosen = identityOf(junk);
    ASSERT_TRUE(chosen);
    const ChangeMark asked = changeMarkNow();
    ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::rename(team.constData(), (junk + "/Team").constData()); }), 0);
    int acted = 0;
    EXPECT_EQ(asVictimWithTheMemberAtTheHook(folder, injectAfterTakingIn, [&] {
        const FileResult failed = removeChosenItem(junk, *chosen, asked);
        CopyWorkItems::forgetFolders();
        return failed && failed->message.startsWith(QStringLiteral("What is left of \u201CJunk\u201D could not be put back")) ? 0 : 1;
    }, [&](int) { return ::mkdir(junk.constData(), 0755) == 0; }, acted), 0);
    ASSERT_EQ(acted, 1);

    ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::rmdir(junk.constData()); }), 0);
    (void)sweepAsVictim(folder);
    EXPECT_EQ(namesIn(shared), QList<QByteArray>{"Junk"}) << "no work folder is left";
    EXPECT_EQ(namesIn(junk), QList<QByteArray>{"Team"});
    EXPECT_EQ(readNativeFile(junk + "/Team/plan.txt"), "plan");
}

// The victim's Permanently Delete of 5,000 files and "Junk" in the group's folder: another member
// moves the victim's "Team" into "Junk" after the question, and renames the work folder once it
// is made. The record, past 4,096 lines, is compacted while the deletion runs, and the deletion is
// killed once "Junk" is in the work folder. The next start finds the work folder where he renamed
// it, removes what was confirmed and puts "Junk" back holding "Team" alone, and says so.
TEST(CopyWorkItems, ACompactedRecordKeepsARenamedWorkFolderThatHoldsTheUsersItems) {
    SharedFolder folder;
    if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
    constexpr int files = 5000;
    const QByteArray shared = folder.shared, junk = shared + "/Junk", team = shared + "/Team";
    ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
        if (::mkdir(junk.constData(), 02770) != 0 || ::mkdir(team.constData(), 02770) != 0 ||
            ::mkdir((team + "/Locked").constData(), 0755) != 0)
            return 1;
        writeNativeFile(junk + "/junk.txt", "junk");
        writeNativeFile(team + "/Locked/chapter.txt", "chapter");
        for (int file = 0; file < files; ++file) writeNativeFile(shared + "/file " + QByteArray::number(file), "file");
        return ::chmod(junk.constData(), 02770) == 0 && ::chmod(team.constData(), 02770) == 0 ? 0 : 1;
    }), 0);
    QList<std::pair<QByteArray, ItemIdentity>> chosen;
    for (int file = 0; file < files; ++file) {
        const QByteArray path = shared + "/file " + QByteArray::number(file);
        chosen.append({path, identityOf(path).value_or(ItemIdentity{})});
    }
    chosen.append({junk, identityOf(junk).value_or(ItemIdentity{})});
    const ChangeMark asked = changeMarkNow();
    ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::rename(team.constData(), (junk + "/Team").constData()); }), 0);

    int acted = 0;
    const int status = asVictimWithTheMemberAtTheHook(folder, [](void (*ask)()) {
        // He renames the work folder before the first item goes into it.
        static void (*askOnce)() = ask;
        injectBeforeTakingIn([] {
            if (const auto ask = std::exchange(askOnce, nullptr)) ask();
        });
        injectAfterTakingIn([] {
            static int taken = 0;
            if (++taken == files + 1) ::kill(::getpid(), SIGKILL);
        });
    }, [&] {
        Remover remover(asked);
        for (const auto& [path, identity] : chosen) (void)remover.removeChosenItem(path, identity);
        return 0;
    }, [&](int) {
        for (const QByteArray& name : namesIn(shared))
            if (name.startsWith(".Tarnwell-")) return ::rename((shared + '/' + name).constData(), (shared + "/Renamed").constData()) == 0;
        return false;
    }, acted);
    ASSERT_EQ(acted, 1) << "the member never renamed the work folder";
    ASSERT_EQ(status, 128 + SIGKILL) << "the deletion was not killed with Junk in its work folder";
    ASSERT_EQ(readNativeFile(shared + "/Renamed/Junk/junk.txt"), "junk");

    EXPECT_EQ(sweepAsVictim(folder).deletions,
              QStringList{QStringLiteral("\u201CJunk/Team\u201D was left in place because it was put there or changed after you were asked "
                                         "to confirm the deletion.")});
    EXPECT_EQ(namesIn(shared), QList<QByteArray>{"Junk"}) << "every file and the work folder are gone";
    EXPECT_EQ(namesIn(junk), QList<QByteArray>{"Team"});
    EXPECT_EQ(readNativeFile(junk + "/Team/Locked/chapter.txt"), "chapter");
    EXPECT_TRUE(namesIn(folder.home + "/.local/state/tarnwell/work").isEmpty()) << "no record is left";
}

// The small volume that holds the record in the test below, whether it has been filled, and the
// record's size at the hook before.
QByteArray recordVolume;
bool recordVolumeFilled = false;
qsizetype recordSizeBefore = 0;
// Runs as the deletion's hook, once the lines of an item's taking in are written (the chosen
// item, then what the deletion notes before it empties a folder inside it): fills the record's
// volume when the record's last page has room for the next item's first line but not for all of
// its lines, as many as this item's, so that one of these is cut short; and kills the deletion
// at the next item's hook.
void fillTheRecordsVolumeWhereALineWillBeCut() {
    if (recordVolumeFilled) ::kill(::getpid(), SIGKILL);
    const QByteArray text = readNativeFile(WorkRecord::folder() + '/' + WorkRecord::ownFileName());
    const qsizetype before = std::exchange(recordSizeBefore, text.size());
    if (before <= 0 || before >= text.size()) return;
    const qsizetype first = text.indexOf('\n', before) + 1 - before, all = text.size() - before;
    const qsizetype room = (4096 - text.size() % 4096) % 4096;
    if (room >= first + 3 && room <= all - 3) recordVolumeFilled = fillVolume(recordVolume);
}

// The victim's home volume fills up while a Permanently Delete of a thousand folders runs in a
// folder anyone may write to, each folder holding one to be emptied and one changed after the
// question: a line of its record is cut short, after the line that notes the folder taken in
// next, and the deletion is killed with that folder in its work folder. Once room is made, the
// next start reads the record, removes what was confirmed of that folder, puts it back holding
// what came after the question, and says so.
TEST(CopyWorkItems, ADeletionKilledOnAFullHomeVolumeIsFoundFinishedAndTold) {
    // The full volume is a small tmpfs, which no other process may see.
    RUN_WITH_PRIVATE_MOUNTS();
    SmallVolume volume;
    if (volume.path().isEmpty()) GTEST_SKIP() << "a small volume needs the right to mount one";
    ScopedHome home;
    recordVolume = QFile::encodeName(volume.path());
    qputenv("XDG_STATE_HOME", recordVolume + "/state");
    QTemporaryDir dir;
    const QByteArray open = QFile::encodeName(dir.path()) + "/Open";
    ASSERT_EQ(::mkdir(open.constData(), 0777), 0);
    ASSERT_EQ(::chmod(open.constData(), 0777), 0);
    constexpr int folders = 1000;
    QList<std::pair<QByteArray, ItemIdentity>> chosen;
    for (int i = 0; i < folders; ++i) {
        const QByteArray junk = open + "/Junk " + QByteArray::number(1000 + i);
        ASSERT_EQ(::mkdir(junk.constData(), 0755), 0);
        ASSERT_EQ(::mkdir((junk + "/inner").constData(), 0755), 0);
        ASSERT_EQ(::mkdir((junk + "/Later").constData(), 0755), 0);
        writeNativeFile(junk + "/inner/file.txt", "file");
        chosen.append({junk, identityOf(junk).value_or(ItemIdentity{})});
    }
    // Asked once the clock changes are stamped by has passed the folders' making.
    struct timespec made {};
    ::clock_gettime(CLOCK_REALTIME, &made);
    ChangeMark asked = changeMarkNow();
    while (asked.seconds < made.tv_sec || (asked.seconds == made.tv_sec && asked.nanoseconds <= made.tv_nsec)) {
        QThread::usleep(200);
        asked = changeMarkNow();
    }
    for (const auto& [junk, identity] : chosen) writeNativeFile(junk + "/Later/new.txt", "new");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        injectBeforeEmptyingFolder(fillTheRecordsVolumeWhereALineWillBeCut);
        Remover remover(asked);
        for (const auto& [path, identity] : chosen) (void)remover.removeChosenItem(path, identity);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the volume was never filled where a line would be cut";
    QByteArray work, killed;
    for (const QByteArray& name : namesIn(open))
        if (name.startsWith(".Tarnwell-")) work = name;
    ASSERT_FALSE(work.isEmpty());
    for (const QByteArray& name : namesIn(open + '/' + work))
        if (name.startsWith("Junk ")) killed = name;
    ASSERT_FALSE(killed.isEmpty()) << "the deletion was not killed with a folder in its work folder";

    ASSERT_EQ(::unlink((recordVolume + "/filler").constData()), 0);
    for (int i = 0; i < 8; ++i) ::unlink((recordVolume + "/filler-" + QByteArray::number(i)).constData());
    const WorkSweep::Told told = CopyWorkItems::removeLeftovers();
    EXPECT_TRUE(told.moves.isEmpty());
    EXPECT_EQ(told.deletions, QStringList{QStringLiteral("\u201C%1/Later\u201D was left in place because it was put there or changed after you "
                                                         "were asked to confirm the deletion.").arg(QString::fromUtf8(killed))});
    EXPECT_EQ(namesIn(open + '/' + killed), QList<QByteArray>{"Later"}) << "what was confirmed went, and the rest is back";
    EXPECT_EQ(namesIn(open).size(), folders) << "no work folder is left, and every other folder is there";
    EXPECT_TRUE(namesIn(WorkRecord::folder()).isEmpty()) << "no record is left";
}

// The name the victim's move is renaming its item to, which the victim's own hook watches until
// the other member has exchanged it with a link of his; once he has not come in a minute, it
// waits no longer.
QByteArray exchangedAt;
bool memberCame = true;
void awaitTheMembersExchange() {
    for (int waited = 0; memberCame && waited < 60000; ++waited) {
        struct stat facts {};
        if (::lstat(exchangedAt.constData(), &facts) == 0 && S_ISLNK(facts.st_mode)) return;
        ::usleep(1000);
    }
    memberCame = false;
}

// Runs as the other member: the moment inotify tells that an item arrived in the shared folder
// under a name beginning with `prefix`, exchanges that name with a new link of his own (to his
// folder "Theirs"), once for each name, until he is killed. His own link then arrives under the
// name too, and stays. Counts his exchanges in `exchanges`.
int exchangeEachArrivalWithALink(const QByteArray& shared, const QByteArray& prefix, int ready, std::atomic<int>* exchanges) {
    int links = 0;
    return actOnEachArrival(shared, IN_MOVED_TO, ready, [&](const QByteArray& name) {
        if (!name.startsWith(prefix)) return;
        const QByteArray link = shared + "/Link-" + QByteArray::number(++links);
        if (::symlink("Theirs", link.constData()) == 0 &&
            ::renameat2(AT_FDCWD, (shared + '/' + name).constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE) == 0)
            exchanges->fetch_add(1);
    });
}

// Both moments of a move within a file system at which the other member may act on the names:
// before it renames its item and once it has.
void injectAroundTheRename(void (*hook)()) {
    injectBeforeRenamingMoved(hook);
    injectAfterRenamingMoved(hook);
}
// The moment a move has renamed its item, and the end of its batch.
void injectAfterTheRenameAndThePlacing(void (*hook)()) {
    injectAfterRenamingMoved(hook);
    injectAfterPlacing(hook);
}

// A move within one file system, between the victim's private folder and the folder the group
// shares (2770), knows what it moved from the item itself and never renames anything back by
// name. The other member, told by inotify, exchanges the name the victim's file was just moved
// to with a new link of his own, a hundred times over (the victim waits each time until he has:
// the moment is a matter of microseconds); empties that name after the rename and puts his link
// there as the batch ends; or exchanges the name of the file the victim moves out of the shared
// folder with his link before the rename, and takes the name again after it. His link never
// lands in the victim's folder; each move that was done knows the victim's file as what it
// moved, and its Undo leaves the link where it is and says so; the move whose source he
// exchanged is not done and says so; every file of the victim's stays as it was, wherever he
// renamed it. A move killed while its file waits in its work folder in the shared folder loses
// nothing: the next start puts the file back.
TEST(CopyWorkItems, AMoveWithinAVolumeKnowsWhatItMovedAndRenamesNothingBackByName) {
    enum class Form { destinationExchanged, destinationEmptiedThenLinked, sourceExchanged, killedWhileTakenOut };
    struct Case {
        const char* name;
        Form form;
    };
    const Case cases[] = {
        {"the destination name exchanged with the member's link the moment the file arrives", Form::destinationExchanged},
        {"the destination name emptied after the rename, and the member's link there as the batch ends",
         Form::destinationEmptiedThenLinked},
        {"the source name exchanged with the member's link before the rename, and taken again after it", Form::sourceExchanged},
        {"a move out of the shared folder killed while its file is in the work folder, then the next start",
         Form::killedWhileTakenOut},
    };
    constexpr int rounds = 100;
    const QByteArray replaced = "now names another item than the one";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedFolder folder;
        if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        const QByteArray shared = folder.shared, home = folder.home;
        ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::mkdir((shared + "/Theirs").constData(), 02770); }), 0);
        const bool outOfShared = c.form == Form::sourceExchanged || c.form == Form::killedWhileTakenOut;
        ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
            writeNativeFile((outOfShared ? shared : home) + "/Draft.txt", "draft");
            return 0;
        }), 0);
        QHash<quint64, Kept> before;
        gatherKept((outOfShared ? shared : home) + "/Draft.txt", SharedFolder::victim, before);
        const QByteArray from = (outOfShared ? shared : home) + "/Draft.txt", to = (outOfShared ? home : shared) + "/Draft.txt";
        const auto move = [&] {
            auto work = std::make_unique<TransferWork>(QList<TransferJob>{{urlFromNativePath(from), urlFromNativePath(to)}}, true);
            work->run();
            return work;
        };
        // The victim's side answers 0 when each move did and said what it should.
        int status = -1, acted = 0;
        switch (c.form) {
        case Form::destinationExchanged: {
            std::atomic<int>* exchanges = sharedCounter();
            ASSERT_NE(exchanges, nullptr);
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t attacker = folder.start(SharedFolder::member, [&] {
                ::close(ready[0]);
                return exchangeEachArrivalWithALink(shared, "Report-", ready[1], exchanges);
            });
            ::close(ready[1]);
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::close(ready[0]);
            status = folder.as(SharedFolder::victim, [&] {
                injectAfterRenamingMoved(awaitTheMembersExchange);
                int wrong = 0;
                for (int round = 0; round < rounds; ++round) {
                    const QByteArray name = "Report-" + QByteArray::number(round);
                    writeNativeFile(home + '/' + name, "report " + QByteArray::number(round));
                    const std::optional<ItemIdentity> report = identityOf(home + '/' + name);
                    exchangedAt = shared + '/' + name;
                    TransferWork work({{urlFromNativePath(home + '/' + name), urlFromNativePath(exchangedAt)}}, true);
                    work.run();
                    const bool knows = work.completed().size() == 1 && work.completed().first().made &&
                                       work.completed().first().made->identity == report;
                    const FileResult undone = knows ? undoMove(work.completed().first()) : std::nullopt;
                    if (knows && undone && undone->message.toUtf8().contains(replaced)) continue;
                    if (wrong++ == 0)
                        std::fprintf(stderr, "round %d: %s\n", round,
                                     !work.failures().isEmpty() ? qPrintable(work.failures().first().error)
                                     : !knows                   ? "the move noted another item than the report"
                                                                : "the Undo did not refuse");
                }
                return wrong == 0 ? 0 : 1;
            });
            ::kill(attacker, SIGKILL);
            (void)SharedFolder::waitFor(attacker);
            acted = exchanges->load();
            ::munmap(exchanges, sizeof(std::atomic<int>));
            EXPECT_EQ(acted, rounds) << "the member exchanged the name of every report";
            int reports = 0;
            for (const QByteArray& name : namesIn(shared)) reports += readNativeFile(shared + '/' + name).startsWith("report ") ? 1 : 0;
            EXPECT_EQ(reports, rounds) << "every report of the victim's is whole in the shared folder";
            break;
        }
        case Form::destinationEmptiedThenLinked:
        case Form::sourceExchanged: {
            const bool source = c.form == Form::sourceExchanged;
            status = asVictimWithTheMemberAtTheHook(folder, source ? injectAroundTheRename : injectAfterTheRenameAndThePlacing, [&] {
                const std::optional<ItemIdentity> draft = identityOf(from);
                const std::unique_ptr<TransferWork> work = move();
                if (source)
                    return work->completed().isEmpty() && work->failures().size() == 1 &&
                                   work->failures().first().error.toUtf8().contains(replaced + " being moved, so it was not moved")
                               ? 0
                               : 1;
                if (work->completed().size() != 1 || !work->completed().first().made || work->completed().first().made->identity != draft)
                    return 2;
                const FileResult undone = undoMove(work->completed().first());
                return undone && undone->message.toUtf8().contains(replaced) ? 0 : 3;
            }, [&](int) {
                // What the member does depends on what the name holds: the victim's file, nothing,
                // or his own link already.
                const QByteArray at = source ? from : to;
                struct stat facts {};
                if (::lstat(at.constData(), &facts) != 0)
                    return source ? createFileExclusively(at, "theirs") == std::nullopt : ::symlink("Theirs", at.constData()) == 0;
                if (!S_ISREG(facts.st_mode) || facts.st_uid != SharedFolder::victim) return false;
                if (!source) return ::rename(at.constData(), (shared + "/Draft-away.txt").constData()) == 0;
                return ::symlink("Theirs", (shared + "/Link").constData()) == 0 &&
                       ::renameat2(AT_FDCWD, at.constData(), AT_FDCWD, (shared + "/Link").constData(), RENAME_EXCHANGE) == 0;
            }, acted);
            break;
        }
        case Form::killedWhileTakenOut:
            status = folder.as(SharedFolder::victim, [&] {
                injectAfterTakingIn([] { ::kill(::getpid(), SIGKILL); });
                (void)move();
                return 0;
            });
            ASSERT_EQ(status, 128 + SIGKILL) << "the move was not killed with its file in the work folder";
            status = folder.as(SharedFolder::victim, [] {
                CopyWorkItems::removeLeftovers();
                return 0;
            });
            EXPECT_EQ(readNativeFile(from), "draft") << "the file is back under its name";
            break;
        }
        if (c.form != Form::killedWhileTakenOut) {
            EXPECT_GT(acted, 0) << "the other member never came to act";
        }
        EXPECT_EQ(status, 0) << "the victim's side did not act and say as it should";

        QList<QByteArray> theirs;
        for (const QByteArray& name : namesIn(home)) {
            struct stat facts {};
            if (::lstat((home + '/' + name).constData(), &facts) != 0 || facts.st_uid != SharedFolder::victim || S_ISLNK(facts.st_mode))
                theirs.append(name);
        }
        EXPECT_TRUE(theirs.isEmpty()) << "the member's items in the victim's folder: " << theirs.join(", ").constData();
        QHash<quint64, Kept> after;
        gatherKept(shared, SharedFolder::victim, after);
        gatherKept(home, SharedFolder::victim, after);
        for (auto kept = before.cbegin(); kept != before.cend(); ++kept)
            EXPECT_EQ(after.value(kept.key()), kept.value()) << "the victim's draft changed or was lost";
        for (const QByteArray& name : namesIn(shared)) EXPECT_FALSE(name.startsWith(".Tarnwell-")) << "a work folder was left";
    }
}

// The victim's move of "Project" (a folder of three files) out of "Sub", a folder of the group's,
// into the victim's own folder is killed while "Project" waits in the work folder it went through.
// Before the next start, the other member renames that work folder, or the victim renames "Sub",
// or the member moves "Sub" where no sweep looks and later back under another name. The next
// start finds the work folder by its identity and puts "Project" back whole, telling once, in a
// move's words, that it was not moved (or first, once, that the work folder was not found); no
// work folder and no record is left.
TEST(CopyWorkItems, AKilledMovesItemIsFoundByItsWorkFolderWhereverItWentAndPutBack) {
    enum class Form { workFolderRenamedByTheMember, folderRenamedByTheUser, folderMovedAwayAndBack };
    struct Case {
        const char* name;
        Form form;
    };
    const Case cases[] = {
        {"the work folder renamed by the other member", Form::workFolderRenamedByTheMember},
        {"the folder it is in renamed by the user", Form::folderRenamedByTheUser},
        {"the folder it is in moved away by the other member, then back under another name", Form::folderMovedAwayAndBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedFolder folder;
        if (!folder.canSwitchUsers()) GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        const QByteArray shared = folder.shared, sub = shared + "/Sub", project = sub + "/Project";
        ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
            if (::mkdir(sub.constData(), 02770) != 0 || ::mkdir(project.constData(), 0755) != 0 || ::chmod(sub.constData(), 02770) != 0)
                return 1;
            for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeNativeFile(project + '/' + name, name);
            return 0;
        }), 0);
        QHash<quint64, Kept> before;
        gatherKept(project, SharedFolder::victim, before);
        ASSERT_EQ(folder.as(SharedFolder::victim, [&] {
            injectAfterTakingIn([] { ::kill(::getpid(), SIGKILL); });
            TransferWork work({{urlFromNativePath(project), urlFromNativePath(folder.home + "/Project")}}, true);
            work.run();
            return 0;
        }), 128 + SIGKILL) << "the move was not killed with its folder in the work folder";
        QByteArray work;
        for (const QByteArray& name : namesIn(sub))
            if (name.startsWith(".Tarnwell-")) work = name;
        ASSERT_FALSE(work.isEmpty()) << "no work folder holds the item";
        ASSERT_FALSE(itemExists(project));

        QByteArray back = sub;
        WorkSweep::Told told;
        switch (c.form) {
        case Form::workFolderRenamedByTheMember:
            ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::rename((sub + '/' + work).constData(), (sub + "/Renamed").constData()); }), 0);
            break;
        case Form::folderRenamedByTheUser:
            back = shared + "/Sub 2";
            ASSERT_EQ(folder.as(SharedFolder::victim, [&] { return ::rename(sub.constData(), back.constData()); }), 0);
            break;
        case Form::folderMovedAwayAndBack:
            back = shared + "/Back";
            ASSERT_EQ(folder.as(SharedFolder::member, [&] {
                return ::mkdir((shared + "/Deeper").constData(), 02770) == 0 && ::rename(sub.constData(), (shared + "/Deeper/Sub").constData()) == 0
                           ? 0
                           : 1;
            }), 0);
            told = sweepAsVictim(folder);
            EXPECT_TRUE(told.deletions.isEmpty());
            ASSERT_EQ(told.moves.size(), 1) << told.moves.join('\n').toStdString();
            EXPECT_EQ(told.moves[0], QStringLiteral("The hidden folder \u201C%1\u201D, which may hold an item of an interrupted move, was not found "
                                                    "in \u201C%2\u201D, where it was made: it or that folder has been moved or renamed.")
                                         .arg(QString::fromUtf8(work), QString::fromUtf8(sub)));
            EXPECT_TRUE(sweepAsVictim(folder).isEmpty()) << "told once";
            ASSERT_EQ(folder.as(SharedFolder::member, [&] { return ::rename((shared + "/Deeper/Sub").constData(), back.constData()); }), 0);
            break;
        }
        told = sweepAsVictim(folder);
        EXPECT_TRUE(told.deletions.isEmpty());
        EXPECT_EQ(told.moves, QStringList{QStringLiteral("\u201CProject\u201D was not moved, because the move was interrupted: it is back in "
                                                         "\u201C%1\u201D.").arg(QString::fromUtf8(back))});
        QHash<quint64, Kept> after;
        gatherKept(back + "/Project", SharedFolder::victim, after);
        EXPECT_EQ(after, before) << "the project is back whole";
        EXPECT_EQ(namesIn(back), QList<QByteArray>{"Project"}) << "no work folder is left";
        EXPECT_TRUE(namesIn(folder.home + "/.local/state/tarnwell/work").isEmpty()) << "no record is left";
        EXPECT_TRUE(sweepAsVictim(folder).isEmpty()) << "told once";
    }
}

// A process of this boot, pid namespace and host that has ended.
WorkOwner endedOwner() {
    WorkOwner owner = WorkRecord::currentOwner().value_or(WorkOwner{});
    owner.process.startTicks += 1;
    return owner;
}

QByteArray workName(const WorkOwner& owner) {
    return ".Tarnwell-Copy-" + ownerTag(owner.process) + '-' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

// Leaves a record as a process of `owner` would have, naming `items` as its unfinished work,
// followed by `tail`; without `birthKnown`, as on a file system that tells no birth times.
// Answers the record's path.
QByteArray leaveRecord(const WorkOwner& owner, const QList<QByteArray>& items, const QByteArray& tail = {},
                       bool birthKnown = true) {
    WorkRecord::Record record{owner, {}};
    for (const QByteArray& path : items) {
        std::optional<WorkRecord::Item> item = WorkRecord::itemAt(path);
        EXPECT_TRUE(item) << path.constData();
        if (item && !birthKnown) {
            item->bornSeconds = item->bornNanoseconds = 0;
            item->identity.born = false;
        }
        if (item) record.open.append(*item);
    }
    EXPECT_FALSE(createFolders(WorkRecord::folder(), 0700));
    const QByteArray file = WorkRecord::folder() + '/' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + ".record";
    writeNativeFile(file, WorkRecord::format(record) + tail);
    EXPECT_EQ(::chmod(file.constData(), 0600), 0);
    return file;
}

// A folder holding a read-only folder with a file, like a copy of a read-only tree.
void makeLockedTree(const QByteArray& path) {
    ASSERT_EQ(::mkdir(path.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((path + "/locked").constData(), 0755), 0);
    writeNativeFile(path + "/locked/file", "x");
    ASSERT_EQ(::chmod((path + "/locked").constData(), 0555), 0);
}

// A name proves nothing: in a folder others may write to, anyone can give the user's own folder
// a work item's name. The copy's sweep removes only an item the record names, that is still the
// item made, of a process that has ended, and then everything in it, read-only folders included.
TEST(CopyWorkItems, ACopySweepsOnlyRecordedItemsOfEndedProcesses) {
    QTemporaryDir dir, sources;
    // A folder name with a line feed and a byte that is not UTF-8 stays whole in the record.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/odd\nname \xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const WorkOwner ended = endedOwner();
    const QByteArray recorded = folder + '/' + workName(ended);
    const QByteArray renamed = folder + '/' + workName(ended);   // the user's "Project", renamed by another
    const QByteArray replaced = folder + '/' + workName(ended);  // another item under a recorded name
    const QByteArray running = folder + '/' + CopyWorkItems::newName();
    for (const QByteArray& path : {recorded, renamed, replaced}) makeLockedTree(path);
    ASSERT_EQ(::mkdir(running.constData(), 0755), 0);
    const QByteArray endedRecord = leaveRecord(ended, {recorded, replaced});
    (void)leaveRecord(*WorkRecord::currentOwner(), {running});
    ASSERT_EQ(::rename(replaced.constData(), (folder + "/moved away").constData()), 0);
    makeLockedTree(replaced);

    const QByteArray source = QFile::encodeName(sources.path()) + "/small.txt";
    writeNativeFile(source, "small");
    TransferWork paste({{urlFromNativePath(source), urlFromNativePath(folder + "/small.txt")}}, false);
    paste.run();

    QList<QByteArray> expected = {lastComponent(renamed), lastComponent(replaced), lastComponent(running), "moved away",
                                  "small.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder), expected);
    for (const QByteArray& kept : {renamed, replaced, folder + "/moved away"})
        EXPECT_EQ(readNativeFile(kept + "/locked/file"), "x") << kept.constData();
    EXPECT_FALSE(itemExists(endedRecord)) << "nothing of the ended process is left to sweep";
    for (const QByteArray& path : {renamed, replaced, folder + "/moved away"}) ::chmod((path + "/locked").constData(), 0755);
    (void)removePrivateItem(folder);
}

// A sweep takes only what looks like its own work: a record, stray or written by an instance that
// shares the state folder from a sandbox, must not cost a home. An item the record names is
// removed only when its name is one of the work items' names, it is no protected location and
// its birth is known; and records count only in a state folder of this user's own, private and
// reached without a link.
TEST(CopyWorkItems, ASweepTakesOnlyWhatLooksLikeItsOwnWork) {
    enum class Forged { aWorkItem, theHome, theHomeUnderAWorkItemsName, aFolderOfTheUser, aNameLikeAWorkItems, anUnknownBirth,
                        aLinkedStateFolder, aStateFolderOfAnotherUser, aStateFolderOthersMayOpen, aWorkFolderOthersMayOpen };
    struct Case {
        const char* name;
        Forged forged;
        bool removed;
    };
    const Case cases[] = {
        {"a work item of an ended process", Forged::aWorkItem, true},
        {"the home folder", Forged::theHome, false},
        {"the home folder under a work item's name", Forged::theHomeUnderAWorkItemsName, false},
        {"a folder outside any work item", Forged::aFolderOfTheUser, false},
        {"a folder named only at first like a work item", Forged::aNameLikeAWorkItems, false},
        {"a work item whose birth the record does not know", Forged::anUnknownBirth, false},
        {"a state folder that is a link", Forged::aLinkedStateFolder, false},
        {"a state folder of another user", Forged::aStateFolderOfAnotherUser, false},
        {"a state folder others may open", Forged::aStateFolderOthersMayOpen, false},
        {"a record folder others may open", Forged::aWorkFolderOthersMayOpen, false},
    };
    for (const Case& c : cases) {
        if (c.forged == Forged::aStateFolderOfAnotherUser && ::geteuid() != 0) continue;  // only root gives folders away
        ScopedHome scoped;
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()), home = qgetenv("HOME");
        const QByteArray stateFolder = qgetenv("XDG_STATE_HOME") + "/tarnwell";
        QByteArray item = folder + '/' + workName(endedOwner());
        if (c.forged == Forged::theHome) item = home;
        else if (c.forged == Forged::aFolderOfTheUser) item = folder + "/Documents";
        else if (c.forged == Forged::aNameLikeAWorkItems) item = folder + "/Tarnwell-Phone-Notes";
        if (c.forged != Forged::theHome) ASSERT_EQ(::mkdir(item.constData(), 0755), 0) << c.name;
        writeNativeFile(item + "/kept.txt", "kept");
        if (c.forged == Forged::theHomeUnderAWorkItemsName) qputenv("HOME", item);
        if (c.forged == Forged::aLinkedStateFolder) {
            ASSERT_EQ(::mkdir((folder + "/elsewhere").constData(), 0700), 0);
            ASSERT_EQ(::symlink((folder + "/elsewhere").constData(), stateFolder.constData()), 0);
        }
        (void)leaveRecord(endedOwner(), {item}, {}, c.forged != Forged::anUnknownBirth);
        if (c.forged == Forged::aStateFolderOfAnotherUser) ASSERT_EQ(::chown(stateFolder.constData(), 65534, 65534), 0);
        if (c.forged == Forged::aStateFolderOthersMayOpen) ASSERT_EQ(::chmod(stateFolder.constData(), 0755), 0);
        if (c.forged == Forged::aWorkFolderOthersMayOpen) ASSERT_EQ(::chmod((stateFolder + "/work").constData(), 0755), 0);

        CopyWorkItems::removeLeftovers();
        EXPECT_EQ(itemExists(item + "/kept.txt"), !c.removed) << c.name;
        (void)removePrivateItem(stateFolder);
    }
}


// A file system that keeps no birth times (ramfs here; many FUSE file systems too): pastes killed
// while they wait for the disk leave work folders that the next start removes all the same, from
// what it can check. An item it cannot prove to be the one made (a file, which a private folder is
// not) stays, and so does its record, so that it is not left for good.
TEST(CopyWorkItems, KilledPastesOnAFileSystemWithoutBirthTimesAreSwept) {
    QTemporaryDir here, mounted;
    const QByteArray origin = QFile::encodeName(here.path()), target = QFile::encodeName(mounted.path());
    QList<QByteArray> names = {"tree"};
    ASSERT_EQ(::mkdir((origin + "/tree").constData(), 0755), 0);
    writeNativeFile(origin + "/tree/inner.txt", "inner");
    for (int i = 0; i < 20; ++i) {
        names.append("file " + QByteArray::number(i));
        writeNativeFile(origin + '/' + names.last(), "contents");
    }
    const QByteArray unprovenName = ".Tarnwell-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const std::optional<QByteArray> text = inPrivateMounts([&]() -> std::optional<QByteArray> {
        if (::mount("ramfs", target.constData(), "ramfs", 0, "mode=0755") != 0) return std::nullopt;
        struct statx facts {};
        if (::statx(AT_FDCWD, target.constData(), 0, STATX_BTIME, &facts) != 0 || (facts.stx_mask & STATX_BTIME))
            return QByteArray("this ramfs keeps birth times");
        for (int kill = 0; kill < 3; ++kill)
            if (!killedWhereItStops(injectBeforeFlush, [&] {
                    TransferWork work(jobsFor(origin, target, names), false);
                    work.run();
                }))
                return QByteArray("a paste never came to its flush");
        const bool left = !namesIn(target).isEmpty();
        const QByteArray unproven = target + '/' + unprovenName;
        writeNativeFile(unproven, "a download");
        const QByteArray record = leaveRecord(endedOwner(), {unproven});
        CopyWorkItems::removeLeftovers();
        return QByteArray("killed pastes left work items: ") + (left ? "yes" : "no") + "; after the sweep: " + namesIn(target).join(", ") +
               "; the unproven item's record " + (itemExists(record) ? "stays" : "is gone");
    });
    if (!text) GTEST_SKIP() << "a ramfs needs the right to mount";
    EXPECT_EQ(text->toStdString(), "killed pastes left work items: yes; after the sweep: " + unprovenName.toStdString() +
                                       "; the unproven item's record stays");
}

// Whether the file system holding `path` reports birth times.
bool keepsBirthTimes(const QByteArray& path) {
    struct statx facts {};
    return ::statx(AT_FDCWD, path.constData(), 0, STATX_BTIME, &facts) == 0 && (facts.stx_mask & STATX_BTIME);
}

// The tale of the test below, told once in a shared folder on `volume`.
QByteArray victimsDiaryUnderAReusedNumber(const QString& volume) {
    const SharedFolder folder(volume);
    if (!folder.canSwitchUsers()) return "no other users";
    if (folder.as(SharedFolder::victim, [&] { return (writeNativeFile(folder.home + "/report.txt", "report"), 0); }) != 0)
        return "no source";
    const QByteArray work = folder.killedPaste({"report.txt"}, injectBeforeFlush, [] { injectWriteFailure(ENOSPC, 0); });
    if (work.isEmpty()) return QByteArray("the paste never came to its flush");
    struct stat made {}, diaryFacts {};
    ::lstat(work.constData(), &made);
    if (folder.as(SharedFolder::victim, [&] { return removeTreeByBytes(work) ? 0 : 1; }) != 0)
        return "the victim could not remove the work folder";
    // The victim's next folders take the lowest free numbers, the freed one among them; the
    // first to get it gets an entry, and the member takes it.
    const QByteArray diary = folder.shared + "/Diary";
    if (folder.as(SharedFolder::victim, [&] {
            for (int i = 0; i < 64; ++i) {
                const QByteArray next = diary + ' ' + QByteArray::number(i);
                struct stat facts {};
                if (::mkdir(next.constData(), 0700) != 0 || ::stat(next.constData(), &facts) != 0) return 1;
                if (facts.st_ino == made.st_ino && ::rename(next.constData(), diary.constData()) == 0) {
                    writeNativeFile(diary + "/entry.txt", "dear diary");
                    return 0;
                }
            }
            return 0;
        }) != 0)
        return QByteArray("the victim could not make a folder");
    ::lstat(diary.constData(), &diaryFacts);
    if (diaryFacts.st_ino != made.st_ino) return QByteArray("no new folder took the freed number");
    const int renamed = folder.as(SharedFolder::member, [&] { return ::rename(diary.constData(), work.constData()) == 0 ? 0 : 1; });
    if (renamed != 0) return QByteArray("the member could not act");
    (void)folder.as(SharedFolder::victim, [] {
        CopyWorkItems::removeLeftovers();
        return 0;
    });
    return QByteArray(readNativeFile(work + "/entry.txt") == "dear diary" ? "the diary is kept" : "the diary is lost");
}

// A FUSE file system that keeps no birth times and passes on ext4's inode numbers, which the next
// item made takes once they are free (bindfs). The victim's paste into the shared folder fails and
// is killed at its flush, leaving its recorded work folder, which the victim then removes by hand,
// freeing its number; the victim makes private folders of its own there until one takes that
// number, and another member renames it to the work folder's name. The victim's next start
// sweeps: the folder stays with what it holds, since nothing in it proves it to be the work
// folder (its identity is the work folder's, its marker is gone).
TEST(CopyWorkItems, AReusedInodeNumberDoesNotPassForAWorkFolder) {
    QTemporaryDir below, mounted;
    const std::optional<QByteArray> text = inPrivateMounts([&]() -> std::optional<QByteArray> {
        const BindfsMount fuse(QFile::encodeName(below.path()), QFile::encodeName(mounted.path()));
        if (!fuse) return std::nullopt;
        if (keepsBirthTimes(QFile::encodeName(mounted.path()))) return QByteArray("this FUSE file system keeps birth times");
        ::chmod(QFile::encodeName(mounted.path()).constData(), 0755);
        // Another program on the machine may take the freed number first: the whole tale is told
        // again then.
        QByteArray text = "no new folder took the freed number";
        for (int attempt = 0; attempt < 10 && text == "no new folder took the freed number"; ++attempt)
            text = victimsDiaryUnderAReusedNumber(mounted.path());
        return text;
    });
    if (!text) GTEST_SKIP() << "bindfs needs FUSE and the right to mount";
    if (*text == "no other users") GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
    EXPECT_EQ(text->toStdString(), "the diary is kept");
}

// The victim's open items in its record of work items: what a sweep would find of its killed paste.
QList<WorkRecord::Item> openItemsOf(const QByteArray& home) {
    QList<WorkRecord::Item> items;
    const QByteArray records = home + "/.local/state/tarnwell/work";
    for (const QByteArray& name : namesIn(records))
        if (const std::optional<WorkRecord::Record> record = WorkRecord::parse(readNativeFile(records + '/' + name)))
            items.append(record->open);
    return items;
}

// Where RENAME_NOREPLACE is refused, a paste first takes each new name with an empty placeholder
// and then renames its item over it. The victim's paste is killed between the two, leaving the
// placeholder under the real name, or between its making and the record of what it made, or
// between its record and its making; its next paste takes back what is still that empty,
// unchanged placeholder (noted before it was made, the moment of that note proves a placeholder
// whose identity was never noted), and the work folder with it. Whatever another member put
// under the name instead stays as it was: the victim's Thesis, or a folder the victim made since,
// which may have taken the placeholder's freed inode number, or the victim's own empty private
// folder. On bindfs (a FUSE file system that refuses RENAME_NOREPLACE, keeps no birth times and
// passes ext4's inode numbers on) and with the refusal injected; for a folder, and for a file
// where links are refused too.
TEST(CopyWorkItems, AKillBetweenPlaceholderAndRenameLeavesNoEmptyItemUnderARealName) {
    enum class Stop { beforeMaking, beforeNoted, beforeRename };
    enum class After { nothing, thesisPutInItsPlace, aNewFolderPutInItsPlace, anEmptyPrivateFolderPutInItsPlace };
    struct Case {
        const char* name;
        bool fuse;
        bool file;
        Stop stop;
        After after;
        const char* left;  // the names in the shared folder after the sweep
    };
    const Case cases[] = {
        {"a folder on bindfs", true, false, Stop::beforeRename, After::nothing, "Thesis next.txt"},
        {"a file on bindfs, links refused", true, true, Stop::beforeRename, After::nothing, "Thesis next.txt"},
        {"a folder on bindfs, Thesis put in its place", true, false, Stop::beforeRename, After::thesisPutInItsPlace,
         "Project Project aside next.txt"},
        {"a folder on bindfs, a new folder put in its place", true, false, Stop::beforeRename, After::aNewFolderPutInItsPlace,
         "Project Thesis next.txt"},
        {"a file on bindfs, a new folder put in its place", true, true, Stop::beforeRename, After::aNewFolderPutInItsPlace,
         "Thesis next.txt notes.txt"},
        {"a folder, the refusal injected", false, false, Stop::beforeRename, After::nothing, "Thesis next.txt"},
        {"a file, the refusals injected", false, true, Stop::beforeRename, After::nothing, "Thesis next.txt"},
        {"a folder, the refusal injected, Thesis put in its place", false, false, Stop::beforeRename, After::thesisPutInItsPlace,
         "Project Project aside next.txt"},
        {"a folder on bindfs, killed before it was noted", true, false, Stop::beforeNoted, After::nothing, "Thesis next.txt"},
        {"a file on bindfs, links refused, killed before it was noted", true, true, Stop::beforeNoted, After::nothing,
         "Thesis next.txt"},
        {"a folder, the refusal injected, killed before it was noted", false, false, Stop::beforeNoted, After::nothing,
         "Thesis next.txt"},
        {"a file, the refusals injected, killed before it was noted", false, true, Stop::beforeNoted, After::nothing,
         "Thesis next.txt"},
        {"a folder on bindfs, killed before it was noted, Thesis put in its place", true, false, Stop::beforeNoted,
         After::thesisPutInItsPlace, "Project Project aside next.txt"},
        {"a folder, killed before it was noted, the victim's empty private folder put in its place", false, false,
         Stop::beforeNoted, After::anEmptyPrivateFolderPutInItsPlace, "Project Thesis next.txt"},
        {"a folder, the refusal injected, killed between its record and its making", false, false, Stop::beforeMaking,
         After::nothing, "Thesis next.txt"},
        {"a file on bindfs, links refused, killed between its record and its making", true, true, Stop::beforeMaking,
         After::nothing, "Thesis next.txt"},
    };
    const auto run = [](const Case& c, const QString& volume) -> QByteArray {
        const SharedFolder folder(volume);
        if (!folder.canSwitchUsers()) return "no other users";
        const QByteArray thesis = folder.shared + "/Thesis", pasted = c.file ? "notes.txt" : "Project";
        const QByteArray placeholder = folder.shared + '/' + pasted, privateFolder = folder.shared + "/Private";
        const bool privateMade = c.after == After::anEmptyPrivateFolderPutInItsPlace;
        if (folder.as(SharedFolder::victim, [&] {
                if (::mkdir((folder.home + "/Project").constData(), 0755) != 0 || ::mkdir(thesis.constData(), 02770) != 0 ||
                    ::mkdir((thesis + "/locked").constData(), 0755) != 0 || (privateMade && ::mkdir(privateFolder.constData(), 0700) != 0))
                    return 1;
                writeNativeFile(folder.home + "/Project/plan.txt", "plan");
                writeNativeFile(folder.home + "/notes.txt", "notes");
                writeNativeFile(thesis + "/draft.txt", "draft");
                writeNativeFile(thesis + "/locked/chapter.txt", "chapter");
                return ::chmod((thesis + "/locked").constData(), 0555);
            }) != 0)
            return "no files to paste";
        QHash<quint64, Kept> before, after;
        gatherKept(thesis, SharedFolder::victim, before);
        if (privateMade) gatherKept(privateFolder, SharedFolder::victim, before);
        void (*stopAt)(void (*)()) = c.stop == Stop::beforeMaking ? CopyWorkItems::injectBeforePlaceholder
                                     : c.stop == Stop::beforeNoted ? CopyWorkItems::injectBeforePlaceholderNoted
                                                                   : CopyWorkItems::injectAfterPlaceholder;
        const QByteArray work = folder.killedPaste({pasted}, stopAt, [&c] {
            injectNoReplaceRefused(!c.fuse);
            CopyWorkItems::injectLinksRefused(c.file);
        });
        if (work.isEmpty()) return "the paste never came to its placeholder";
        struct stat made {};
        if (c.stop == Stop::beforeMaking) {
            if (::lstat(placeholder.constData(), &made) == 0) return "the placeholder was made before its record";
            const QList<WorkRecord::Item> open = openItemsOf(folder.home);
            if (std::none_of(open.cbegin(), open.cend(), [&](const WorkRecord::Item& item) {
                    return item.path == placeholder && item.kind == WorkRecord::Kind::placeholder;
                }))
                return "the placeholder was not recorded before its making";
        } else if (::lstat(placeholder.constData(), &made) != 0 ||
                   (S_ISDIR(made.st_mode) ? !namesIn(placeholder).isEmpty() : made.st_size != 0)) {
            return "no empty placeholder";
        }
        if (c.after == After::thesisPutInItsPlace &&
            folder.as(SharedFolder::member, [&] {
                return ::rename(placeholder.constData(), (placeholder + " aside").constData()) == 0 &&
                               ::rename(thesis.constData(), placeholder.constData()) == 0
                           ? 0
                           : 1;
            }) != 0)
            return "the member could not put Thesis in its place";
        if (c.after == After::aNewFolderPutInItsPlace) {
            // The victim's folder may take the number the placeholder had.
            const QByteArray drafts = folder.shared + "/Drafts";
            if (folder.as(SharedFolder::member, [&] { return ::remove(placeholder.constData()); }) != 0 ||
                folder.as(SharedFolder::victim, [&] {
                    if (::mkdir(drafts.constData(), 0700) != 0) return 1;
                    writeNativeFile(drafts + "/draft.txt", "new draft");
                    return 0;
                }) != 0 ||
                folder.as(SharedFolder::member, [&] { return ::rename(drafts.constData(), placeholder.constData()); }) != 0)
                return "the member could not put a new folder in its place";
        }
        if (c.after == After::anEmptyPrivateFolderPutInItsPlace &&
            folder.as(SharedFolder::member, [&] {
                return ::remove(placeholder.constData()) == 0 && ::rename(privateFolder.constData(), placeholder.constData()) == 0 ? 0 : 1;
            }) != 0)
            return "the member could not put the private folder in its place";
        if (folder.nextPaste() != 0) return "the next paste failed";
        QByteArray text = "left: " + namesIn(folder.shared).join(' ');
        gatherKept(folder.shared, SharedFolder::victim, after);
        for (auto kept = before.cbegin(); kept != before.cend(); ++kept)
            if (after.value(kept.key()) != kept.value()) text += "; a folder of the victim's changed";
        if (c.after == After::aNewFolderPutInItsPlace && readNativeFile(placeholder + "/draft.txt") != "new draft")
            text += "; the new folder was lost";
        return text;
    };
    for (const Case& c : cases) {
        QTemporaryDir below, mounted;
        std::optional<QByteArray> text;
        if (c.fuse) {
            text = inPrivateMounts([&]() -> std::optional<QByteArray> {
                const BindfsMount fuse(QFile::encodeName(below.path()), QFile::encodeName(mounted.path()));
                if (!fuse) return std::nullopt;
                ::chmod(QFile::encodeName(mounted.path()).constData(), 0755);
                return run(c, mounted.path());
            });
            if (!text) continue;  // no FUSE here: the injected cases stand in
        } else {
            text = run(c, QString());
        }
        if (*text == "no other users") GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        EXPECT_EQ(text->toStdString(), std::string("left: ") + c.left) << c.name;
    }
}

// Leaves a record as a process of `owner` would have, naming `items` as its unfinished work.
// Answers the record's path.
QByteArray leaveRecordOf(const WorkOwner& owner, const QList<WorkRecord::Item>& items) {
    EXPECT_FALSE(createFolders(WorkRecord::folder(), 0700));
    const QByteArray file = WorkRecord::folder() + '/' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + ".record";
    writeNativeFile(file, WorkRecord::format({owner, items}));
    EXPECT_EQ(::chmod(file.constData(), 0600), 0);
    return file;
}

// What proves a work item where the file system keeps no birth times (their absence forged in the
// record): a work folder's marker, or for a placeholder, which nothing changes until it goes, its
// status change time. What holds nothing at all under a work item's name goes, whether or not its
// maker lived to note what it made; what may be the item but does not prove it stays, and so does
// its record, while what is proven not to be the item stays and the record of it goes.
TEST(CopyWorkItems, WithoutBirthTimesOnlyWhatProvesItselfIsRemoved) {
    enum class Left { aMarkedFolder, aFolderWithoutItsMarker, anEmptyFolderNeverNoted, aFolderNeverNotedHoldingSomething,
                      aPlaceholder, aPlaceholderFile, aPlaceholderChangedSince, aPlaceholderFilledSince,
                      aPlaceholderNotedBeingMade, aPrivateFolderNotedBeingMade, aPlaceholderOlderThanItsNote,
                      aPlaceholderNeverNoted, aFolderOfOldRecords };
    struct Case {
        const char* name;
        Left left;
        bool removed;
        bool recordKept;
    };
    const Case cases[] = {
        {"a work folder holding its marker", Left::aMarkedFolder, true, false},
        {"a folder on the work folder's number without its marker", Left::aFolderWithoutItsMarker, false, true},
        {"an empty work folder its maker never noted as made", Left::anEmptyFolderNeverNoted, true, false},
        {"a folder never noted as made, holding something", Left::aFolderNeverNotedHoldingSomething, false, true},
        {"an empty placeholder folder", Left::aPlaceholder, true, false},
        {"an empty placeholder file", Left::aPlaceholderFile, true, false},
        {"an empty folder on the placeholder's number, made since", Left::aPlaceholderChangedSince, false, false},
        {"a placeholder filled since", Left::aPlaceholderFilledSince, false, false},
        {"an empty placeholder with the rights it was made with, noted only as being made", Left::aPlaceholderNotedBeingMade, true, false},
        {"an empty private folder under a placeholder's name, noted only as being made", Left::aPrivateFolderNotedBeingMade, false, false},
        {"an empty placeholder changed last before its making was noted", Left::aPlaceholderOlderThanItsNote, false, false},
        {"an empty placeholder never noted as made", Left::aPlaceholderNeverNoted, false, true},
        {"a private folder of a record without markers, holding something", Left::aFolderOfOldRecords, false, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const bool placeholder = c.left >= Left::aPlaceholder && c.left <= Left::aPlaceholderNeverNoted;
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + (placeholder ? QByteArray("Project") : workName(endedOwner()));
        const QByteArray marker = "marker-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        const bool madeMode = c.left == Left::aPlaceholderNotedBeingMade || c.left == Left::aPlaceholderOlderThanItsNote;
        const ChangeMark noted = changeMarkNow();
        if (c.left == Left::aPlaceholderFile) writeNativeFile(path, {});
        else ASSERT_EQ(::mkdir(path.constData(), madeMode ? WorkRecord::madeFolderMode : 0700), 0) << c.name;
        if (c.left == Left::aMarkedFolder) writeNativeFile(path + '/' + marker, {});
        if (c.left == Left::aMarkedFolder || c.left == Left::aFolderWithoutItsMarker || c.left == Left::aFolderNeverNotedHoldingSomething ||
            c.left == Left::aFolderOfOldRecords)
            writeNativeFile(path + "/kept.txt", "kept");

        WorkRecord::Item item = WorkRecord::itemAt(path).value_or(WorkRecord::Item{});
        item.bornSeconds = item.bornNanoseconds = 0;
        item.identity.born = false;
        item.kind = placeholder ? WorkRecord::Kind::placeholder
                                : c.left == Left::aFolderOfOldRecords ? WorkRecord::Kind::item : WorkRecord::Kind::folder;
        if (item.kind == WorkRecord::Kind::folder) item.marker = marker;
        if (c.left == Left::anEmptyFolderNeverNoted || c.left == Left::aFolderNeverNotedHoldingSomething ||
            c.left == Left::aPlaceholderNeverNoted)
            item = WorkRecord::Item{.path = path, .kind = item.kind, .marker = item.marker};
        // Killed between its making and the note of what it made: its making's moment alone.
        if (c.left == Left::aPlaceholderNotedBeingMade || c.left == Left::aPrivateFolderNotedBeingMade)
            item = WorkRecord::Item{.path = path, .kind = item.kind, .noted = noted};
        if (c.left == Left::aPlaceholderOlderThanItsNote)
            item = WorkRecord::Item{.path = path, .kind = item.kind, .noted = {noted.seconds + 2, 0}};
        if (c.left == Left::aPlaceholderChangedSince) item.changedNanoseconds = (item.changedNanoseconds + 1) % 1000000000;
        if (c.left == Left::aPlaceholderFilledSince) writeNativeFile(path + "/kept.txt", "kept");
        const QByteArray record = leaveRecordOf(endedOwner(), {item});

        CopyWorkItems::removeLeftovers();
        EXPECT_EQ(itemExists(path), !c.removed) << c.name;
        EXPECT_EQ(itemExists(record), c.recordKept) << c.name;
        ::unlink(record.constData());
    }
}

// A record left by an earlier version of the program, whose identities are a device and an inode
// alone, is still read and swept: the item a killed move was taking out through a removal's work
// folder goes back where it was, as with a record of today.
TEST(CopyWorkItems, ARecordOfTheEarlierFormatIsStillSwept) {
    // Today's lines with their identities cut to the device and the inode.
    const auto earlier = [](const QByteArray& text) {
        QByteArray written;
        for (const QByteArray& line : text.split('\n')) {
            QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 7 && (fields[0] == "made" || fields[0] == "removing" || fields[0] == "emptying" || fields[0] == "moving"))
                fields.remove(3, 4);
            written += fields.join(' ') + '\n';
        }
        return written.chopped(1);
    };
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "the earlier format" : "today's format");
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()), work = folder + '/' + workName(endedOwner());
        const QByteArray marker = "marker-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        ASSERT_EQ(::mkdir(work.constData(), 0700), 0);
        writeNativeFile(work + '/' + marker, {});
        writeNativeFile(work + "/Draft.txt", "draft");
        WorkRecord::Item item = WorkRecord::itemAt(work).value_or(WorkRecord::Item{});
        item.kind = WorkRecord::Kind::removal;
        item.marker = marker;
        item.moving = identityOf(work + "/Draft.txt");
        const QByteArray text = WorkRecord::format({endedOwner(), {item}});
        ASSERT_TRUE(WorkRecord::parse(earlier(text))) << "the earlier format is read";
        ASSERT_NE(earlier(text), text) << "today's format keeps more than the numbers";
        EXPECT_FALSE(createFolders(WorkRecord::folder(), 0700));
        const QByteArray record = WorkRecord::folder() + '/' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + ".record";
        writeNativeFile(record, cut ? earlier(text) : text);
        ASSERT_EQ(::chmod(record.constData(), 0600), 0);

        CopyWorkItems::removeLeftovers();
        EXPECT_EQ(namesIn(folder), QList<QByteArray>{"Draft.txt"}) << "the work folder is gone and the item back";
        EXPECT_EQ(readNativeFile(folder + "/Draft.txt"), "draft");
        EXPECT_FALSE(itemExists(record));
    }
}

// A killed Permanently Delete had begun to empty folders inside the item it took in, before the
// kernel's coarse clock, which stamps their changes, had passed the moment it noted the item's
// arrival (here, a moment to come): the folders it noted it was emptying are its own changes,
// and the sweep goes on into them; another folder changed after the question stays and is told.
TEST(CopyWorkItems, TheSweepGoesOnIntoTheFoldersAKilledDeletionNotedItWasEmptying) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()), work = folder + '/' + workName(endedOwner());
    const QByteArray marker = "marker-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces), junk = work + "/Junk";
    ASSERT_EQ(::mkdir(work.constData(), 0700), 0);
    writeNativeFile(work + '/' + marker, {});
    ASSERT_EQ(::mkdir(junk.constData(), 0755), 0);
    const ChangeMark asked = changeMarkNow();
    QThread::msleep(20);
    for (const char* inner : {"/Emptied", "/Later"}) {
        ASSERT_EQ(::mkdir((junk + inner).constData(), 0755), 0);
        writeNativeFile(junk + inner + "/file.txt", "file");
    }
    WorkRecord::Item item = WorkRecord::itemAt(work).value_or(WorkRecord::Item{});
    item.kind = WorkRecord::Kind::removal;
    item.marker = marker;
    item.removing = WorkRecord::Removing{identityOf(junk).value_or(ItemIdentity{}), asked, {asked.seconds + 1000, 0},
                                         {identityOf(junk + "/Emptied").value_or(ItemIdentity{})}};
    const QByteArray record = leaveRecordOf(endedOwner(), {item});

    EXPECT_EQ(CopyWorkItems::removeLeftovers().deletions,
              QStringList{QStringLiteral("\u201CJunk/Later\u201D was left in place because it was put there or changed after you were asked "
                                         "to confirm the deletion.")});
    EXPECT_EQ(namesIn(folder), QList<QByteArray>{"Junk"}) << "the work folder is gone";
    EXPECT_EQ(namesIn(folder + "/Junk"), QList<QByteArray>{"Later"});
    EXPECT_FALSE(itemExists(record));
}

// A file system that keeps no permissions (vfat, SMB without its Unix extensions; here bindfs
// showing every item open to all) shows the work folder made as open as everything else there: a
// paste still copies every item and leaves nothing behind, and a killed one's work folder is swept.
TEST(CopyWorkItems, PastesWorkOnAFileSystemThatKeepsNoPermissions) {
    QTemporaryDir here, below, mounted;
    const QByteArray origin = QFile::encodeName(here.path()), target = QFile::encodeName(mounted.path());
    ASSERT_EQ(::mkdir((origin + "/tree").constData(), 0700), 0);
    writeNativeFile(origin + "/tree/inner.txt", "inner");
    writeNativeFile(origin + "/a.txt", "a");
    writeNativeFile(origin + "/b.txt", "b");
    const std::optional<QByteArray> text = inPrivateMounts([&]() -> std::optional<QByteArray> {
        const BindfsMount fuse(QFile::encodeName(below.path()), target, {"--perms=a+rX"});
        if (!fuse) return std::nullopt;
        struct stat made {};
        if (::mkdir((target + "/probe").constData(), 0700) != 0 || ::stat((target + "/probe").constData(), &made) != 0 ||
            (made.st_mode & 077) == 0 || ::rmdir((target + "/probe").constData()) != 0)
            return QByteArray("this file system keeps permissions");
        TransferWork work(jobsFor(origin, target, {"tree", "a.txt"}), false);
        work.run();
        QByteArray result = "failures: " + QByteArray::number(work.failures().size()) + "; pasted: " + namesIn(target).join(' ');
        if (!killedWhereItStops(injectBeforeFlush, [&] {
                TransferWork killed(jobsFor(origin, target, {"b.txt"}), false);
                killed.run();
            }))
            return QByteArray("the paste never came to its flush");
        CopyWorkItems::removeLeftovers();
        return result + "; after a killed paste and a sweep: " + namesIn(target).join(' ');
    });
    if (!text) GTEST_SKIP() << "bindfs needs FUSE and the right to mount";
    EXPECT_EQ(text->toStdString(), "failures: 0; pasted: a.txt tree; after a killed paste and a sweep: a.txt tree");
}

// A pid means something only in its own pid namespace, on its own host, during its own boot: an
// owner from elsewhere may be running where this process cannot see it, and one of an earlier
// boot has ended whatever its pid now names.
TEST(CopyWorkItems, OwnersElsewhereCountAsRunningAndAnEarlierBootAsEnded) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const WorkOwner here = *WorkRecord::currentOwner();
    struct Case {
        const char* name;
        WorkOwner owner;
        bool removed;
    };
    WorkOwner otherNamespace = endedOwner(), otherHost = endedOwner(), earlierBoot = here;
    otherNamespace.pidNamespace += 1;
    otherHost.host += ".elsewhere";
    earlierBoot.bootId = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const Case cases[] = {
        {"another pid namespace", otherNamespace, false},
        {"another host", otherHost, false},
        {"an earlier boot, with a pid that runs now", earlierBoot, true},
        {"this boot, ended", endedOwner(), true},
        {"this boot, running", here, false},
    };
    QList<QByteArray> paths;
    for (const Case& c : cases) {
        paths.append(folder + '/' + workName(c.owner));
        makeLockedTree(paths.last());
        (void)leaveRecord(c.owner, {paths.last()});
    }
    CopyWorkItems::removeLeftovers();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(itemExists(paths[i]), !cases[i].removed) << cases[i].name;
        ::chmod((paths[i] + "/locked").constData(), 0755);
    }
}

// The record of an ended process that left nothing unfinished goes with the next sweep, wherever
// that sweep looks, so records of crashed or careless processes do not pile up for every later
// paste to read; a running process's record stays.
TEST(CopyWorkItems, AnEndedProcesssRecordWithNothingOpenIsRemoved) {
    QTemporaryDir dir;
    const QByteArray ended = leaveRecord(endedOwner(), {});
    const QByteArray running = leaveRecord(*WorkRecord::currentOwner(), {});
    CopyWorkItems::removeDeadIn(QFile::encodeName(dir.path()));
    EXPECT_FALSE(itemExists(ended));
    EXPECT_TRUE(itemExists(running));
    ::unlink(running.constData());
}

// A record that does not read exactly as one, or that someone else could have written, proves
// nothing: the sweep removes nothing of it.
TEST(CopyWorkItems, ARecordThatDoesNotReadExactlyRemovesNothing) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    struct Case {
        const char* name;
        QByteArray tail;
        mode_t mode;
    };
    const Case cases[] = {
        {"a line of another kind", "removed 1 2\n", 0600},
        {"a field that is not a number", "made 1 x 0 0 2f746d70\n", 0600},
        {"a finished item never made", "finished 2f6e6f6e65\n", 0600},
        {"a marker that leads out of its folder", "making folder 2f746d702f78 " + QByteArray("../x").toHex() + "\n", 0600},
        {"a kind of work item of its own", "making thing 2f746d702f78\n", 0600},
        {"a relative path", "making placeholder " + QByteArray("tmp/x").toHex() + "\n", 0600},
        {"a made line of seven fields", "made 1 2 0 0 0 2f746d702f78\n", 0600},
        {"a placeholder's moment without its nanoseconds", "making placeholder 2f746d702f78 5\n", 0600},
        {"a placeholder's moment past its second", "making placeholder 2f746d702f78 5 1000000000\n", 0600},
        {"a placeholder's moment of none", "making placeholder 2f746d702f78 0 0\n", 0600},
        {"a chosen item for no removal's work folder", "removing 1 2 0 0 2f746d702f78\n", 0600},
        {"a chosen item's arrival without its nanoseconds", "removing 1 2 0 0 5 2f746d702f78\n", 0600},
        {"a word to the user for no removal's work folder", "told waiting 2f746d702f78\n", 0600},
        {"a folder being emptied for no removal's work folder", "emptying 1 2 2f746d702f78\n", 0600},
        {"an item moved out for no removal's work folder", "moving 1 2 2f746d702f78\n", 0600},
        {"a NUL inside a line", QByteArray("finished 2f") + '\0' + "746d70\n", 0600},
        {"bytes that are no UTF-8", "finished \xff\xfe\n", 0600},
        {"a line of sixteen mebibytes", "making item 2f" + QByteArray(16 << 20, 'x') + "\n", 0600},
        {"a cut line followed by a whole one", "made 1 2 0 0 2f" + QByteArray("finished 2f746d70\n"), 0600},
        {"writable by others", {}, 0666},
    };
    for (const Case& c : cases) {
        const QByteArray path = folder + '/' + workName(endedOwner());
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        const QByteArray record = leaveRecord(endedOwner(), {path}, c.tail);
        ASSERT_EQ(::chmod(record.constData(), c.mode), 0);
        CopyWorkItems::removeLeftovers();
        EXPECT_TRUE(itemExists(path)) << c.name;
        ::unlink(record.constData());
    }
    // A link to a good record is not a record either.
    const QByteArray path = folder + '/' + workName(endedOwner());
    ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
    const QByteArray record = leaveRecord(endedOwner(), {path});
    ASSERT_EQ(::rename(record.constData(), (folder + "/elsewhere").constData()), 0);
    ASSERT_EQ(::symlink((folder + "/elsewhere").constData(), record.constData()), 0);
    CopyWorkItems::removeLeftovers();
    EXPECT_TRUE(itemExists(path)) << "a linked record";
    ::unlink(record.constData());
}


// A record whose last line was cut short, by a volume that filled up in the write or a crash
// (which may leave zeros), is read up to its last whole line: the work it names is swept.
TEST(CopyWorkItems, ARecordCutShortIsReadToItsLastWholeLine) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray tails[] = {"made 1 2 0 0 2f", "finished " + (folder + "/x").toHex().left(9), QByteArray(100, '\0'), "m"};
    for (const QByteArray& tail : tails) {
        const QByteArray path = folder + '/' + workName(endedOwner());
        makeLockedTree(path);
        const QByteArray record = leaveRecord(endedOwner(), {path}, tail);
        CopyWorkItems::removeLeftovers();
        EXPECT_FALSE(itemExists(path)) << "a record ending in " << tail.toHex().constData();
        EXPECT_FALSE(itemExists(record)) << "a record ending in " << tail.toHex().constData();
        if (itemExists(path)) ::chmod((path + "/locked").constData(), 0755);
        ::unlink(record.constData());
    }
}

// A sandboxed instance sees its own pids: its work item names a pid that here is another
// process, or none. The work of a process in another pid namespace (a child in pid and mount
// namespaces of its own, with its own /proc) stays through every sweep of this instance.
TEST(CopyWorkItems, WorkInAnotherPidNamespaceStaysThroughSweeps) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray work = folder + "/Tarnwell-Sandboxed-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    int swept[2], made[2];
    ASSERT_EQ(::pipe2(swept, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(made, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
            const QByteArray uid = QByteArray::number(::getuid()), gid = QByteArray::number(::getgid());
            if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(77);
            writeNativeFile("/proc/self/setgroups", "deny");
            writeNativeFile("/proc/self/uid_map", "0 " + uid + " 1");
            writeNativeFile("/proc/self/gid_map", "0 " + gid + " 1");
        }
        const pid_t sandboxed = ::fork();
        if (sandboxed < 0) ::_exit(77);
        if (sandboxed == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(77);
            if (PrivateFolders::makeAt(work)) ::_exit(3);
            (void)!::write(made[1], "m", 1);
            char done = 0;
            (void)!::read(swept[0], &done, 1);  // until this instance has swept
            ::_exit(itemExists(work) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(sandboxed, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
    }
    ::close(made[1]);
    char signal = 0;
    const bool ready = ::read(made[0], &signal, 1) == 1;
    if (ready) {
        CopyWorkItems::removeDeadIn(folder);
        (void)PrivateFolders::removeAbandoned(folder);
        CopyWorkItems::removeLeftovers();
    }
    (void)!::write(swept[1], "s", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const int end : {swept[0], swept[1], made[0]}) ::close(end);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "pid and mount namespaces need the right to make them";
    ASSERT_TRUE(ready);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the sandboxed process's work was swept";
}

// A copy whose flush to the disk fails is no copy: nothing is left under either name, and a move
// keeps its source.
TEST(CopyWorkItems, AFailedFlushLeavesNothingAndKeepsTheSource) {
    const bool otherVolume = shmIsAnotherVolume();
    struct Case {
        const char* name;
        bool moving;
        bool folder;
    };
    const Case cases[] = {{"file copy", false, false}, {"folder copy", false, true},
                          {"file move", true, false},  {"folder move", true, true}};
    for (const Case& c : cases) {
        if (c.moving && !otherVolume) continue;
        QTemporaryDir here, there(c.moving ? otherVolumeFolder() + "/flush-XXXXXX" : QDir::tempPath() + "/flush-XXXXXX");
        const QByteArray base = QFile::encodeName(here.path());
        QByteArray source = base + "/a.txt";
        if (c.folder) {
            ASSERT_EQ(::mkdir((base + "/tree").constData(), 0755), 0);
            source = base + "/tree";
            writeNativeFile(source + "/a.txt", "data");
        } else {
            writeNativeFile(source, "data");
        }
        const QByteArray target = QFile::encodeName(there.path()) + "/landed";
        injectSyncFailure(EIO);
        const FileResult result =
            c.moving ? moveWithoutReplacing(source, target) : copyWithoutReplacing(source, target);
        injectSyncFailure(0);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->code, EIO) << c.name;
        EXPECT_TRUE(namesIn(QFile::encodeName(there.path())).isEmpty()) << c.name << namesIn(QFile::encodeName(there.path())).join(" ").constData();
        EXPECT_EQ(readNativeFile(c.folder ? source + "/a.txt" : source), "data") << c.name;
    }
}

std::atomic<int> flushCalls{0};
void failTheFirstFlush() { injectSyncFailure(flushCalls.fetch_add(1) == 0 ? EIO : 0); }

// A flush that fails fails every item that waited for it: none of a pasted set is left under
// either name, every source stays, and the error names the file system that failed.
TEST(CopyWorkItems, AFailedFlushFailsTheWholeBatchAndKeepsEverySource) {
    const bool otherVolume = shmIsAnotherVolume();
    for (const bool moving : {false, true}) {
        if (moving && !otherVolume) continue;
        const char* what = moving ? "move" : "copy";
        QTemporaryDir here, there(moving ? otherVolumeFolder() + "/batchfail-XXXXXX" : QDir::tempPath() + "/batchfail-XXXXXX");
        const QByteArray origin = QFile::encodeName(here.path()), target = QFile::encodeName(there.path());
        ASSERT_EQ(::mkdir((origin + "/tree").constData(), 0755), 0);
        writeNativeFile(origin + "/tree/inner.txt", "inner");
        writeNativeFile(origin + "/a.txt", "a");
        writeNativeFile(origin + "/b.txt", "b");
        const QList<QByteArray> names = {"a.txt", "tree", "b.txt"};

        flushCalls.store(0);
        injectBeforeFlush(failTheFirstFlush);
        TransferWork work(jobsFor(origin, target, names), moving);
        work.run();
        injectBeforeFlush(nullptr);
        injectSyncFailure(0);

        EXPECT_TRUE(work.completed().isEmpty()) << what;
        ASSERT_EQ(work.failures().size(), names.size()) << what;
        // The temporary folder's own volume, which need not be the root's (a tmpfs /tmp).
        const QString fileSystem = moving ? QStringLiteral("/dev/shm") : QStorageInfo(QDir::tempPath()).rootPath();
        for (qsizetype i = 0; i < names.size(); ++i) {
            EXPECT_EQ(work.failures()[i].name, QString::fromUtf8(names[i])) << what;
            EXPECT_TRUE(work.failures()[i].error.contains(u'\u201C' + fileSystem + u'\u201D')) << what << ": "
                << work.failures()[i].error.toStdString();
        }
        EXPECT_TRUE(namesIn(target).isEmpty()) << what;
        EXPECT_EQ(namesIn(origin), (QList<QByteArray>{"a.txt", "b.txt", "tree"})) << what;
        EXPECT_EQ(readNativeFile(origin + "/tree/inner.txt"), "inner") << what;
    }
}


// On a file system whose renames cannot refuse to replace (renameat2 answers EINVAL to
// RENAME_NOREPLACE, as on some FUSE file systems), four processes paste the same 200 names, most
// of them folders, into one folder at once, all copied before any is placed: whoever places a
// name second takes the next free name instead, so every item of every paste is kept, none
// replaced and none failed.
TEST(CopyWorkItems, ConcurrentPastesWithoutNoReplaceRenamesKeepEveryItem) {
    constexpr int pastes = 4, count = 200;
    QTemporaryDir sources, there;
    const QByteArray target = QFile::encodeName(there.path());
    QList<QByteArray> names;
    QList<QByteArray> expected;
    for (int i = 0; i < count; ++i) names.append(i % 4 ? "item " + QByteArray::number(i) : "item " + QByteArray::number(i) + ".txt");
    for (int p = 0; p < pastes; ++p) {
        const QByteArray origin = QFile::encodeName(sources.path()) + "/paste " + QByteArray::number(p);
        ASSERT_EQ(::mkdir(origin.constData(), 0755), 0);
        for (const QByteArray& name : names) {
            const QByteArray contents = "paste " + QByteArray::number(p) + ", " + name;
            if (name.endsWith(".txt")) {
                writeNativeFile(origin + '/' + name, contents);
            } else {
                ASSERT_EQ(::mkdir((origin + '/' + name).constData(), 0755), 0);
                writeNativeFile(origin + '/' + name + "/inside.txt", contents);
            }
            expected.append(contents);
        }
    }
    int copied[2], place[2];
    ASSERT_EQ(::pipe(copied), 0);
    ASSERT_EQ(::pipe(place), 0);
    QList<pid_t> children;
    for (int p = 0; p < pastes; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            injectNoReplaceRefused(true);
            const QByteArray origin = QFile::encodeName(sources.path()) + "/paste " + QByteArray::number(p);
            CopyBatch batch(nullptr, [](const QByteArray&, const QByteArray& taken) { return taken + '+'; });
            QList<CopyBatch::Request> items;
            for (const QByteArray& name : names) items.append({origin + '/' + name, target + '/' + name});
            batch.add(items, false);
            char byte = 0;
            if (::write(copied[1], "c", 1) != 1 || ::read(place[0], &byte, 1) != 1) ::_exit(2);
            int failed = 0;
            for (const CopyBatch::Outcome& outcome : batch.end()) failed += outcome.result ? 1 : 0;
            ::_exit(failed == 0 ? 0 : 1);
        }
        children.append(child);
    }
    for (int p = 0; p < pastes; ++p) {
        char byte = 0;
        ASSERT_EQ(::read(copied[0], &byte, 1), 1);
    }
    ASSERT_EQ(::write(place[1], QByteArray(pastes, 'p').constData(), pastes), pastes);  // all place at once
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a paste failed an item";
    }
    for (const int end : {copied[0], copied[1], place[0], place[1]}) ::close(end);
    QList<QByteArray> found;
    for (const QByteArray& name : namesIn(target)) {
        struct stat facts {};
        ASSERT_EQ(::lstat((target + '/' + name).constData(), &facts), 0);
        found.append(readNativeFile(target + '/' + name + (S_ISDIR(facts.st_mode) ? "/inside.txt" : "")));
    }
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_TRUE(found == expected) << "items were lost or replaced";
}

std::atomic<int> flushes{0};
void countFlush() { flushes.fetch_add(1); }

// Items pasted together wait for the disk together: a few flushes for hundreds of files, not one
// each. (Batches also end two seconds after their first copy, so a very slow machine may take a
// few more.)
TEST(CopyWorkItems, ItemsPastedTogetherShareTheirFlushes) {
    const bool otherVolume = shmIsAnotherVolume();
    constexpr int count = 200;
    for (const bool moving : {false, true}) {
        if (moving && !otherVolume) continue;
        QTemporaryDir here, there(moving ? otherVolumeFolder() + "/batch-XXXXXX" : QDir::tempPath() + "/batch-XXXXXX");
        const QByteArray from = QFile::encodeName(here.path()), to = QFile::encodeName(there.path());
        QList<TransferJob> jobs;
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "file " + QByteArray::number(i) + ".txt";
            writeNativeFile(from + '/' + name, "contents of " + name);
            jobs.append({urlFromNativePath(from + '/' + name), urlFromNativePath(to + '/' + name)});
        }
        flushes.store(0);
        injectBeforeFlush(countFlush);
        TransferWork work(jobs, moving);
        work.run();
        injectBeforeFlush(nullptr);
        EXPECT_TRUE(work.failures().isEmpty()) << (moving ? "move" : "copy");
        EXPECT_EQ(work.completed().size(), count);
        EXPECT_EQ(namesIn(to).size(), count);
        EXPECT_EQ(readNativeFile(to + "/file 7.txt"), "contents of file 7.txt");
        EXPECT_EQ(namesIn(from).size(), moving ? 0 : count);
        EXPECT_GE(flushes.load(), 1);
        EXPECT_LE(flushes.load(), count / 10) << (moving ? "move" : "copy");
    }
}

}  // namespace
