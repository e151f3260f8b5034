#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "ExplorerFixture.h"
#include "common/Waiting.h"
#include "common/PaintCounter.h"
#include "common/AsNobody.h"
#include "common/FatVolume.h"
#include "common/PrivateMounts.h"
#include "common/NativeFiles.h"
#include "common/QtPrinters.h"
#include "explorer/FolderListing.h"
#include "explorer/SortOrder.h"
#include "fileops/Recorded.h"
#include "platform/FolderWatcher.h"
#include "platform/NativePath.h"

namespace {

// Runs a program to completion with its arguments, as another application changing the disk.
void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

TEST(FolderWatcher, ReportsItemsAppearingAndDisappearingOnce) {
    TestDir dir({"existing.txt"});
    int reports = 0;
    FolderWatcher watcher(dir.path(), [&] { ++reports; });
    ASSERT_TRUE(watcher.isWatching());

    run("/usr/bin/touch", {dir.path("new.txt")});
    ASSERT_TRUE(waitUntilEqual([&] { return reports; }, 1));

    // A burst of 50 creations reaches the main thread before it turns: one report.
    QStringList many;
    for (int i = 0; i < 50; ++i) many.append(dir.path(QStringLiteral("burst%1").arg(i)));
    run("/usr/bin/touch", many);
    ASSERT_TRUE(waitUntilEqual([&] { return reports; }, 2));
    spin(300);
    EXPECT_EQ(reports, 2);

    run("/usr/bin/mv", {dir.path("new.txt"), dir.path("renamed.txt")});
    ASSERT_TRUE(waitUntilEqual([&] { return reports; }, 3));
    run("/usr/bin/rm", {dir.path("renamed.txt")});
    ASSERT_TRUE(waitUntilEqual([&] { return reports; }, 4));
}

// The names each change touched are handed over, so a window can look at those items alone; a
// change that names cannot describe (the folder itself moved, events the kernel dropped) says so.
TEST(FolderWatcher, HandsOverTheNamesThatChanged) {
    TestDir dir({"a.txt", "b.txt", "sub/"});
    const QByteArray folder = QFile::encodeName(dir.path());
    FolderWatcher watcher(dir.path(), [] {});
    FolderWatcher inner(dir.path("sub"), [] {});
    writeNativeFile(folder + "/c.txt", "new");
    writeNativeFile(folder + "/.hidden", "new");
    writeNativeFile(folder + "/\xff", "not text");
    ASSERT_EQ(::unlink((folder + "/a.txt").constData()), 0);
    ASSERT_EQ(::rename((folder + "/b.txt").constData(), (folder + "/d.txt").constData()), 0);
    // Read straight from the kernel's queue, without waiting for a report.
    const FolderChanges changes = watcher.takeChanges();
    EXPECT_FALSE(changes.unknown);
    EXPECT_EQ(changes.names, QSet<QByteArray>({"c.txt", ".hidden", "\xff", "a.txt", "b.txt", "d.txt"}));
    EXPECT_TRUE(watcher.takeChanges().isEmpty()) << "taken once";

    ASSERT_EQ(::rename((folder + "/sub").constData(), (folder + "/moved").constData()), 0);
    EXPECT_TRUE(inner.takeChanges().unknown) << "the watched folder itself moved";
    EXPECT_EQ(watcher.takeChanges().names, QSet<QByteArray>({"sub", "moved"}));
    ::unlink((folder + "/\xff").constData());

    // More events than the kernel queues: some were lost, and no name can say which.
    QFile limit("/proc/sys/fs/inotify/max_queued_events");
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const int most = limit.readAll().trimmed().toInt();
    if (most <= 0 || most > 100000) GTEST_SKIP() << "the kernel queues " << most << " events";
    for (int i = 0; i <= most / 2; ++i) {
        const QByteArray from = folder + (i % 2 ? "/e.txt" : "/c.txt"), to = folder + (i % 2 ? "/c.txt" : "/e.txt");
        ASSERT_EQ(::rename(from.constData(), to.constData()), 0);
    }
    EXPECT_TRUE(watcher.takeChanges().unknown);
}

// Names that were only removed or moved away since they were last handed over are told apart,
// for a window to take their rows out without looking them up: a name made or moved in since,
// gone again or not, is looked up.
TEST(FolderWatcher, TellsWhichNamesAreGone) {
    TestDir dir({"a.txt", "b.txt", "c.txt"});
    const QByteArray folder = QFile::encodeName(dir.path());
    FolderWatcher watcher(dir.path(), [] {});
    ASSERT_EQ(::unlink((folder + "/a.txt").constData()), 0);
    ASSERT_EQ(::rename((folder + "/b.txt").constData(), (folder + "/d.txt").constData()), 0);
    ASSERT_EQ(::unlink((folder + "/c.txt").constData()), 0);
    writeNativeFile(folder + "/c.txt", "made again");
    writeNativeFile(folder + "/e.txt", "brief");
    ASSERT_EQ(::unlink((folder + "/e.txt").constData()), 0);
    FolderChanges changes = watcher.takeChanges();
    EXPECT_EQ(changes.names, QSet<QByteArray>({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
    EXPECT_EQ(changes.gone, QSet<QByteArray>({"a.txt", "b.txt"}));

    // Taken a part at a time, each part holds its own; names gone come along uncounted.
    ASSERT_EQ(::unlink((folder + "/d.txt").constData()), 0);
    writeNativeFile(folder + "/g.txt", {});
    writeNativeFile(folder + "/h.txt", {});
    changes = watcher.takeChanges(1);
    EXPECT_EQ(changes.names, QSet<QByteArray>({"d.txt", "g.txt"}));
    EXPECT_EQ(changes.gone, QSet<QByteArray>({"d.txt"}));
    changes = watcher.takeChanges();
    EXPECT_EQ(changes.names, QSet<QByteArray>({"h.txt"}));
    EXPECT_TRUE(changes.gone.isEmpty());
}

// A burst of removals, however large, is handed over in one go: its names cost no look-up. Taken
// a few hundred names at a time, a window fell seconds behind a `find -delete`, and past the bound
// on names waiting it listed the whole folder again while it was being emptied. Names to look up
// still come a part at a time, in the order they came.
TEST(FolderWatcher, ABurstOfRemovalsIsHandedOverWhole) {
    TestDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const auto path = [&folder](const char* stem, int i) { return folder + '/' + stem + QByteArray::number(100000 + i); };
    constexpr int removed = 70000;
    for (int i = 0; i < removed; ++i) writeNativeFile(path("r", i), {});
    FolderWatcher watcher(dir.path(), [] {});
    for (int i = 0; i < removed; ++i) {
        ASSERT_EQ(::unlink(path("r", i).constData()), 0);
        // Read from the kernel often enough that it drops nothing, without taking the names.
        if (i % 2000 == 0) (void)watcher.folderStillExists();
    }
    for (int i = 0; i < 300; ++i) writeNativeFile(path("m", i), {});
    FolderChanges part = watcher.takeChanges(100);
    ASSERT_FALSE(part.unknown);
    EXPECT_EQ(part.gone.size(), removed);
    EXPECT_EQ(part.names.size(), removed + 100);
    EXPECT_TRUE(part.names.contains("m100099"));
    EXPECT_FALSE(part.names.contains("m100100"));
    part = watcher.takeChanges(100);
    EXPECT_EQ(part.names.size(), 100);
    EXPECT_TRUE(part.gone.isEmpty());
}

// Two names exchanged (renameat2's RENAME_EXCHANGE, as `mv --exchange` and programs that swap
// two files atomically do) hold an item each all along, though the second name's last event is a
// move away: neither is left gone, in one folder or across two, whether a read finds an exchange
// whole or falls between its halves (a name gone in one read and back in the next is the window
// taking its row out and in again, as for any name moved away and back).
TEST(FolderWatcher, NamesExchangedAreNeverLeftGone) {
    TestDir dir({"a.txt", "b.txt", "other/c.txt"});
    const QByteArray folder = QFile::encodeName(dir.path());
    FolderWatcher watcher(dir.path(), [] {});
    FolderWatcher other(dir.path("other"), [] {});
    const auto exchange = [&folder](const char* from, const char* to) {
        return ::renameat2(AT_FDCWD, (folder + from).constData(), AT_FDCWD, (folder + to).constData(), RENAME_EXCHANGE);
    };
    if (exchange("/a.txt", "/b.txt") != 0) GTEST_SKIP() << "no exchange here: " << strerror(errno);
    FolderChanges changes = watcher.takeChanges();
    EXPECT_EQ(changes.names, QSet<QByteArray>({"a.txt", "b.txt"}));
    EXPECT_EQ(changes.gone, QSet<QByteArray>());
    // Across two folders, each way: the folder of the second name hears it moved in, then away.
    ASSERT_EQ(exchange("/other/c.txt", "/b.txt"), 0);
    ASSERT_EQ(exchange("/a.txt", "/other/c.txt"), 0);
    changes = watcher.takeChanges();
    EXPECT_EQ(changes.names, QSet<QByteArray>({"a.txt", "b.txt"}));
    EXPECT_EQ(changes.gone, QSet<QByteArray>());
    changes = other.takeChanges();
    EXPECT_EQ(changes.names, QSet<QByteArray>({"c.txt"}));
    EXPECT_EQ(changes.gone, QSet<QByteArray>());

    // Exchanged by another thread, one exchange at a time, while the changes are taken as fast
    // as they come: once an exchange is over, the last word on each name is that it is there.
    // A read falls between two halves about once in a thousand exchanges.
    std::atomic<int> asked{0}, over{0};
    std::atomic<bool> stop{false};
    std::thread exchanging([&] {
        const char* const pairs[][2] = {{"/a.txt", "/b.txt"}, {"/other/c.txt", "/b.txt"}, {"/a.txt", "/other/c.txt"}};
        for (int round = 1;; ++round) {
            while (asked.load() < round)
                if (stop) return;
                else std::this_thread::yield();
            if (exchange(pairs[round % 3][0], pairs[round % 3][1]) != 0) {
                over = -1;
                return;
            }
            over = round;
        }
    });
    QHash<QByteArray, bool> gone, goneOther;
    const auto take = [&] {
        for (auto [from, last] : {std::pair(&watcher, &gone), std::pair(&other, &goneOther)}) {
            const FolderChanges taken = from->takeChanges();
            for (const QByteArray& name : taken.names) last->insert(name, taken.gone.contains(name));
        }
    };
    QElapsedTimer clock;
    clock.start();
    int round = 1;
    QByteArray left;
    for (; round <= 30000 && clock.elapsed() < 3000 && left.isEmpty(); ++round) {
        asked = round;
        while (over.load() != round && over.load() >= 0) take();
        if (over.load() < 0) break;
        take();
        for (const auto& [last, name] : {std::pair(&gone, "a.txt"), std::pair(&gone, "b.txt"), std::pair(&goneOther, "c.txt")})
            if (last->value(name)) left = name;
    }
    stop = true;
    exchanging.join();
    EXPECT_GE(over.load(), 0) << "exchange " << round << " refused";
    EXPECT_EQ(left, QByteArray()) << "after exchange " << round - 1;
}

// A file is written after its name appears (a download, another program's copy): once it is
// closed, the window reads that one item again and shows its size and date, and a log file
// appended to costs a look at that file alone.
TEST(FolderWatcher, AFileWrittenAfterItAppearedShowsWhatWasWritten) {
    ExplorerFixture f({"log.txt", "other.txt"});
    QSignalSpy resets(f.window->table->model(), &QAbstractItemModel::modelReset);
    const QByteArray path = QFile::encodeName(f.dir.path("download.bin"));
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_TRUE(waitUntil([&] { return f.rowOf("download.bin") >= 0; }));
    EXPECT_EQ(f.window->entries[f.rowOf("download.bin")].size, 0);
    ASSERT_EQ(::write(file, QByteArray(5000, 'x').constData(), 5000), 5000);
    ::close(file);
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->entries[f.rowOf("download.bin")].size; }, 5000));

    run("/usr/bin/touch", {"-d", "2001-02-03 04:05", f.dir.path("other.txt")});
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->entries[f.rowOf("other.txt")].modified.value_or(QDateTime()).date().year(); }, 2001));
    EXPECT_EQ(resets.count(), 0);

    FolderWatcher watcher(f.dir.path(), [] {});
    QFile log(f.dir.path("log.txt"));
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("more");
    log.close();
    const FolderChanges changes = watcher.takeChanges();
    EXPECT_FALSE(changes.unknown);
    EXPECT_EQ(changes.names, QSet<QByteArray>({"log.txt"}));
}

