#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>

#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/Recorded.h"

namespace {

struct MoveToTrash : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    ExplorerFixture f{{"a.txt", "b.txt", "folder/", "folder/inside.txt"}};
    Explorer& window = *f.window;

    QStringList names() const {
        return QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(MoveToTrash, AsksOnceThenTrashesAndUndoBringsEverythingBack) {
    f.select({"folder"});
    Dialogs::pushAnswer(1);  // Cancel
    window.trashAction();
    ASSERT_EQ(recorded("question").size(), 1);
    EXPECT_EQ(recorded("question")[0].title, "Move \"folder\" to Trash?");
    EXPECT_EQ(recorded("question")[0].text, "You can restore these items from Trash or press Ctrl+Z here.");
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "folder"}));
    EXPECT_FALSE(window.fileUndo.has_value());

    Dialogs::clearRecords();
    f.select({"a.txt", "b.txt", "folder"});
    window.trashAction();
    EXPECT_EQ(recorded("question")[0].title, "Move 3 items to Trash?");
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(f.shownNames().isEmpty());

    window.undoAction();
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "folder"}));
    EXPECT_TRUE(QFile::exists(f.dir.path("folder/inside.txt")));
    EXPECT_EQ(window.status->text(), "Last file operation undone");
}

TEST_F(MoveToTrash, ItemsThatCannotGoAreListedAndTheOthersAreUndoable) {
    f.select({"a.txt", "b.txt"});
    ASSERT_TRUE(QFile::remove(f.dir.path("a.txt")));  // gone since it was listed
    window.trashAction();
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "Some items could not be moved to Trash");
    EXPECT_EQ(recorded("alert")[0].text, QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_EQ(names(), QStringList({"folder"}));
    window.undoAction();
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

}  // namespace
