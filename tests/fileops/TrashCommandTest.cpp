#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <memory>

#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "common/Waiting.h"
#include "fileops/Recorded.h"
#include "fileops/TransferProgressEdge.h"
#include "platform/FileOperations.h"
#include "platform/Trash.h"

namespace {

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

struct MoveToTrash : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    ExplorerFixture f{{"a.txt", "b.txt", "folder/", "folder/inside.txt"}};
    Explorer& window = *f.window;

    QStringList names() const { return entriesOf(f.dir.path()); }
    void waitUntilIdle() { ASSERT_TRUE(waitUntil([&] { return !window.busy(); }, 30000)); }
};

TEST_F(MoveToTrash, AsksOnceThenTrashesAndUndoBringsEverythingBack) {
    f.select({"folder"});
    Dialogs::pushAnswer(1);  // Cancel
    window.trashAction();
    ASSERT_EQ(recorded("question").size(), 1);
    EXPECT_EQ(recorded("question")[0].title, "Move \"folder\" to Trash?");
    EXPECT_EQ(recorded("question")[0].text, "You can restore this item from Trash or press Ctrl+Z here.");
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "folder"}));
    EXPECT_FALSE(window.fileUndo.has_value());

    Dialogs::clearRecords();
    f.select({"a.txt", "b.txt", "folder"});
    window.trashAction();
    EXPECT_EQ(recorded("question")[0].title, "Move 3 items to Trash?");
    EXPECT_EQ(recorded("question")[0].text, "You can restore these items from Trash or press Ctrl+Z here.");
    waitUntilIdle();
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(f.shownNames().isEmpty());

    window.undoAction();
    waitUntilIdle();
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "folder"}));
    QStringList shown = f.shownNames();
    shown.sort();
    EXPECT_EQ(shown, QStringList({"a.txt", "b.txt", "folder"}));
    EXPECT_TRUE(QFile::exists(f.dir.path("folder/inside.txt")));
    EXPECT_EQ(window.status->text(), "Last file operation undone");
    EXPECT_FALSE(window.fileUndo.has_value());
    EXPECT_TRUE(entriesOf(QFile::decodeName(Trash::homeTrash() + "/info")).isEmpty()) << "the records go with the items";
}

TEST_F(MoveToTrash, ItemsThatCannotGoAreListedAndTheOthersAreUndoable) {
    f.select({"a.txt", "b.txt"});
    ASSERT_TRUE(QFile::remove(f.dir.path("a.txt")));  // gone since it was listed
    window.trashAction();
    waitUntilIdle();
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "One item could not be moved to Trash");
    EXPECT_EQ(recorded("alert")[0].text, QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_EQ(names(), QStringList({"folder"}));
    window.undoAction();
    waitUntilIdle();
    EXPECT_EQ(names(), QStringList({"b.txt", "folder"}));

    // Nothing selected: nothing asked; a busy window beeps.
    Dialogs::clearRecords();
    f.select({});
    window.trashAction();
    window.beginBusy();
    f.select({"b.txt"});
    window.trashAction();
    window.endBusy();
    EXPECT_EQ(recorded("question").size(), 0);
    EXPECT_EQ(Dialogs::beepCount(), 1);
}

// While the question is up, another item is given the confirmed name: it stays where it is, named
// in the alert, and the other items go and come back as usual.
TEST_F(MoveToTrash, AnItemGivenTheConfirmedNameMeanwhileStays) {
    f.select({"a.txt", "b.txt"});
    ASSERT_TRUE(QFile::rename(f.dir.path("a.txt"), f.dir.path("a moved.txt")));
    ASSERT_TRUE(QFile::rename(f.dir.path("folder"), f.dir.path("a.txt")));
    window.trashAction();
    waitUntilIdle();
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "One item could not be moved to Trash");
    EXPECT_EQ(recorded("alert")[0].text,
              "“a.txt” now names another item than the one chosen, so it was left where it is.");
    EXPECT_EQ(names(), QStringList({"a moved.txt", "a.txt"}));
    EXPECT_TRUE(QFile::exists(f.dir.path("a.txt/inside.txt")));
    window.undoAction();
    waitUntilIdle();
    EXPECT_EQ(names(), QStringList({"a moved.txt", "a.txt", "b.txt"}));
}

// Holds every thread of the shared pool until let go, so background work queued meanwhile waits:
// what the window does before that work ends is then seen for certain, however fast it would be.
// The semaphores belong to the held jobs as much as to this: a job let go may still be inside
// acquire() when this is gone.
class HeldPool {
public:
    HeldPool() : threads(QThreadPool::globalInstance()->maxThreadCount()), gates(std::make_shared<Gates>()) {
        for (int i = 0; i < threads; ++i)
            QThreadPool::globalInstance()->start([gates = gates] {
                gates->started.release();
                gates->held.acquire();
            });
        gates->started.acquire(threads);
    }
    ~HeldPool() { letGo(); }
    void letGo() { gates->held.release(std::exchange(threads, 0)); }

private:
    struct Gates {
        QSemaphore started, held;
    };
    int threads;
    const std::shared_ptr<Gates> gates;
};

// The items are made from the rows on the pool, but what a row without an identity names (its
// facts could not be read when it was listed) is looked up as the command starts: an item given
// that name before the work runs stays where it is.
TEST_F(MoveToTrash, ARowWithoutIdentityTakesTheItemItsNameHeldWhenTheCommandStarted) {
    Entry& unread = window.entries[f.rowOf("a.txt")];
    unread.device = 0;
    unread.inode = 0;
    f.select({"a.txt", "b.txt"});
    {
        HeldPool pool;
        window.trashAction();
        ASSERT_TRUE(QFile::rename(f.dir.path("a.txt"), f.dir.path("a moved.txt")));
        ASSERT_TRUE(QFile::rename(f.dir.path("folder"), f.dir.path("a.txt")));
    }
    waitUntilIdle();
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].text,
              "“a.txt” now names another item than the one chosen, so it was left where it is.");
    EXPECT_EQ(names(), QStringList({"a moved.txt", "a.txt"}));
}