// A report's callback that takes the changes reads the kernel's queue again: what it reads
// there is its own and asks for no report, and what comes in after its take waits for the
// pause the report earned, then is reported, not dropped. Another watcher reading the shared
// queue meanwhile hands this one names after its take.
TEST(FolderWatcher, WhatComesWhileAReportIsTakenInIsReportedAfterItsPause) {
    TestDir dir({"other/"});
    const QByteArray folder = QFile::encodeName(dir.path());
    FolderWatcher other(dir.path("other"), [] {});
    QList<QSet<QByteArray>> reports;
    QElapsedTimer clock;
    qint64 firstEnded = 0, secondBegan = 0;
    std::unique_ptr<FolderWatcher> watcher;
    watcher = std::make_unique<FolderWatcher>(dir.path(), [&] {
        if (reports.size() == 1) secondBegan = clock.elapsed();
        QSet<QByteArray> names = watcher->takeChanges().names;
        if (reports.isEmpty()) {
            writeNativeFile(folder + "/b.txt", "read by this take");
            names.unite(watcher->takeChanges().names);
            writeNativeFile(folder + "/c.txt", "read by the other watcher");
            (void)other.takeChanges();
            // A take-in that costs a while earns a pause three times as long.
            QThread::msleep(100);
            firstEnded = clock.elapsed();
        }
        reports.append(names);
    });
    clock.start();
    writeNativeFile(folder + "/a.txt", "first");
    ASSERT_TRUE(waitUntilEqual([&] { return reports.size(); }, qsizetype(2)));
    QTest::qWait(200);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0], QSet<QByteArray>({"a.txt", "b.txt"}));
    EXPECT_EQ(reports[1], QSet<QByteArray>({"c.txt"}));
    EXPECT_GE(secondBegan - firstEnded, 290);
}

// A burst of thousands of names (a put back of a whole folder) is taken a part at a time, the
// first to change first, so each take-in holds the main thread briefly; the rest is reported
// after the pause. While parts are being taken, the names keep coming past the count beyond
// which a burst is otherwise left to a listing of the whole folder, which would hold the main
// thread as long as the whole folder takes to read.
TEST(FolderWatcher, ALargeBurstIsTakenAPartAtATimeInTheOrderItCame) {
    TestDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const auto name = [](int i) { return QByteArray::number(100000 + i); };
    FolderWatcher watcher(dir.path(), [] {});
    for (int i = 0; i < 3000; ++i) writeNativeFile(folder + '/' + name(i), {});
    QSet<QByteArray> first;
    for (int i = 0; i < 1000; ++i) first.insert(name(i));
    const FolderChanges part = watcher.takeChanges(1000);
    EXPECT_FALSE(part.unknown);
    EXPECT_EQ(part.names, first);

    // Read from the kernel often enough that it drops nothing: only the watcher's own count can
    // give up on the names.
    qsizetype taken = part.names.size();
    for (int i = 3000; i < 75000; ++i) {
        writeNativeFile(folder + '/' + name(i), {});
        if (i % 2000 == 0) {
            const FolderChanges more = watcher.takeChanges(100);
            ASSERT_FALSE(more.unknown) << "after " << i << " items";
            taken += more.names.size();
        }
    }
    const FolderChanges rest = watcher.takeChanges(1000000);
    ASSERT_FALSE(rest.unknown);
    EXPECT_EQ(taken + rest.names.size(), 75000);
    EXPECT_TRUE(rest.names.contains(name(74999)));
}

TEST(FolderWatcher, NothingToWatchIsQuiet) {
    TestDir dir({"file.txt"});
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.path("pipe")).constData(), 0600), 0);
    for (const QString& path : {dir.path("missing"), dir.path("file.txt"), dir.path("pipe")}) {
        FolderWatcher watcher(path, [] {});
        EXPECT_FALSE(watcher.isWatching()) << path.toStdString();
    }
}

