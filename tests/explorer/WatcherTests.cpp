#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <vector>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "ExplorerFixture.h"
#include "common/QtPrinters.h"
#include "explorer/FolderListing.h"
#include "platform/FolderWatcher.h"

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
    QTRY_COMPARE_WITH_TIMEOUT(reports, 1, 5000);

    // A burst of 50 creations reaches the main thread before it turns: one report.
    QStringList many;
    for (int i = 0; i < 50; ++i) many.append(dir.path(QStringLiteral("burst%1").arg(i)));
    run("/usr/bin/touch", many);
    QTest::qWait(300);
    EXPECT_EQ(reports, 2);

    run("/usr/bin/mv", {dir.path("new.txt"), dir.path("renamed.txt")});
    QTRY_COMPARE_WITH_TIMEOUT(reports, 3, 5000);
    run("/usr/bin/rm", {dir.path("renamed.txt")});
    QTRY_COMPARE_WITH_TIMEOUT(reports, 4, 5000);
}

TEST(FolderWatcher, WritingIntoAFileDoesNotReport) {
    TestDir dir({"log.txt"});
    int reports = 0;
    FolderWatcher watcher(dir.path(), [&] { ++reports; });
    run("/usr/bin/truncate", {"-s", "4096", dir.path("log.txt")});
    QFile file(dir.path("log.txt"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("more");
    file.close();
    QTest::qWait(300);
    EXPECT_EQ(reports, 0);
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
    QTRY_COMPARE_WITH_TIMEOUT(reports[199], 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(twinReports, 1, 5000);
    watchers.back().reset();
    dir.create({"f199/other.txt", "f0/x.txt"});
    QTRY_COMPARE_WITH_TIMEOUT(twinReports, 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(reports[0], 1, 5000);
    EXPECT_EQ(reports[1], 0);
}

TEST(FolderWatcher, WindowFollowsChangesAndKeepsTheSelection) {
    ExplorerFixture f({"a.txt", "b.txt"});
    f.select({"b.txt"});
    run("/usr/bin/touch", {f.dir.path("c.txt")});
    QTRY_COMPARE_WITH_TIMEOUT(f.shownNames(), QStringList({"a.txt", "b.txt", "c.txt"}), 5000);
    EXPECT_EQ(f.selectedNames(), QStringList({"b.txt"}));
    run("/usr/bin/rm", {f.dir.path("a.txt")});
    QTRY_COMPARE_WITH_TIMEOUT(f.shownNames(), QStringList({"b.txt", "c.txt"}), 5000);
    EXPECT_EQ(f.selectedNames(), QStringList({"b.txt"}));
    EXPECT_EQ(f.window->status->text(), "2 items");
}

TEST(FolderWatcher, DeletingTheShownFolderShowsTheReadError) {
    ExplorerFixture f({"shown/", "shown/x.txt"});
    f.window->navigate(QUrl::fromLocalFile(f.dir.path("shown")), true);
    ASSERT_EQ(f.shownNames(), QStringList({"x.txt"}));
    run("/usr/bin/rm", {"-r", f.dir.path("shown")});
    QTRY_COMPARE_WITH_TIMEOUT(f.window->emptyLabel->text(), QString("Cannot read this folder"), 5000);
    EXPECT_TRUE(f.window->entries.isEmpty());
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
        QTRY_VERIFY_WITH_TIMEOUT(f.shownNames().contains(c.arrives), 5000);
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
    ASSERT_EQ(f.window->status->text(), "1 items copied");
    run("/usr/bin/touch", {f.dir.path("shown/y.txt")});
    QTRY_COMPARE_WITH_TIMEOUT(f.shownNames().size(), 2, 5000);
    EXPECT_EQ(f.window->status->text(), "1 items copied") << "over the item count";
    run("/usr/bin/rm", {"-r", f.dir.path("shown")});
    QTRY_COMPARE_WITH_TIMEOUT(f.window->emptyLabel->text(), QString("Cannot read this folder"), 5000);
    const std::optional<Error> error = readFolder(shown, false, {}).error;
    ASSERT_TRUE(error);
    EXPECT_EQ(f.window->status->text(), error->message);

    f.dir.create({"shown/match-1.txt"});
    f.window->navigate(shown, true);
    f.window->changeSearchScope(1);
    f.window->search->setText("match");
    QTRY_COMPARE_WITH_TIMEOUT(f.window->status->text(), QString("1 results · Folder + subfolders"), 5000);
    run("/usr/bin/touch", {f.dir.path("shown/match-2.txt")});
    QTRY_COMPARE_WITH_TIMEOUT(f.window->status->text(), QString("Searching…"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.window->status->text(), QString("2 results · Folder + subfolders"), 5000);
}

TEST(FolderWatcher, ChangeDuringInlineRenameWaitsForTheRename) {
    ExplorerFixture f({"a.txt"});
    auto* editor = new QLineEdit(f.window.get());
    f.window->renameEditor = editor;
    run("/usr/bin/touch", {f.dir.path("b.txt")});
    QTRY_VERIFY_WITH_TIMEOUT(f.window->pendingRenameRefresh, 5000);
    EXPECT_EQ(f.shownNames(), QStringList({"a.txt"}));
    EXPECT_EQ(f.window->renameEditor.data(), editor) << "the editor stays open";
}

TEST(FolderWatcher, FollowsTheCurrentFolderOnly) {
    ExplorerFixture f({"one/", "two/"});
    f.window->navigate(QUrl::fromLocalFile(f.dir.path("one")), true);
    run("/usr/bin/touch", {f.dir.path("two/ignored.txt")});
    run("/usr/bin/touch", {f.dir.path("one/seen.txt")});
    QTRY_COMPARE_WITH_TIMEOUT(f.shownNames(), QStringList({"seen.txt"}), 5000);
}

}  // namespace
