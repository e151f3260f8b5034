#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "ExplorerFixture.h"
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