int inotifyInstances() {
    int count = 0;
    for (const QFileInfo& link : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (link.symLinkTarget().contains("inotify")) ++count;
    return count;
}

// The kernel grants each user 128 inotify instances, shared with every program: a window per
// instance would run out quietly. Watches are many; the instance is one.
TEST(FolderWatcher, EveryWatcherSharesOneKernelInstance) {
    TestDir dir;
    const int before = inotifyInstances();
    std::vector<std::unique_ptr<FolderWatcher>> watchers;
    std::vector<int> reports(200, 0);
    for (int i = 0; i < 200; ++i) {
        dir.create({QStringLiteral("f%1/").arg(i)});
        watchers.push_back(std::make_unique<FolderWatcher>(dir.path(QStringLiteral("f%1").arg(i)), [&reports, i] { ++reports[i]; }));
        ASSERT_TRUE(watchers.back()->isWatching()) << i;
    }
    EXPECT_LE(inotifyInstances() - before, 1);

    // Two watchers of one folder: the kernel hands out one watch, which stays while either lives.
    int twinReports = 0;
    auto twin = std::make_unique<FolderWatcher>(dir.path("f199"), [&] { ++twinReports; });
    dir.create({"f199/new.txt"});
    ASSERT_TRUE(waitUntilEqual([&] { return reports[199]; }, 1));
    ASSERT_TRUE(waitUntilEqual([&] { return twinReports; }, 1));
    watchers.back().reset();
    dir.create({"f199/other.txt", "f0/x.txt"});
    ASSERT_TRUE(waitUntilEqual([&] { return twinReports; }, 2));
    ASSERT_TRUE(waitUntilEqual([&] { return reports[0]; }, 1));
    EXPECT_EQ(reports[1], 0);
}

TEST(FolderWatcher, WindowFollowsChangesAndKeepsTheSelection) {
    ExplorerFixture f({"a.txt", "b.txt"});
    f.select({"b.txt"});
    run("/usr/bin/touch", {f.dir.path("c.txt")});
    ASSERT_TRUE(waitUntilEqual([&] { return f.shownNames(); }, QStringList({"a.txt", "b.txt", "c.txt"})));
    EXPECT_EQ(f.selectedNames(), QStringList({"b.txt"}));
    run("/usr/bin/rm", {f.dir.path("a.txt")});
    ASSERT_TRUE(waitUntilEqual([&] { return f.shownNames(); }, QStringList({"b.txt", "c.txt"})));
    EXPECT_EQ(f.selectedNames(), QStringList({"b.txt"}));
    EXPECT_EQ(f.window->status->text(), "2 items");
}

// Two names exchanged under the window (as `mv --exchange` does), in its folder or with an item of
// another folder, each way: every row stays, showing what its name holds now, with no listing.
TEST(FolderWatcher, NamesExchangedKeepTheirRows) {
    ExplorerFixture f({"a.txt", "b.txt", "c.txt"}, [](const TestDir& dir) { writeNativeFile(QFile::encodeName(dir.path("a.txt")), "longer"); });
    TestDir elsewhere({"far/"});
    const auto exchange = [](const QString& one, const QString& other) {
        return ::renameat2(AT_FDCWD, QFile::encodeName(one).constData(), AT_FDCWD, QFile::encodeName(other).constData(), RENAME_EXCHANGE);
    };
    const auto rows = [&f] {
        QStringList shown;
        for (const Entry& entry : std::as_const(f.window->entries))
            shown.append(entry.name() + (entry.directory ? QString(" folder") : QString(" %1").arg(entry.size)));
        return shown;
    };
    ASSERT_TRUE(waitUntilEqual(rows, QStringList({"a.txt 6", "b.txt 5", "c.txt 5"})));
    const quint64 listings = f.window->listingsMade;
    if (exchange(f.dir.path("a.txt"), f.dir.path("b.txt")) != 0) GTEST_SKIP() << "no exchange here: " << strerror(errno);
    EXPECT_TRUE(waitUntilEqual(rows, QStringList({"a.txt 5", "b.txt 6", "c.txt 5"})));
    ASSERT_EQ(exchange(elsewhere.path("far"), f.dir.path("b.txt")), 0);
    EXPECT_TRUE(waitUntilEqual(rows, QStringList({"a.txt 5", "b.txt folder", "c.txt 5"})));
    ASSERT_EQ(exchange(f.dir.path("c.txt"), elsewhere.path("far")), 0);
    EXPECT_TRUE(waitUntilEqual(rows, QStringList({"a.txt 5", "b.txt folder", "c.txt 6"})));
    EXPECT_EQ(f.window->status->text(), "3 items");
    EXPECT_EQ(f.window->listingsMade, listings);
}

// A change on disk reaches the rows it concerns and no others: the table is told which rows come
// and go rather than starting again, so the selection and the current row stay as they are.
TEST(FolderWatcher, AWindowTakesInWhatChangedWithoutListingTheFolderAgain) {
    QStringList names;
    for (int i = 0; i < 60; ++i) names.append(QStringLiteral("item %1.txt").arg(i, 2, 10, QLatin1Char('0')));
    ExplorerFixture f(names);
    ASSERT_TRUE(f.showOnScreen());
    f.select({"item 10.txt", "item 40.txt"});
    QItemSelectionModel* selection = f.window->table->selectionModel();
    selection->setCurrentIndex(f.window->table->model()->index(f.rowOf("item 40.txt"), 0), QItemSelectionModel::NoUpdate);
    QSignalSpy resets(f.window->table->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(f.window->table->model(), &QAbstractItemModel::rowsInserted);

    run("/usr/bin/touch", {f.dir.path("item 45b.txt"), f.dir.path("another.txt")});
    run("/usr/bin/rm", {f.dir.path("item 20.txt")});
    run("/usr/bin/mv", {f.dir.path("item 30.txt"), f.dir.path("renamed.txt")});
    QStringList expected = names;
    expected.removeAll("item 20.txt");
    expected.removeAll("item 30.txt");
    expected << "item 45b.txt" << "another.txt" << "renamed.txt";
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return compareNames(a, b) < 0; });
    ASSERT_TRUE(waitUntilEqual([&] { return f.shownNames(); }, expected));

    EXPECT_EQ(resets.count(), 0) << "the table started again";
    EXPECT_GT(inserted.count(), 0);
    EXPECT_EQ(f.selectedNames(), QStringList({"item 10.txt", "item 40.txt"}));
    EXPECT_EQ(selection->currentIndex().row(), f.rowOf("item 40.txt"));
    EXPECT_EQ(f.window->status->text(), "61 items");
}

