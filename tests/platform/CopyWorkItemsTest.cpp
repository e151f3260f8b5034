#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/NativeFiles.h"
#include "fileops/TransferWork.h"
#include "platform/CopyWorkItems.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"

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

qint64 sizeOf(const QByteArray& path) {
    struct stat facts {};
    return ::lstat(path.constData(), &facts) == 0 ? qint64(facts.st_size) : -1;
}

// Waits until some item in `folder` holds data, so the copy into it is under way.
bool copyIsUnderWay(const QByteArray& folder) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        for (const QByteArray& name : namesIn(folder))
            if (sizeOf(folder + '/' + name) > 0) return true;
        ::usleep(200);
    }
    return false;
}

QByteArray deadOwnersName() {
    const ProcessStamp own = currentProcessStamp();
    return ".Tarnwell-Copy-" + ownerTag({own.pid, own.startTicks + 1}) + "-0b5d3a4e-3f0c-4c8e-9d2a-6f1e2b7c8d90";
}

// Moves to /dev/shm cross a volume where it is a file system of its own.
bool shmIsAnotherVolume() {
    struct stat shm {}, tmp {};
    return ::stat("/dev/shm", &shm) == 0 && ::stat(QFile::encodeName(QDir::tempPath()).constData(), &tmp) == 0 &&
           shm.st_dev != tmp.st_dev;
}

constexpr qint64 bigSize = qint64(1) << 30;

// A real child process copying (or moving to another volume) a large file through the transfer
// engine is killed mid-file: the final name never appears, the source stays whole, and the hidden
// work file is removed by the next copy into that folder or by the next start of the program.
TEST(CopyWorkItems, AKilledCopyLeavesNoFileUnderTheFinalName) {
    const bool otherVolume = shmIsAnotherVolume();
    struct Case {
        const char* name;
        bool moving;
    };
    for (const Case& c : {Case{"copy", false}, Case{"move to another volume", true}}) {
        if (c.moving && !otherVolume) continue;
        QTemporaryDir here, there(c.moving ? QStringLiteral("/dev/shm/tarnwell-kill-XXXXXX") : QDir::tempPath() + "/kill-XXXXXX");
        const QByteArray source = QFile::encodeName(here.path()) + "/big.bin";
        const QByteArray target = QFile::encodeName(there.path());
        writeNativeFile(QFile::encodeName(here.path()) + "/small.txt", "small");
        {
            // Sparse: a gibibyte to copy that costs the source no disk space.
            const int fd = ::open(source.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, bigSize), 0);
            ::close(fd);
        }

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TransferWork work({{urlFromNativePath(source), urlFromNativePath(target + "/big.bin")}}, c.moving);
            work.run();
            ::_exit(0);
        }
        const bool underWay = copyIsUnderWay(target);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(underWay) << c.name;
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": the copy ended before it was killed";

        EXPECT_FALSE(itemExists(target + "/big.bin")) << c.name;
        EXPECT_EQ(sizeOf(source), bigSize) << c.name;
        const QList<QByteArray> left = namesIn(target);
        ASSERT_EQ(left.size(), 1) << c.name;
        const std::optional<ProcessStamp> owner = CopyWorkItems::ownerOf(left[0]);
        ASSERT_TRUE(owner) << left[0].constData();
        EXPECT_EQ(owner->pid, child);

        if (c.moving) {
            CopyWorkItems::removeLeftovers();
            EXPECT_TRUE(namesIn(target).isEmpty()) << c.name << ": the next start clears it";
        } else {
            TransferWork next({{urlFromNativePath(QFile::encodeName(here.path()) + "/small.txt"),
                                urlFromNativePath(target + "/small.txt")}},
                              false);
            next.run();
            EXPECT_EQ(namesIn(target), QList<QByteArray>{"small.txt"}) << c.name << ": the next copy clears it";
        }
    }
}

// Only work items of processes that have ended go; the work of a running process and anything
// merely named alike stay.
TEST(CopyWorkItems, OnlyDeadProcessesWorkIsRemoved) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray dead = deadOwnersName();
    const QByteArray running = CopyWorkItems::newName();
    const QList<QByteArray> alike = {".Tarnwell-Copy-junk", dead + "x", dead.left(dead.size() - 1) + "g",
                                     ".Tarnwell-Compress-" + dead.mid(15)};
    // The dead copy of a read-only folder: its folders must get write permission back to go.
    ASSERT_EQ(::mkdir((folder + '/' + dead).constData(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + '/' + dead + "/locked").constData(), 0755), 0);
    writeNativeFile(folder + '/' + dead + "/locked/file", "x");
    ASSERT_EQ(::chmod((folder + '/' + dead + "/locked").constData(), 0555), 0);
    for (const QByteArray& name : QList<QByteArray>{running} + alike) writeNativeFile(folder + '/' + name, "keep");
    // Another user's, where this test may give a file away: its process may be one we cannot see.
    QList<QByteArray> kept = QList<QByteArray>{running} + alike;
    const QByteArray othersName = dead.left(dead.size() - 1) + (dead.endsWith('0') ? "1" : "0");
    writeNativeFile(folder + '/' + othersName, "theirs");
    if (::lchown((folder + '/' + othersName).constData(), 65534, 65534) == 0) kept.append(othersName);
    else ::unlink((folder + '/' + othersName).constData());

    CopyWorkItems::removeDeadIn(folder);
    QList<QByteArray> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder), expected);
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
        QTemporaryDir here, there(c.moving ? QStringLiteral("/dev/shm/tarnwell-flush-XXXXXX") : QDir::tempPath() + "/flush-XXXXXX");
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
        EXPECT_TRUE(namesIn(QFile::encodeName(there.path())).isEmpty()) << c.name;
        EXPECT_EQ(readNativeFile(c.folder ? source + "/a.txt" : source), "data") << c.name;
    }
}

}  // namespace