QStringList manyNames(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) names.append(QStringLiteral("item %1.txt").arg(i, 4, 10, QLatin1Char('0')));
    return names;
}

// Thousands of items go to the Trash and come back while the window answers.
struct MoveManyToTrash : ::testing::Test {
    ScopedHome home;
    const QStringList items = manyNames(2000);
    ExplorerFixture f{items + QStringList{"zz kept.txt"}};
    Explorer& window = *f.window;

    QStringList names() const { return entriesOf(f.dir.path()); }
    QStringList inTrash() const { return entriesOf(QFile::decodeName(Trash::homeTrash() + "/files")); }
    void waitUntilIdle() { ASSERT_TRUE(waitUntil([&] { return !window.busy(); }, 60000)); }
    // The rows of a burst this large follow the command's end a part at a time.
    bool rowsFollow(const QStringList& expected) {
        return waitUntil([&] { return f.shownNames() == expected; }, 60000);
    }
    // Whether the window's event loop turns: a timer fires.
    bool loopTurns() {
        bool fired = false;
        QTimer::singleShot(0, &window, [&fired] { fired = true; });
        return waitUntil([&fired] { return fired; });
    }
};

TEST_F(MoveManyToTrash, TheWindowAnswersWhileTheyGoAndWhileTheyComeBack) {
    f.select(items);
    {
        HeldPool pool;
        window.trashAction();
        EXPECT_TRUE(window.busy()) << "the items go in the background";
        EXPECT_TRUE(window.transferProgress->running) << "the progress bar shows";
        EXPECT_TRUE(loopTurns());
        EXPECT_EQ(names().size(), items.size() + 1) << "the loop turned before the trash ended";

        // A second command while it runs beeps and asks nothing; the window stays open.
        window.trashAction();
        window.undoAction();
        EXPECT_EQ(Dialogs::beepCount(), 2);
        EXPECT_EQ(recorded("question").size(), 1);
        EXPECT_FALSE(window.windowShouldClose());
        ASSERT_EQ(recorded("alert").size(), 1);
        EXPECT_EQ(recorded("alert")[0].title, "Transfer in progress");
    }
    waitUntilIdle();
    EXPECT_EQ(names(), QStringList({"zz kept.txt"}));
    EXPECT_TRUE(rowsFollow({"zz kept.txt"}));
    EXPECT_EQ(inTrash(), items);
    EXPECT_TRUE(f.selectedNames().isEmpty());
    ASSERT_TRUE(window.fileUndo.has_value());
    EXPECT_EQ(recorded("alert").size(), 1) << "nothing failed";

    {
        HeldPool pool;
        window.undoAction();
        EXPECT_TRUE(window.busy()) << "the items come back in the background";
        EXPECT_TRUE(window.transferProgress->running);
        EXPECT_TRUE(loopTurns());
        EXPECT_EQ(names(), QStringList({"zz kept.txt"})) << "the loop turned before the undo ended";
        window.undoAction();
        EXPECT_EQ(Dialogs::beepCount(), 3);
    }
    waitUntilIdle();
    EXPECT_EQ(names(), items + QStringList{"zz kept.txt"});
    EXPECT_TRUE(rowsFollow(items + QStringList{"zz kept.txt"}));
    EXPECT_TRUE(inTrash().isEmpty());
    EXPECT_TRUE(entriesOf(QFile::decodeName(Trash::homeTrash() + "/info")).isEmpty());
    EXPECT_EQ(window.status->text(), "Last file operation undone");
    EXPECT_FALSE(window.fileUndo.has_value());
    EXPECT_EQ(recorded("alert").size(), 1);
}

TEST_F(MoveManyToTrash, AnUndoPutsBackAllItCanAndNamesWhatItLeft) {
    f.select(items);
    window.trashAction();
    waitUntilIdle();
    // The 1,000th item's name is taken again meanwhile: every other item comes back, it stays in
    // the Trash, and the alert says so.
    ASSERT_TRUE(QFile(f.dir.path(items[999])).open(QIODevice::WriteOnly));
    window.undoAction();
    waitUntilIdle();
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "Could not undo");
    EXPECT_EQ(recorded("alert")[0].text, "A new file now holds the name \u201C" + items[999] + "\u201D in " + f.dir.path() +
                                             ".\nLeft in the Trash: " +
                                             QFile::decodeName(resolvedNativePath(Trash::homeTrash()).value_or("")) + "/files");
    EXPECT_EQ(names(), items + QStringList{"zz kept.txt"});
    EXPECT_TRUE(rowsFollow(names())) << "the rows that came back are taken in";
    EXPECT_EQ(inTrash(), QStringList{items[999]});
    EXPECT_EQ(entriesOf(QFile::decodeName(Trash::homeTrash() + "/info")), QStringList{items[999] + ".trashinfo"})
        << "the records of the items put back are gone";
    EXPECT_TRUE(window.fileUndo.has_value()) << "the slot keeps the item left";
}

TEST_F(MoveManyToTrash, AWindowClosedMeanwhileLosesNothing) {
    f.select(items);
    HeldPool pool;
    window.trashAction();
    f.window.reset();
    pool.letGo();
    ASSERT_TRUE(waitUntil([&] { return inTrash().size() == items.size(); }, 60000));
    EXPECT_EQ(names(), QStringList({"zz kept.txt"}));
    // The work has nothing left to hand to a window.
    QThreadPool::globalInstance()->waitForDone();
    spin(50);
}

}  // namespace