// What a window takes in, change by change, is what a listing of the folder made afresh shows:
// the same rows with the same facts in the same order, under every sort, with hidden items and
// a filter, and the same rows selected; whether a command takes the changes in at once or the
// window takes them as its watch reports them.
TEST(FolderWatcher, RowsTakenInAreTheFolderListedAfresh) {
    struct Case {
        const char* key;
        bool ascending;
        bool grouped;
        bool hidden;
        const char* filter;
    };
    const Case cases[] = {
        {"name", true, false, false, ""},   {"size", false, false, false, ""}, {"modified", true, true, false, ""},
        {"kind", false, false, true, ""},   {"name", false, true, true, "e"},  {"created", true, false, false, "1"},
    };
    const QStringList extensions = {".txt", ".png", ".TXT", "", ".tar.gz", ".md"};
    std::mt19937 random(20261215);
    const auto pick = [&random](int count) { return int(random() % unsigned(count)); };
    for (const Case& c : cases) {
        QStringList names;
        for (int i = 0; i < 40; ++i) names.append(QStringLiteral("start %1%2").arg(i).arg(extensions[i % extensions.size()]));
        ExplorerFixture f(names);
        // Items of another folder, exchanged with some of this one's.
        TestDir elsewhere({"elsewhere 1.txt", "elsewhere 2", "elsewhere 3/", ".elsewhere 4.md"});
        const QByteArray away = QFile::encodeName(elsewhere.path());
        Explorer& window = *f.window;
        window.sortKey = c.key;
        window.ascending = c.ascending;
        window.groupByType = c.grouped;
        window.showHidden = c.hidden;
        window.search->setText(c.filter);
        window.refresh();
        const QByteArray folder = QFile::encodeName(f.dir.path());
        // By their bytes: some names are not text.
        const auto present = [&folder] {
            QList<QByteArray> found;
            DIR* stream = ::opendir(folder.constData());
            while (const dirent* item = stream ? ::readdir(stream) : nullptr)
                if (qstrcmp(item->d_name, ".") != 0 && qstrcmp(item->d_name, "..") != 0) found.append(item->d_name);
            if (stream) ::closedir(stream);
            return found;
        };
        const auto exchange = [](const QByteArray& one, const QByteArray& other) {
            ::renameat2(AT_FDCWD, one.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE);
        };
        // Rounds of a few changes, and one of many, where the table starts again.
        int round = 0;
        for (const int changes : {1, 6, 15, 120, 9, 30}) {
            // Chosen by row: two names that are not text may show alike.
            QSet<QUrl> selectedBefore;
            window.table->clearSelection();
            for (int row = 0; row < window.entries.size(); row += 3) {
                selectedBefore.insert(window.entries[row].url);
                window.table->selectionModel()->select(window.table->model()->index(row, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            for (int n = 0; n < changes; ++n) {
                const QList<QByteArray> items = present();
                const QByteArray name = QFile::encodeName(QStringLiteral("%1%2 %3")
                                                              .arg(pick(4) == 0 ? "." : "")
                                                              .arg(pick(2) ? "e" : "x")
                                                              .arg(pick(1000))) +
                                        (pick(6) == 0 ? "\xff" : "") + QFile::encodeName(extensions[pick(extensions.size())]);
                const QByteArray existing = items.isEmpty() ? name : items[pick(items.size())];
                switch (pick(11)) {
                case 0:
                case 1:
                    writeNativeFile(folder + '/' + name, QByteArray(pick(5000), 'x'));
                    break;
                case 2:
                    ::mkdir((folder + '/' + name).constData(), 0755);
                    break;
                case 3:
                    (void)::symlink(pick(2) ? "/" : "nowhere", (folder + '/' + name).constData());
                    break;
                case 4:
                    ::rename((folder + '/' + existing).constData(), (folder + '/' + name).constData());
                    break;
                case 5: {
                    // Onto another item's name: that item is replaced.
                    const QByteArray other = items.isEmpty() ? name : items[pick(items.size())];
                    ::rename((folder + '/' + existing).constData(), (folder + '/' + other).constData());
                    break;
                }
                case 6: {
                    // Written into, or its times set: its size and dates change, its name stays.
                    const int file = ::open((folder + '/' + existing).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
                    if (file >= 0) {
                        (void)!::write(file, "more", 4);
                        ::close(file);
                    }
                    const struct timespec times[2] = {{1000000000 + pick(1000), 0}, {1000000000 + pick(1000), 0}};
                    ::utimensat(AT_FDCWD, (folder + '/' + existing).constData(), times, AT_SYMLINK_NOFOLLOW);
                    break;
                }
                case 7:
                    // Two names exchanged: each holds the other's item.
                    exchange(folder + '/' + existing, folder + '/' + items.value(pick(std::max<int>(1, items.size()))));
                    break;
                case 8: {
                    // With an item of another folder, one way or the other.
                    QList<QByteArray> there;
                    for (const QString& name : QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                        there.append(QFile::encodeName(name));
                    const QByteArray outside = away + '/' + there.value(pick(std::max<int>(1, there.size())));
                    if (pick(2)) exchange(folder + '/' + existing, outside);
                    else exchange(outside, folder + '/' + existing);
                    break;
                }
                default:
                    if (::unlink((folder + '/' + existing).constData()) != 0) ::rmdir((folder + '/' + existing).constData());
                }
            }
            if (round++ % 2) {
                window.takeInChanges();
            } else {
                window.takeInReport();
                ASSERT_TRUE(waitUntil([&] { return !window.readingNames && window.namesInOrder.isEmpty(); }));
            }

            FolderListing fresh = readFolder(window.current(), c.hidden, c.filter);
            ASSERT_FALSE(fresh.error);
            sortEntries(fresh.entries, SortOptions{c.key, c.ascending, c.grouped});
            QStringList shown, listed, selectedAfter;
            for (const Entry& entry : window.entries)
                shown.append(entry.name() + " " + entry.kind + " " + QString::number(entry.size) + " " +
                             QString::number(entry.directory) + QString::number(entry.symlink) + " " +
                             entry.modified.value_or(QDateTime()).toString(Qt::ISODateWithMs) + " " + entry.url.toString());
            for (const Entry& entry : fresh.entries) {
                listed.append(entry.name() + " " + entry.kind + " " + QString::number(entry.size) + " " +
                              QString::number(entry.directory) + QString::number(entry.symlink) + " " +
                              entry.modified.value_or(QDateTime()).toString(Qt::ISODateWithMs) + " " + entry.url.toString());
                if (selectedBefore.contains(entry.url)) selectedAfter.append(entry.url.toString());
            }
            ASSERT_EQ(shown.join(" | ").toStdString(), listed.join(" | ").toStdString()) << c.key << " after " << changes << " changes";
            QStringList selectedNow;
            for (const Entry& entry : window.selected()) selectedNow.append(entry.url.toString());
            EXPECT_EQ(selectedNow.join(" | ").toStdString(), selectedAfter.join(" | ").toStdString())
                << c.key << " after " << changes << " changes";
            EXPECT_EQ(window.status->text(), QString::number(listed.size()) + " items");
            EXPECT_EQ(window.emptyLabel->isVisibleTo(&window), listed.isEmpty());
        }
    }
}

// The folder shown is followed when it is replaced, renamed or removed under the window, itself
// or a folder above it: made anew at its path it is watched again, renamed it is shown at its new
// path (title and history with it), removed the nearest folder above is shown and the status
// line says why.
TEST(FolderWatcher, TheShownFolderIsFollowedWhereverItGoes) {
    struct Case {
        const char* name;
        const char* shown;                        // inside the test folder
        std::function<void(const TestDir&)> change;
        const char* expected;                     // the folder shown after, inside the test folder
        bool gone;                                // the status line says the shown folder does not exist
    };
    const auto mv = [](const char* from, const char* to) {
        return [=](const TestDir& dir) { run("/usr/bin/mv", {dir.path(from), dir.path(to)}); };
    };
    const Case cases[] = {
        {"replaced", "p/shown", [](const TestDir& dir) {
             run("/usr/bin/mv", {dir.path("p/shown"), dir.path("p/shown.old")});
             run("/usr/bin/mkdir", {dir.path("p/shown")});
         }, "p/shown", false},
        {"removed and made anew", "p/shown", [](const TestDir& dir) {
             run("/usr/bin/rm", {"-r", dir.path("p/shown")});
             run("/usr/bin/mkdir", {dir.path("p/shown")});
         }, "p/shown", false},
        {"renamed", "p/shown", mv("p/shown", "p/renamed"), "p/renamed", false},
        {"removed", "p/shown", [](const TestDir& dir) { run("/usr/bin/rm", {"-r", dir.path("p/shown")}); }, "p", true},
        {"a folder above removed", "p/q/shown", [](const TestDir& dir) { run("/usr/bin/rm", {"-r", dir.path("p")}); }, "", true},
        {"a folder above renamed", "p/q/shown", mv("p/q", "p/r"), "p/r/shown", false},
    };
    for (const Case& c : cases) {
        ExplorerFixture f({QString(c.shown) + "/x.txt", "p/sibling.txt"});
        const QUrl start = QUrl::fromLocalFile(f.dir.path("p"));
        f.window->navigate(start, true);
        f.window->navigate(QUrl::fromLocalFile(f.dir.path(c.shown)), true);
        ASSERT_EQ(f.shownNames(), QStringList({"x.txt"})) << c.name;
        c.change(f.dir);
        const QString expected = QString(c.expected).isEmpty() ? f.dir.path() : f.dir.path(c.expected);
        ASSERT_TRUE(waitUntilEqual([&] { return f.window->current().toLocalFile(); }, expected)) << c.name;
        const TabState& tab = f.window->tabs[f.window->active];
        EXPECT_EQ(tab.history.value(tab.index).toLocalFile(), expected) << c.name;
        EXPECT_EQ(f.window->windowTitle(), QFileInfo(expected).fileName() + " \u2014 Tarnwell") << c.name;
        if (c.gone) {
            const std::optional<Error> error = readFolder(QUrl::fromLocalFile(f.dir.path(c.shown)), false, {}).error;
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(f.window->status->text(), error->message) << c.name;
        }
        // Watched where it is now: a change there shows.
        run("/usr/bin/touch", {expected + "/later.txt"});
        ASSERT_TRUE(waitUntil([&] { return f.shownNames().contains("later.txt"); })) << c.name << ": " << f.shownNames().join(", ").toStdString();
        EXPECT_NE(f.window->emptyLabel->text(), "Cannot read this folder") << c.name;
    }
}

// An item made after the folder was read and before the watch began was never shown: the watch
// begins first, both when a window moves to a folder and when it takes the listing prepared
// while it was being built.
TEST(FolderWatcher, AnItemMadeJustBeforeTheWatchBeginsIsShown) {
    for (const bool prepared : {false, true}) {
        bool made = false;
        const auto makeLate = [&made](const QByteArray& shown) {
            FolderWatcher::setBeforeWatchingForTesting([&made, shown](const QByteArray& path) {
                if (path != shown || made) return;
                made = true;
                writeNativeFile(shown + "/late.txt", "late");
            });
        };
        std::unique_ptr<ExplorerFixture> f;
        if (prepared) {
            // The window opens on the folder with the listing read while it was being built.
            f = std::make_unique<ExplorerFixture>(QStringList({"a.txt"}), [&](const TestDir& dir) {
                const QUrl url = QUrl::fromLocalFile(dir.path());
                prepareListing([url] { return url; });
                QThread::msleep(200);
                makeLate(QFile::encodeName(dir.path()));
            });
        } else {
            f = std::make_unique<ExplorerFixture>(QStringList({"shown/a.txt"}));
            makeLate(QFile::encodeName(f->dir.path("shown")));
            f->window->navigate(QUrl::fromLocalFile(f->dir.path("shown")), true);
        }
        FolderWatcher::setBeforeWatchingForTesting(nullptr);
        ASSERT_TRUE(made) << prepared;
        EXPECT_TRUE(waitUntilEqual([&] { return f->shownNames(); }, QStringList({"a.txt", "late.txt"}))) << prepared;
    }
}

// A file still being written shows what it holds while it grows, not only once it is closed;
// its writes are taken in at a pace, and the last of them is never left out.
TEST(FolderWatcher, AFileBeingWrittenShowsItsSizeAsItGrows) {
    ExplorerFixture f({"other.txt"});
    const QByteArray path = QFile::encodeName(f.dir.path("download.bin"));
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, QByteArray(100, 'x').constData(), 100), 100);
    ASSERT_TRUE(waitUntilEqual([&] { return f.rowOf("download.bin") < 0 ? -1 : f.window->entries[f.rowOf("download.bin")].size; }, 100));
    // Written again at once, within its pause: taken in once the pause is up.
    ASSERT_EQ(::write(file, QByteArray(206, 'x').constData(), 206), 206);
    EXPECT_TRUE(waitUntilEqual([&] { return f.window->entries[f.rowOf("download.bin")].size; }, 306));
    ::close(file);
}

// One file under several names: written through one name, the rows of its other names (hard
// links, and links to it) show what it holds now.
TEST(FolderWatcher, OtherNamesOfAWrittenFileShowItsNewSize) {
    ExplorerFixture f({"a.txt", "z.txt"});
    const QByteArray folder = QFile::encodeName(f.dir.path());
    writeNativeFile(folder + "/a.txt", QByteArray(100, 'x'));
    ASSERT_EQ(::link((folder + "/a.txt").constData(), (folder + "/b.txt").constData()), 0);
    ASSERT_EQ(::symlink("a.txt", (folder + "/c.txt").constData()), 0);
    f.window->refresh();
    ASSERT_EQ(f.shownNames(), QStringList({"a.txt", "b.txt", "c.txt", "z.txt"}));
    QFile written(f.dir.path("b.txt"));
    ASSERT_TRUE(written.open(QIODevice::Append));
    written.write(QByteArray(5000, 'y'));
    written.close();
    const auto sizes = [&] {
        QList<qint64> found;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) found.append(f.rowOf(name) < 0 ? -1 : f.window->entries[f.rowOf(name)].size);
        return found;
    };
    EXPECT_TRUE(waitUntilEqual(sizes, QList<qint64>({5100, 5100, 5100})));

    // A name given while the folder is shown: the first name's row learns it has two, though
    // its size and dates stay as they were, and so shows what is written through the second.
    ASSERT_EQ(::link((folder + "/z.txt").constData(), (folder + "/d.txt").constData()), 0);
    ASSERT_TRUE(waitUntil([&] { return f.rowOf("d.txt") >= 0; }));
    QTest::qWait(100);
    QFile second(f.dir.path("d.txt"));
    ASSERT_TRUE(second.open(QIODevice::Append));
    second.write(QByteArray(700, 'y'));
    second.close();
    const qint64 grown = QFileInfo(f.dir.path("z.txt")).size();
    EXPECT_TRUE(waitUntilEqual([&] { return f.window->entries[f.rowOf("z.txt")].size; }, grown));
}

// Renames that change only case. Some letters have no other case of their own, or one that leads
// elsewhere: the capital of ß is "SS", of ŉ "ʼN", of the ligature ﬁ "FI", and the small letter of
// İ is "i̇", two letters. A volume that ignores case compares names letter by letter, so the
// window's check of whether the volume ignores case must not ask with such a spelling.
struct CaseOnlyRename {
    const char* from;
    const char* to;
};
const CaseOnlyRename caseOnlyRenames[] = {
    {"Report.txt", "report.txt"},
    {"stra\u00DFe.txt", "Stra\u00DFe.txt"},
    {"\u0149a.txt", "\u0149A.txt"},
    {"\uFB01le.txt", "\uFB01LE.txt"},
    {"\u0130.TXT", "\u0130.txt"},
};

QStringList sortedNames(QStringList names) {
    names.sort();
    return names;
}

// A rename that changes only case on a volume that ignores it leaves one row: the old spelling
// still finds the item there, and was shown beside the new one. The volume is stood in for by
// looking names up as such a volume does: the name stored that is the one asked for, letter by
// letter, each letter's case aside.
TEST(FolderWatcher, ACaseOnlyRenameOnAVolumeIgnoringCaseLeavesOneRow) {
    for (const CaseOnlyRename& c : caseOnlyRenames) {
        SCOPED_TRACE(c.from);
        const QString from = QString::fromUtf8(c.from), to = QString::fromUtf8(c.to);
        ExplorerFixture f({from, "other.txt"});
        const QByteArray folder = QFile::encodeName(f.dir.path());
        setNameLookupForTesting([folder](const QByteArray& name) {
            QByteArray found = name;
            DIR* stream = ::opendir(folder.constData());
            while (const dirent* item = stream ? ::readdir(stream) : nullptr)
                if (QString::fromUtf8(item->d_name).compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0) found = item->d_name;
            if (stream) ::closedir(stream);
            return found;
        });
        ASSERT_EQ(::rename(QFile::encodeName(f.dir.path(from)).constData(), QFile::encodeName(f.dir.path(to)).constData()), 0);
        EXPECT_TRUE(waitUntilEqual([&] { return sortedNames(f.shownNames()); }, sortedNames({to, "other.txt"})));
        setNameLookupForTesting(nullptr);
    }
}

// Items coming or going above the rows in sight leave the first of them where it stands, as a
// listing of the folder does.
TEST(FolderWatcher, ChangesAboveTheRowsInSightLeaveThemInPlace) {
    QStringList names;
    for (int i = 0; i < 400; ++i) names.append(QStringLiteral("a-%1").arg(i, 3, 10, QLatin1Char('0')));
    ExplorerFixture f(names);
    ASSERT_TRUE(f.showOnScreen());
    FileTable* table = f.window->table;
    table->scrollTo(table->model()->index(291, 0), QAbstractItemView::PositionAtTop);
    const auto topName = [&] {
        const QModelIndex top = table->indexAt(QPoint(0, 0));
        return top.isValid() ? f.window->entries[top.row()].name() : QString();
    };
    ASSERT_EQ(topName(), "a-291");
    QStringList made;
    for (int i = 0; i < 5; ++i) made.append(f.dir.path(QStringLiteral("a-0%1 new").arg(i)));
    run("/usr/bin/touch", made);
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->entries.size(); }, 405));
    EXPECT_EQ(topName(), "a-291");
    run("/usr/bin/rm", made);
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->entries.size(); }, 400));
    EXPECT_EQ(topName(), "a-291");

    // A list at its top, the current row among many going from there (a Move to Trash of the
    // first 200): the list stays at its top, on the first row left, not a list's height below.
    table->scrollToTop();
    table->setCurrentIndex(table->model()->index(0, 0));
    ASSERT_EQ(topName(), "a-000");
    QStringList first;
    for (int i = 0; i < 200; ++i) first.append(f.dir.path(names[i]));
    run("/usr/bin/rm", first);
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->entries.size(); }, 200));
    EXPECT_EQ(topName(), "a-200");
}

