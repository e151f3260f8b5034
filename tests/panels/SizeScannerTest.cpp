#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <linux/magic.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "common/TestDir.h"
#include "panels/PropertiesSizeScanner.h"
#include "panels/ScannerSeams.h"
#include "platform/Dispatch.h"

namespace {

using PropertiesSizeScanner::scan;

QUrl url(const TestDir& dir, const QString& relative) { return QUrl::fromLocalFile(dir.path(relative)); }

qint64 allocationOf(const QString& path) {
    struct stat info {};
    lstat(QFile::encodeName(path).constData(), &info);
    return qint64(info.st_blocks) * 512;
}

// Folders the process holds open. Only folders: a pool thread that starts during a scan opens
// a descriptor of its own, which the walk never leaked.
int openDescriptors() {
    int folders = 0;
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System)) {
        struct stat info {};
        if (stat(QFile::encodeName(QStringLiteral("/proc/self/fd/") + name).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            ++folders;
    }
    return folders;
}

// Every file of TestDir holds its own name, so a file's size is its name's length in bytes.
qint64 sizeOf(const QStringList& names) {
    qint64 total = 0;
    for (const QString& name : names) total += name.toUtf8().size();
    return total;
}

TEST(SizeScanner, CountsAWholeTreeWithItsHiddenItemsPackagesLinksAndHardLinksOnce) {
    const QStringList files = {"top/a.txt", "top/b.txt", "top/c.txt", "top/one/d.txt", "top/two/e.txt",
                               "top/.hidden", "top/Thing.app/Contents/f.txt"};
    TestDir dir(files);
    dir.create({"outside/big.bin"});
    // A link to a folder outside counts as one item of its own size, never as that folder.
    ASSERT_EQ(symlink("../outside", QFile::encodeName(dir.path("top/link")).constData()), 0);
    // A second name of a file already counted adds nothing.
    ASSERT_EQ(link(QFile::encodeName(dir.path("top/a.txt")).constData(),
                   QFile::encodeName(dir.path("top/one/hard.txt")).constData()), 0);

    const PropertiesSizeSummary summary = scan({url(dir, "top")});

    EXPECT_EQ(summary.files, 8);    // seven files and the link
    EXPECT_EQ(summary.folders, 4);  // one, two, Thing.app, Contents; not top itself
    EXPECT_EQ(summary.unreadable, 0);
    EXPECT_EQ(summary.unavailableAllocation, 0);
    EXPECT_FALSE(summary.cancelled);
    EXPECT_EQ(summary.logicalBytes, sizeOf(files) + qint64(strlen("../outside")));
    qint64 allocated = allocationOf(dir.path("top/link"));
    for (const QString& name : files) allocated += allocationOf(dir.path(name));
    EXPECT_EQ(summary.allocatedBytes, allocated);
}

TEST(SizeScanner, SparseFilesCountTheirLengthAsSizeAndTheirBlocksOnDisk) {
    TestDir dir({"folder/"});
    QFile sparse(dir.path("folder/sparse.img"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(50'000'000));
    sparse.close();

    const PropertiesSizeSummary summary = scan({url(dir, "folder")});
    EXPECT_EQ(summary.logicalBytes, 50'000'000);
    EXPECT_EQ(summary.allocatedBytes, allocationOf(dir.path("folder/sparse.img")));
    EXPECT_LT(summary.allocatedBytes, 50'000'000);
}

TEST(SizeScanner, GivenItemsCountOnceWhereverTheyLie) {
    TestDir dir({"folder/inner.txt", "folder/sub/deep.txt", "loose.txt", "target/x.txt"});
    ASSERT_EQ(symlink("target", QFile::encodeName(dir.path("linked")).constData()), 0);
    struct Case {
        const char* what;
        QList<QUrl> urls;
        qint64 files;
        qint64 folders;
        qint64 bytes;
    };
    const QString inner = "folder/inner.txt";
    const Case cases[] = {
        {"nothing", {}, 0, 0, 0},
        {"a file alone", {url(dir, "loose.txt")}, 1, 0, sizeOf({"loose.txt"})},
        {"a folder and a file inside it, file first",
         {url(dir, inner), url(dir, "folder")}, 2, 1, sizeOf({inner, "folder/sub/deep.txt"})},
        {"a folder and the same file by a roundabout path",
         {url(dir, "folder"), QUrl::fromLocalFile(dir.path("folder/sub/../inner.txt"))}, 2, 1,
         sizeOf({inner, "folder/sub/deep.txt"})},
        {"a folder given twice", {url(dir, "folder"), url(dir, "folder/")}, 2, 1, sizeOf({inner, "folder/sub/deep.txt"})},
        {"a link to a folder, given", {url(dir, "linked")}, 1, 0, qint64(strlen("target"))},
        {"an item that does not exist", {url(dir, "missing")}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PropertiesSizeSummary summary = scan(c.urls);
        EXPECT_EQ(summary.files, c.files) << c.what;
        EXPECT_EQ(summary.folders, c.folders) << c.what;
        EXPECT_EQ(summary.logicalBytes, c.bytes) << c.what;
        EXPECT_EQ(summary.unreadable, QString(c.what).contains("not exist") ? 1 : 0) << c.what;
        EXPECT_FALSE(summary.cancelled) << c.what;
    }
}

TEST(SizeScanner, AFolderThatRefusesToBeReadLeavesTheRestCounted) {
    TestDir dir({"top/a.txt", "top/locked/secret.txt", "top/locked/more/x.txt", "top/open/b.txt"});
    // The suite runs as root, for whom no folder refuses; the opener refuses in its place.
    ScannerSeams seams;
    seams.refuse("locked");

    const PropertiesSizeSummary summary = scan({url(dir, "top")});
    EXPECT_EQ(summary.unreadable, 1);
    EXPECT_EQ(summary.files, 2);
    EXPECT_EQ(summary.folders, 2);  // locked is seen, only its contents are not
    EXPECT_EQ(summary.logicalBytes, sizeOf({"top/a.txt", "top/open/b.txt"}));
}

TEST(SizeScanner, TreesDeeperThanTheOpenFolderLimitAreWalkedToTheBottom) {
    TestDir dir;
    QString path = "deep";
    QStringList files;
    for (int level = 0; level < 150; ++level) {
        files.append(path + "/f");
        path += "/d";
    }
    dir.create(files);
    const int before = openDescriptors();

    const PropertiesSizeSummary summary = scan({url(dir, "deep")});
    EXPECT_EQ(summary.files, 150);
    EXPECT_EQ(summary.folders, 149);
    EXPECT_EQ(summary.unreadable, 0);
    EXPECT_EQ(openDescriptors(), before) << "every folder the walk opened is closed again";
}

TEST(SizeScanner, VirtualFileSystemsAreNotMeasured) {
    struct statfs info {};
    if (statfs("/proc", &info) != 0 || info.f_type != PROC_SUPER_MAGIC) GTEST_SKIP() << "no /proc here";
    // /proc/kcore alone would claim the whole address space.
    const PropertiesSizeSummary summary = scan({QUrl::fromLocalFile("/proc")});
    EXPECT_EQ(summary.files, 0);
    EXPECT_EQ(summary.logicalBytes, 0);
    EXPECT_EQ(summary.unreadable, 0);
}

TEST(SizeScanner, StopsWhenAskedAndSaysSo) {
    TestDir dir({"top/a/1", "top/a/2", "top/b/3", "top/c/4"});
    const PropertiesSizeSummary before = scan({url(dir, "top")}, [] { return true; });
    EXPECT_TRUE(before.cancelled);
    EXPECT_EQ(before, (PropertiesSizeSummary{0, 0, 0, 0, 0, 0, true}));

    int asked = 0;
    const PropertiesSizeSummary midway = scan({url(dir, "top")}, [&asked] { return ++asked > 3; });
    EXPECT_TRUE(midway.cancelled);
    EXPECT_LT(midway.files + midway.folders, 7);
}

TEST(SizeScanner, ReportsRunningTotalsThatClimbToTheFinalOnes) {
    QStringList names;
    for (int i = 0; i < 40; ++i) names.append(QString("top/sub%1/file%2").arg(i % 4).arg(i));
    TestDir dir(names);
    ScannerSeams seams;
    seams.reportEveryItem();

    QList<PropertiesSizeSummary> reports;
    const PropertiesSizeSummary final =
        scan({url(dir, "top")}, {}, [&reports](const PropertiesSizeSummary& running) { reports.append(running); });
    ASSERT_GT(reports.size(), 10);
    for (int i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].files + reports[i].folders, reports[i - 1].files + reports[i - 1].folders);
        EXPECT_GE(reports[i].logicalBytes, reports[i - 1].logicalBytes);
    }
    EXPECT_LE(reports.last().files, final.files);
    EXPECT_EQ(final.files, 40);
    EXPECT_EQ(final.folders, 4);
}


// The walk spreads over idle threads by handing subfolders over; these trees are wide enough
// that several threads take part, so what they share is shared correctly.
TEST(SizeScanner, AWideTreeWalkedOnSeveralThreadsCountsAsOneWalkWould) {
    const int branches = 24;
    QStringList files;
    for (int b = 0; b < branches; ++b) {
        const QString branch = QString("wide/b%1/").arg(b);
        files << branch + "x0.txt" << branch + "x1.txt" << branch + "x2.txt" << branch + "deep/y.txt"
              << branch + "deep/deeper/z.txt";
    }
    TestDir dir(files);
    int locked = 0;
    for (int b = 0; b < branches; ++b) {
        const QString branch = QString("wide/b%1/").arg(b);
        // A link back up would be a loop if it were followed.
        ASSERT_EQ(symlink("..", QFile::encodeName(dir.path(branch + "up")).constData()), 0);
        // Every branch holds another name of one file, so the threads meet it at once.
        if (b > 0) {
            ASSERT_EQ(link(QFile::encodeName(dir.path("wide/b0/x0.txt")).constData(),
                           QFile::encodeName(dir.path(branch + "same")).constData()), 0);
        }
        if (b % 4 == 0) {
            dir.create({branch + "locked/secret.txt"});
            ++locked;
        }
        // A folder whose name is no text, holding a file, and a pipe: names go between threads
        // as the bytes they are, and a pipe is measured, never opened.
        const QByteArray odd = QFile::encodeName(dir.path(branch)) + "\xff\xfe";
        ASSERT_EQ(mkdir(odd.constData(), 0755), 0);
        const int file = open((odd + "/f").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(write(file, "12345", 5), 5);
        close(file);
        ASSERT_EQ(mkfifo(QFile::encodeName(dir.path(branch + "pipe")).constData(), 0644), 0);
    }
    ScannerSeams seams;
    seams.refuse("locked");
    // Refused folders beside the branches too: these are the ones most often opened by one
    // thread for another.
    for (int k = 0; k < 6; ++k) {
        dir.create({QString("wide/shut%1/secret.txt").arg(k)});
        seams.refuse(QString("shut%1").arg(k).toUtf8());
        ++locked;
    }

    PropertiesSizeSummary expected;
    expected.files = files.size() + branches * 3;  // and in each branch the link back up, the pipe, the odd folder's file
    expected.folders = branches * 4 + locked;
    expected.unreadable = locked;
    expected.logicalBytes = sizeOf(files) + branches * qint64(strlen("..") + 5);
    for (const QString& name : files) expected.allocatedBytes += allocationOf(dir.path(name));
    for (int b = 0; b < branches; ++b) {
        const QString branch = QString("wide/b%1/").arg(b);
        expected.allocatedBytes += allocationOf(dir.path(branch + "up")) + allocationOf(dir.path(branch + "pipe"));
        struct stat info {};
        lstat((QFile::encodeName(dir.path(branch)) + "\xff\xfe/f").constData(), &info);
        expected.allocatedBytes += qint64(info.st_blocks) * 512;
    }

    struct Case {
        const char* what;
        QList<QUrl> urls;
    };
    const Case cases[] = {
        {"the tree", {url(dir, "wide")}},
        {"the tree with a branch and a file of it", {url(dir, "wide/b3"), url(dir, "wide"), url(dir, "wide/b5/x1.txt")}},
    };
    for (const Case& c : cases) {
        for (int run = 0; run < 10; ++run) {
            const PropertiesSizeSummary summary = scan(c.urls);
            ASSERT_EQ(summary, expected) << c.what << ", run " << run << ": " << summary.files << " files, "
                                         << summary.folders << " folders, " << summary.unreadable << " unreadable, "
                                         << summary.logicalBytes << " bytes";
        }
    }
}

TEST(SizeScanner, BranchesDeeperThanTheOpenFolderLimitAreFollowedToTheBottomOnEveryThread) {
    TestDir dir;
    QStringList files;
    const int branches = 4;
    const int depth = 60;
    for (int b = 0; b < branches; ++b) {
        QString path = QString("deep/b%1").arg(b);
        for (int level = 0; level < depth; ++level) {
            files.append(path + "/f");
            path += "/d";
        }
    }
    dir.create(files);
    const int before = openDescriptors();

    const PropertiesSizeSummary summary = scan({url(dir, "deep")});
    EXPECT_EQ(summary.files, branches * depth);
    EXPECT_EQ(summary.folders, branches * depth);  // the branches and the d folders below each
    EXPECT_EQ(summary.unreadable, 0);
    EXPECT_EQ(summary.logicalBytes, sizeOf(files));
    EXPECT_EQ(openDescriptors(), before) << "every folder the walk opened is closed again";
}

TEST(SizeScanner, AYesStopsEveryThreadAndLeavesNoFolderOpen) {
    // Few large branches: a thread that went on after the yes would walk a whole one.
    QStringList files;
    int folders = 0;
    for (int b = 0; b < 4; ++b) {
        ++folders;
        for (int s = 0; s < 120; ++s) {
            files.append(QString("wide/b%1/s%2/f").arg(b).arg(s));
            ++folders;
        }
    }
    TestDir dir(files);
    ScannerSeams seams;
    const int before = openDescriptors();

    // The yes comes once a quarter of the folders have been opened, whichever thread opened
    // them; by then the other threads have their branches.
    const PropertiesSizeSummary summary = scan({url(dir, "wide")}, [&seams, folders] { return seams.opened() >= folders / 4; });
    EXPECT_TRUE(summary.cancelled);
    EXPECT_LT(seams.opened(), folders / 2) << "the other threads walked on after the yes";
    EXPECT_LT(summary.files, files.size());
    EXPECT_EQ(openDescriptors(), before) << "folders opened for another thread are closed too";
}

TEST(SizeScanner, AScanThatRunsForLongLeavesTheSharedPoolToOtherJobs) {
    QStringList files;
    for (int b = 0; b < 16; ++b) files.append(QString("top/b%1/s/f").arg(b));
    files.append("top/slow/f");
    TestDir dir(files);
    ScannerSeams seams;
    seams.hold("slow");
    Dispatch::SerialQueue scanning;
    PropertiesSizeSummary summary;
    scanning.async([&] { summary = scan({url(dir, "top")}); });
    ASSERT_TRUE(seams.waitUntilHeld());

    // Copies, previews and thumbnails run on the shared pool, as many at once as it has
    // threads; none waits for the scan to end.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int jobs = pool->maxThreadCount();
    QSemaphore started, finish;
    for (int i = 0; i < jobs; ++i)
        Dispatch::onPool([&] {
            started.release();
            finish.acquire();
        });
    EXPECT_TRUE(started.tryAcquire(jobs, 30'000)) << started.available() << " of " << jobs << " jobs started";
    finish.release(jobs);

    seams.release();
    scanning.waitUntilIdle();
    pool->waitForDone();
    EXPECT_EQ(summary.files, files.size());
}

}  // namespace
