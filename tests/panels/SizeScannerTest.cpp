#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <linux/magic.h>
#include <unistd.h>

#include <atomic>

#include "common/TestDir.h"
#include "panels/PropertiesSizeScanner.h"
#include "panels/ScannerSeams.h"

namespace {

using PropertiesSizeScanner::scan;

QUrl url(const TestDir& dir, const QString& relative) { return QUrl::fromLocalFile(dir.path(relative)); }

qint64 allocationOf(const QString& path) {
    struct stat info {};
    lstat(QFile::encodeName(path).constData(), &info);
    return qint64(info.st_blocks) * 512;
}

int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size()); }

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

}  // namespace