// In a folder where something appears all the time (Downloads during a download, /tmp), every
// change lists the folder again. A path being typed into the address field was put back to the
// folder's own path each time, so the rest of the typing landed after it; the search field
// keeps its text and its focus in the same way.
TEST(FolderWatcher, ARefreshLeavesTypedTextAlone) {
    ExplorerFixture f({"a.txt"});
    ASSERT_TRUE(f.showOnScreen());
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    struct Case {
        const char* name;
        QLineEdit* field;
        std::function<void()> start;
        const char* before;
        const char* arrives;
        const char* after;
        const char* expected;
    };
    const Case cases[] = {
        {"address", f.window->address, [&] { f.window->focusAddress(); }, "/usr/", "file-1.txt", "share/doc",
         "/usr/share/doc"},
        {"search", f.window->search, [&] { f.window->focusSearch(); }, "fi", "file-2.txt", "le", "file"},
    };
    for (const Case& c : cases) {
        c.start();
        QTest::keyClicks(c.field, c.before);
        run("/usr/bin/touch", {f.dir.path(c.arrives)});
        ASSERT_TRUE(waitUntil([&] { return f.shownNames().contains(c.arrives); }));
        QTest::keyClicks(c.field, c.after);
        EXPECT_EQ(c.field->text(), c.expected) << c.name;
        EXPECT_TRUE(c.field->hasFocus()) << c.name;
        f.window->focusFileList();
    }
    EXPECT_EQ(f.window->address->text(), f.dir.path()) << "once editing ends, the folder's own path";
}

// A change on disk keeps a command's message over the item count, but not over what the listing
// itself has to say: the folder's read error, or a search started again.
TEST(FolderWatcher, ACommandsMessageGivesWayToWhatTheListingSays) {
    ExplorerFixture f({"shown/", "shown/x.txt"});
    const QUrl shown = QUrl::fromLocalFile(f.dir.path("shown"));
    f.window->navigate(shown, true);
    f.select({"x.txt"});
    f.window->copyAction();
    ASSERT_EQ(f.window->status->text(), "1 item copied");
    run("/usr/bin/touch", {f.dir.path("shown/y.txt")});
    ASSERT_TRUE(waitUntilEqual([&] { return f.shownNames().size(); }, 2));
    EXPECT_EQ(f.window->status->text(), "1 item copied") << "over the item count";
    run("/usr/bin/rm", {"-r", f.dir.path("shown")});
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->current().toLocalFile(); }, f.dir.path()));
    const std::optional<Error> error = readFolder(shown, false, {}).error;
    ASSERT_TRUE(error);
    EXPECT_EQ(f.window->status->text(), error->message) << "why the folder above is shown";

    f.dir.create({"shown/match-1.txt"});
    f.window->navigate(shown, true);
    f.window->changeSearchScope(1);
    f.window->search->setText("match");
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->status->text(); }, QString("1 result · Folder + subfolders")));
    run("/usr/bin/touch", {f.dir.path("shown/match-2.txt")});
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->status->text(); }, QString("Searching…")));
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->status->text(); }, QString("2 results · Folder + subfolders")));
}

// A watcher's report is read on the pool and taken in later. A command that takes in its own
// changes meanwhile reads what is on disk then: the older read that comes back afterwards must
// not bring back a row the command took away, and names told after it still come in.
TEST(FolderWatcher, AReadOvertakenByACommandsOwnTakeInIsLeftOut) {
    ExplorerFixture f({"a.txt"});
    ASSERT_TRUE(QFile(f.dir.path("b.txt")).open(QIODevice::WriteOnly));
    f.window->takeInReport();
    // The read is done and its rows wait for the main thread.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(::unlink(QFile::encodeName(f.dir.path("b.txt")).constData()), 0);
    f.window->takeInChanges({"b.txt"});
    EXPECT_EQ(f.shownNames(), QStringList({"a.txt"}));
    QTest::qWait(200);
    EXPECT_EQ(f.shownNames(), QStringList({"a.txt"})) << "the older read was taken in";

    ASSERT_TRUE(QFile(f.dir.path("c.txt")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(waitUntilEqual([&] { return f.shownNames(); }, QStringList({"a.txt", "c.txt"})));
}

// A take-in draws the rows again only when one in sight changed: a folder filled below them (a
// put back in name order) would otherwise repaint the list, and every layer under it, each part.
TEST(FolderWatcher, RowsAreDrawnAgainOnlyWhenOneInSightChanges) {
    QStringList names;
    for (int i = 0; i < 100; ++i) names.append(QString("m-%1.txt").arg(i, 3, 10, QChar('0')));
    ExplorerFixture f(names);
    ASSERT_TRUE(f.showOnScreen());
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->entries.size(); }, qsizetype(100)));
    PaintCounter paints;
    spin(300);
    f.window->table->viewport()->installEventFilter(&paints);
    const auto change = [&](const char* name, bool make) {
        paints.paints = 0;
        if (make) f.dir.create({name});
        else ASSERT_EQ(::unlink(QFile::encodeName(f.dir.path(name)).constData()), 0);
        f.window->takeInChanges({name});
    };

    struct Case {
        const char* name;
        bool make;
        bool inSight;
    };
    for (const Case& c : {Case{"z.txt", true, false}, Case{"a.txt", true, true}, Case{"z.txt", false, false},
                          Case{"a.txt", false, true}}) {
        SCOPED_TRACE(std::string(c.make ? "made: " : "removed: ") + c.name);
        change(c.name, c.make);
        EXPECT_EQ(f.rowOf(c.name) >= 0, c.make);
        if (c.inSight) {
            EXPECT_TRUE(waitUntil([&] { return paints.paints > 0; })) << "the rows in sight changed";
        } else {
            spin(300);
            EXPECT_EQ(paints.paints, 0) << "no row in sight changed";
        }
    }
    // Scrolled to the end, a row that goes below the first in sight moves the rows in sight.
    f.window->table->scrollToBottom();
    spin(300);
    change("m-099.txt", false);
    EXPECT_TRUE(waitUntil([&] { return paints.paints > 0; }));
}

// Names the watcher hands over in one go (a put back, items coming back in the window's order
// while a part is being read) are read in the order they came. Queued in a set's order, a part
// spread over the names of the next, which then went in at hundreds of places, and the list
// started again (a reset of every row) at each such part.
TEST(FolderWatcher, BurstsHandedOverWholeComeInPartAfterPart) {
    QStringList names;
    for (int i = 0; i < 30; ++i) names.append(QString("a-%1.txt").arg(i, 2, 10, QChar('0')));
    ExplorerFixture f(names);
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->entries.size(); }, qsizetype(30)));
    const QByteArray folder = QFile::encodeName(f.dir.path());
    const auto make = [&](int from, int to) {
        for (int i = from; i < to; ++i) writeNativeFile(folder + "/n-" + QByteArray::number(1000 + i), {});
    };
    QSignalSpy resets(f.window->table->rows(), &QAbstractItemModel::modelReset);
    // A first part is being read; the two bursts after it wait, and the parts are cut across them.
    make(0, 10);
    f.window->takeInReport();
    make(10, 410);
    f.window->takeInReport();
    make(410, 810);
    f.window->takeInReport();
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->entries.size(); }, qsizetype(840)));
    EXPECT_EQ(resets.count(), 0);
}

// A burst read on the pool a part at a time, where names went and some came back under the same
// names, with other contents, while it was being taken in: the rows are the folder as it is.
TEST(FolderWatcher, NamesGoneAndMadeAgainInABurstShowWhatIsThere) {
    QStringList names;
    for (int i = 0; i < 1200; ++i) names.append(QString("a-%1.txt").arg(i, 4, 10, QChar('0')));
    ExplorerFixture f(names);
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->entries.size(); }, qsizetype(1200)));
    const QByteArray folder = QFile::encodeName(f.dir.path());
    const auto path = [&folder](int i) { return folder + "/a-" + QString("%1").arg(i, 4, 10, QChar('0')).toLatin1() + ".txt"; };
    QStringList expected;
    for (int i = 0; i < 1200; ++i) ASSERT_EQ(::unlink(path(i).constData()), 0);
    // A first part is being read, a second waits for it, and the rest waits in the watcher.
    f.window->takeInReport();
    f.window->takeInReport();
    // Made again after their removal: names in each of the three.
    for (int i = 0; i < 1200; i += 7) {
        writeNativeFile(path(i), QByteArray(100 + i, 'x'));
        expected.append(QString("a-%1.txt").arg(i, 4, 10, QChar('0')));
    }
    ASSERT_TRUE(waitUntilEqual([&] { return f.shownNames(); }, expected));
    for (const Entry& entry : std::as_const(f.window->entries))
        EXPECT_EQ(entry.size, 100 + entry.name().mid(2, 4).toInt()) << entry.name().toStdString();
    EXPECT_EQ(f.window->status->text(), QString::number(expected.size()) + " items");
}

// Another program empties the shown folder (`find -delete`) while another member renames his
// files among themselves in it: the removals reach the rows in the next part read or two, not a
// few hundred names a part, and once the renames stop the rows are the folder.
TEST(FolderWatcher, ABurstOfRemovalsBesideRenamesComesInAtOnce) {
    constexpr int items = 3000, members = 20;
    QStringList names;
    for (int i = 0; i < items; ++i) names.append(QString("item %1.txt").arg(i));
    for (int i = 0; i < members; ++i) names.append(QString("member %1.txt").arg(i));
    ExplorerFixture f(names);
    ASSERT_TRUE(waitUntilEqual([&] { return f.window->entries.size(); }, qsizetype(items + members)));
    const QByteArray folder = QFile::encodeName(f.dir.path());
    const auto member = [&folder](unsigned i) { return folder + "/member " + QByteArray::number(i % members) + ".txt"; };
    std::atomic<bool> stop{false};
    std::thread renaming([&] {
        const QByteArray spare = folder + "/member spare.txt";
        for (unsigned round = 0; !stop; ++round) {
            const QByteArray a = member(round), b = member(round * 7 + 1);
            if (a == b) continue;
            ::rename(a.constData(), spare.constData());
            ::rename(b.constData(), a.constData());
            ::rename(spare.constData(), b.constData());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The window follows the renames for a while before the burst.
    spin(300);
    const quint64 before = f.window->partsRead;
    int failed = 0;
    for (int i = 0; i < items; ++i)
        failed += ::unlink(QFile::encodeName(f.dir.path(QString("item %1.txt").arg(i))).constData()) != 0;
    const auto removedShown = [&f] {
        return std::any_of(f.window->entries.cbegin(), f.window->entries.cend(),
                           [](const Entry& entry) { return entry.name().startsWith("item "); });
    };
    const bool removedLeft = waitUntil([&] { return !removedShown(); }, 30000);
    const quint64 parts = f.window->partsRead - before;
    stop = true;
    renaming.join();
    ASSERT_EQ(failed, 0);
    EXPECT_TRUE(removedLeft);
    EXPECT_LE(parts, 3u) << "parts read before the removed items left the rows";
    const auto present = [&folder] {
        QStringList found;
        DIR* stream = ::opendir(folder.constData());
        while (const dirent* item = stream ? ::readdir(stream) : nullptr)
            if (qstrcmp(item->d_name, ".") != 0 && qstrcmp(item->d_name, "..") != 0) found.append(item->d_name);
        if (stream) ::closedir(stream);
        found.sort();
        return found;
    };
    EXPECT_TRUE(waitUntilEqual([&] {
        QStringList shown = f.shownNames();
        shown.sort();
        return shown;
    }, present()));
}

TEST(FolderWatcher, ChangeDuringInlineRenameWaitsForTheRename) {
    ExplorerFixture f({"a.txt"});
    auto* editor = new QLineEdit(f.window.get());
    f.window->renameEditor = editor;
    run("/usr/bin/touch", {f.dir.path("b.txt")});
    ASSERT_TRUE(waitUntil([&] { return f.window->pendingRenameRefresh; }));
    EXPECT_EQ(f.shownNames(), QStringList({"a.txt"}));
    EXPECT_EQ(f.window->renameEditor.data(), editor) << "the editor stays open";
}

TEST(FolderWatcher, FollowsTheCurrentFolderOnly) {
    ExplorerFixture f({"one/", "two/"});
    f.window->navigate(QUrl::fromLocalFile(f.dir.path("one")), true);
    run("/usr/bin/touch", {f.dir.path("two/ignored.txt")});
    run("/usr/bin/touch", {f.dir.path("one/seen.txt")});
    ASSERT_TRUE(waitUntilEqual([&] { return f.shownNames(); }, QStringList({"seen.txt"})));
}

// The folders above the one watched are followed for their own moves only: what happens inside
// them wakes no one, and a window showing one of them keeps every event of its own.
TEST(FolderWatcher, FollowsTheFoldersAboveForTheirMovesOnly) {
    TestDir dir({"w/p/c/x.txt"});
    FolderChanges above, own;
    int aboveReports = 0, ownReports = 0;
    FolderWatcher parent(dir.path("w/p"), [&] { ++ownReports; own = parent.takeChanges(); });
    FolderWatcher shown(QUrl::fromLocalFile(dir.path("w/p/c")), [&] { ++aboveReports; above = shown.takeChanges(); },
                        FolderWatcher::Above::followed);
    ASSERT_TRUE(shown.isWatching());

    run("/usr/bin/touch", {dir.path("w/p/sibling.txt"), dir.path("w/new.txt")});
    ASSERT_TRUE(waitUntilEqual([&] { return ownReports; }, 1));
    EXPECT_EQ(own.names, QSet<QByteArray>({"sibling.txt"})) << "the parent's own watch keeps its events";
    spin(300);
    EXPECT_EQ(aboveReports, 0) << "nothing happened to the folder watched, or to a folder above moving";

    run("/usr/bin/mv", {dir.path("w"), dir.path("w2")});
    ASSERT_TRUE(waitUntilEqual([&] { return aboveReports; }, 1));
    EXPECT_TRUE(above.folderMoved);
}

// A folder above the shown one renamed or removed: the tab follows its folder, known by
// identity, to its new path, or leaves for the nearest folder above that exists and says why;
// the shown tab as it happens, a command at once, a background tab when it becomes active.
TEST(FolderWatcher, EveryTabFollowsARenameOrRemovalAboveItsFolder) {
    struct Case {
        const char* name;
        const char* from;  // renamed from, or removed when `to` is empty
        const char* to;
        const char* expected;  // the folder shown after, inside the test folder
        QStringList rows;
    };
    const Case cases[] = {
        {"one level up renamed", "w/p", "w/p2", "w/p2/c", {"x.txt", "y.txt"}},
        {"two levels up renamed", "w", "w2", "w2/p/c", {"x.txt", "y.txt"}},
        {"one level up removed", "w/p", "", "w", {"sibling.txt"}},
        {"two levels up removed", "w", "", "", {}},
    };
    enum Mode { shown, commandAtOnce, background };
    const char* const modeNames[] = {"shown tab", "New Folder at once", "background tab"};
    for (const Case& c : cases)
        for (const Mode mode : {shown, commandAtOnce, background}) {
            const bool removed = QString(c.to).isEmpty();
            if (removed && mode == commandAtOnce) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + modeNames[mode]);
            ExplorerFixture f({"w/p/c/x.txt", "w/p/c/y.txt", "w/sibling.txt"});
            Explorer& window = *f.window;
            const QString start = f.dir.path("w/p/c");
            window.navigate(QUrl::fromLocalFile(start), true);
            ASSERT_EQ(f.shownNames(), QStringList({"x.txt", "y.txt"}));
            if (mode == background) {
                window.newTab();
                window.navigate(QUrl::fromLocalFile(f.dir.path()), true);
                ASSERT_EQ(window.active, 1);
            }
            if (removed) run("/usr/bin/rm", {"-r", f.dir.path(c.from)});
            else ASSERT_EQ(::rename(QFile::encodeName(f.dir.path(c.from)).constData(), QFile::encodeName(f.dir.path(c.to)).constData()), 0);
            const QString expected = QString(c.expected).isEmpty() ? f.dir.path() : f.dir.path(c.expected);
            if (mode == commandAtOnce) {
                // Before the watch has said anything.
                window.newFolder();
                EXPECT_TRUE(QFileInfo(expected + "/New Folder").isDir()) << "made where the folder is now";
                EXPECT_TRUE(recorded("alert").isEmpty());
                window.finishInlineRename(false);
            }
            if (mode == background) {
                spin(100);
                window.activateTab(0);
            }
            ASSERT_TRUE(waitUntilEqual([&] { return window.current().toLocalFile(); }, expected));
            const TabState& tab = window.tabs[window.active];
            EXPECT_EQ(tab.history.value(tab.index).toLocalFile(), expected);
            QStringList rows = c.rows;
            if (mode == commandAtOnce) rows.prepend("New Folder");
            EXPECT_TRUE(waitUntilEqual([&] { return f.shownNames(); }, rows));
            for (const Entry& entry : window.entries) EXPECT_EQ(QFileInfo(entry.url.toLocalFile()).path(), expected);
            EXPECT_EQ(window.windowTitle(), QFileInfo(expected).fileName() + " \u2014 Tarnwell");
            if (removed) {
                const std::optional<Error> error = readFolder(QUrl::fromLocalFile(start), false, {}).error;
                ASSERT_TRUE(error);
                EXPECT_EQ(window.status->text(), error->message);
            } else {
                EXPECT_EQ(window.status->text(), QString::number(rows.size()) + " items");
                EXPECT_NE(window.emptyLabel->text(), "Cannot read this folder");
            }
            // Watched where it is now.
            run("/usr/bin/touch", {expected + "/later.txt"});
            EXPECT_TRUE(waitUntil([&] { return f.shownNames().contains("later.txt"); })) << f.shownNames().join(", ").toStdString();
        }
}

// The folder shown removed: the window goes up as Up does, keeping the folder in its history, so
// Back returns to it once it is made again; the status line's "doesn't exist" gives way once the
// folder shown changes.
TEST(FolderWatcher, AFolderRemovedUnderTheWindowStaysInTheHistory) {
    ExplorerFixture f({"w/x/inside.txt", "w/other.txt"});
    Explorer& window = *f.window;
    const QString w = f.dir.path("w"), x = f.dir.path("w/x");
    window.navigate(QUrl::fromLocalFile(w), true);
    window.navigate(QUrl::fromLocalFile(x), true);
    run("/usr/bin/rm", {"-r", x});
    ASSERT_TRUE(waitUntilEqual([&] { return window.current().toLocalFile(); }, w));
    const auto paths = [&window] {
        QStringList shown;
        for (const QUrl& url : window.tabs[window.active].history) shown.append(url.toLocalFile());
        return shown;
    };
    EXPECT_EQ(paths(), QStringList({f.dir.path(), w, x, w}));
    EXPECT_EQ(window.tabs[window.active].index, 3);
    EXPECT_TRUE(window.backButton->isEnabled());
    const QString gone = readFolder(QUrl::fromLocalFile(x), false, {}).error.value_or(Error()).message;
    EXPECT_EQ(window.status->text(), gone);

    window.back();
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert").first().title, "Folder unavailable");
    EXPECT_EQ(window.current().toLocalFile(), w);

    run("/usr/bin/mkdir", {x});
    ASSERT_TRUE(waitUntilEqual([&] { return f.shownNames(); }, QStringList({"other.txt", "x"})));
    EXPECT_EQ(window.status->text(), "2 items");
    window.back();
    EXPECT_EQ(window.current().toLocalFile(), x);
    EXPECT_EQ(window.status->text(), "0 items");
    window.back();
    EXPECT_EQ(window.current().toLocalFile(), w);
}

// The folder shown moved into another folder by another program (where it went, no event says)
// leaves its tabs for the nearest folder above that exists, as a removal does, but they say it was
// moved away, not that it does not exist; Back onto it names it and says so too, and opens it once
// it is back. Every tab on it: the shown one as it happens (or as a refresh finds it gone), another
// when it becomes active.
TEST(FolderWatcher, AFolderMovedAwayLeavesItsTabsSayingSo) {
    struct Case {
        const char* name;
        const char* shown;  // inside the test folder
        const char* moved;  // into p/Elsewhere
        bool refreshed;     // at once, before the watch has said anything
    };
    for (const Case& c : {Case{"itself", "p/W", "p/W", false}, Case{"a folder above it", "p/q/W", "p/q", false},
                          Case{"itself, then refreshed", "p/W", "p/W", true}}) {
        SCOPED_TRACE(c.name);
        ExplorerFixture f({QString(c.shown) + "/x.txt", "p/Elsewhere/", "p/sibling.txt"});
        Explorer& window = *f.window;
        const QString shown = f.dir.path(c.shown), p = f.dir.path("p");
        window.navigate(QUrl::fromLocalFile(shown), true);
        window.newTab();
        run("/usr/bin/mv", {f.dir.path(c.moved), f.dir.path("p/Elsewhere/")});
        if (c.refreshed) window.refreshAction();
        for (const int tab : {1, 0}) {
            SCOPED_TRACE(tab);
            if (window.active != tab) window.activateTab(tab);
            ASSERT_TRUE(waitUntilEqual([&] { return window.current().toLocalFile(); }, p));
            EXPECT_EQ(f.shownNames(), QStringList({"Elsewhere", "sibling.txt"}));
            EXPECT_EQ(window.status->text(), "The folder \u201CW\u201D was moved away.");
            const TabState& state = window.tabs[window.active];
            EXPECT_EQ(state.history.value(state.index - 1).toLocalFile(), shown);
        }

        Dialogs::clearRecords();
        window.back();
        ASSERT_EQ(recorded("alert").size(), 1);
        EXPECT_EQ(recorded("alert").first().title, "\u201CW\u201D was moved away");
        EXPECT_EQ(recorded("alert").first().text, shown);
        EXPECT_EQ(window.current().toLocalFile(), p);

        run("/usr/bin/mv", {f.dir.path("p/Elsewhere/" + QFileInfo(f.dir.path(c.moved)).fileName()), p});
        window.back();
        EXPECT_EQ(window.current().toLocalFile(), shown);
        EXPECT_EQ(f.shownNames(), QStringList({"x.txt"}));
    }
}

// A tab in the background still knows whether its folder exists: shown again after another
// program moved its folder (or a folder above it) where no event names, it leaves for the
// nearest folder above saying the folder was moved away, as the shown tab does, and Back onto it
// says so too; after its folder was removed, it says the folder doesn't exist.
TEST(FolderWatcher, ABackgroundTabSaysItsFolderWasMovedAwayWhenShown) {
    struct Case {
        const char* name;
        const char* shown;  // inside the test folder
        const char* moved;  // into p/Elsewhere; removed when `removed`
        bool removed;
    };
    for (const Case& c : {Case{"itself", "p/W", "p/W", false}, Case{"a folder above it", "p/q/W", "p/q", false},
                          Case{"removed", "p/W", "p/W", true}}) {
        SCOPED_TRACE(c.name);
        ExplorerFixture f({QString(c.shown) + "/x.txt", "p/Elsewhere/", "p/sibling.txt"});
        Explorer& window = *f.window;
        const QString shown = f.dir.path(c.shown), p = f.dir.path("p");
        window.navigate(QUrl::fromLocalFile(shown), true);
        window.newTab();
        window.navigate(QUrl::fromLocalFile(f.dir.path()), true);
        if (c.removed) run("/usr/bin/rm", {"-r", f.dir.path(c.moved)});
        else run("/usr/bin/mv", {f.dir.path(c.moved), f.dir.path("p/Elsewhere/")});
        window.activateTab(0);
        ASSERT_TRUE(waitUntilEqual([&] { return window.current().toLocalFile(); }, p, 60000));
        const QString said = c.removed ? readFolder(QUrl::fromLocalFile(shown), false, {}).error.value_or(Error()).message
                                       : QString::fromUtf8("The folder \u201CW\u201D was moved away.");
        EXPECT_EQ(window.status->text(), said);
        const TabState& state = window.tabs[window.active];
        EXPECT_EQ(state.history.value(state.index - 1).toLocalFile(), shown);

        Dialogs::clearRecords();
        window.back();
        ASSERT_EQ(recorded("alert").size(), 1);
        EXPECT_EQ(recorded("alert").first().title,
                  c.removed ? QString("Folder unavailable") : QString::fromUtf8("\u201CW\u201D was moved away"));
        EXPECT_EQ(window.current().toLocalFile(), p);
    }
}

// The folder shown made unreadable takes its rows away and shows the banner, as opening it would;
// readable again, its rows come back. The window's thread examines files as nobody would (root
// passes any permission).
TEST(FolderWatcher, AFolderMadeUnreadableWhileShownShowsTheBanner) {
    QTemporaryDir base;  // in this process's temporary folder, which every user may pass through
    const QByteArray shownPath = QFile::encodeName(base.path()) + "/shown";
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(shownPath.constData(), 0755), 0);
    writeNativeFile(shownPath + "/notes.txt", "notes");
    usePrivateHome();
    Defaults::resetForTesting();
    Dialogs::startScript();
    auto window = std::make_unique<Explorer>(urlFromNativePath(shownPath));
    const auto rows = [&window] {
        QStringList names;
        for (const Entry& entry : window->entries) names.append(entry.name());
        return names;
    };
    ASSERT_EQ(rows(), QStringList({"notes.txt"}));

    ASSERT_EQ(::chmod(shownPath.constData(), 0), 0);
    QString refused;
    {
        const ExaminingAsNobody nobody;
        EXPECT_TRUE(waitUntil([&] { return !window->folderAccessPanel->isHidden(); }));
        refused = readFolder(urlFromNativePath(shownPath), false, {}).error.value_or(Error()).message;
    }
    EXPECT_EQ(rows(), QStringList());
    EXPECT_TRUE(window->blockedFolder.has_value());
    EXPECT_EQ(window->status->text(), refused);

    ASSERT_EQ(::chmod(shownPath.constData(), 0755), 0);
    {
        const ExaminingAsNobody nobody;
        EXPECT_TRUE(waitUntilEqual(rows, QStringList({"notes.txt"})));
    }
    EXPECT_TRUE(window->folderAccessPanel->isHidden());
    EXPECT_EQ(window->status->text(), "1 item");
    window.reset();
    Dialogs::stopScript();
}

// A folder already shut when the window opens it cannot be watched itself (the kernel watches only
// what the user may read): made readable, its rows come back all the same, without Try again, and
// it is watched from then on, so shut again it shows the banner again.
TEST(FolderWatcher, AFolderShutWhenOpenedComesBackOnceReadable) {
    ExplorerFixture f({"shut/notes.txt"});
    // Every user reaches the folder; only its own mode keeps them out.
    ASSERT_EQ(::chmod(QFile::encodeName(f.dir.path()).constData(), 0755), 0);
    const QByteArray shut = QFile::encodeName(f.dir.path("shut"));
    ASSERT_EQ(::chmod(shut.constData(), 0), 0);
    Explorer& window = *f.window;
    const auto banner = [&window] { return !window.folderAccessPanel->isHidden(); };
    {
        const ExaminingAsNobody nobody;
        window.navigate(urlFromNativePath(shut), true);
    }
    ASSERT_EQ(window.current(), urlFromNativePath(shut));
    ASSERT_TRUE(banner());
    for (const mode_t mode : {0755, 0, 0755}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(shut.constData(), mode), 0);
        const ExaminingAsNobody nobody;
        EXPECT_TRUE(waitUntilEqual(banner, mode == 0));
        EXPECT_EQ(f.shownNames(), mode == 0 ? QStringList() : QStringList({"notes.txt"}));
    }
    EXPECT_EQ(window.status->text(), "1 item");
}

// A rename by another program that changes only case, on a real volume that ignores case, leaves
// one row; so does a write through another spelling. This FUSE volume gives each spelling an
// inode of its own: the folder's listing, not the identity, tells which spelling is stored.
TEST(FolderWatcher, ACaseOnlyRenameOnAFatVolumeLeavesOneRow) {
    // Every other program, other tests among them, would see the volume among the mounts.
    RUN_WITH_PRIVATE_MOUNTS();
    FatVolume volume;
    if (!volume.skipReason().isEmpty()) GTEST_SKIP() << volume.skipReason().toStdString();
    writeNativeFile(QFile::encodeName(volume.path("report.txt")), "report");
    writeNativeFile(QFile::encodeName(volume.path("other.txt")), "other");
    // The names of the table the volume takes (this FUSE volume takes no letter beyond ASCII).
    QStringList names = {"other.txt", "report.txt"};
    QList<CaseOnlyRename> renames;
    QStringList refused;
    for (const CaseOnlyRename& c : caseOnlyRenames) {
        if (QString::fromUtf8(c.from).compare("Report.txt", Qt::CaseInsensitive) == 0) continue;
        const int made = ::open(QFile::encodeName(volume.path(QString::fromUtf8(c.from))).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (made < 0) {
            refused.append(QString::fromUtf8(c.from));
            continue;
        }
        ::close(made);
        names.append(QString::fromUtf8(c.from));
        renames.append(c);
    }
    if (!refused.isEmpty()) RecordProperty("refused by the volume", refused.join(", ").toStdString());
    usePrivateHome();
    Defaults::resetForTesting();
    Dialogs::startScript();
    auto window = std::make_unique<Explorer>(QUrl::fromLocalFile(volume.path()));
    const auto rows = [&window] {
        QStringList names;
        for (const Entry& entry : window->entries) names.append(entry.name());
        return sortedNames(names);
    };
    ASSERT_EQ(rows(), sortedNames(names));
    run("/usr/bin/mv", {volume.path("report.txt"), volume.path("Report.txt")});
    names.replace(names.indexOf("report.txt"), "Report.txt");
    EXPECT_TRUE(waitUntilEqual(rows, sortedNames(names)));
    for (const CaseOnlyRename& c : renames) {
        run("/usr/bin/mv", {volume.path(QString::fromUtf8(c.from)), volume.path(QString::fromUtf8(c.to))});
        names.replace(names.indexOf(QString::fromUtf8(c.from)), QString::fromUtf8(c.to));
        EXPECT_TRUE(waitUntilEqual(rows, sortedNames(names))) << c.from;
    }
    run("/usr/bin/touch", {volume.path("REPORT.TXT")});
    // Once a file made after it shows, the write has been taken in too, however slow the machine.
    run("/usr/bin/touch", {volume.path("zz.txt")});
    EXPECT_TRUE(waitUntil([&] { return rows().contains("zz.txt"); }));
    names.append("zz.txt");
    EXPECT_EQ(rows(), sortedNames(names));
    window.reset();
    Dialogs::stopScript();
}

}  // namespace
