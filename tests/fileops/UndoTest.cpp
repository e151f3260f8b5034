#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/NativeFiles.h"
#include "common/ScopedHome.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/FailureLines.h"
#include "fileops/Recorded.h"
#include "platform/Dialogs.h"
#include "platform/FileOperations.h"
#include "platform/Trash.h"

namespace {

struct Undo : ::testing::Test {
    TestDir dir{{"a.txt", "sub/"}};
    Explorer window{QUrl::fromLocalFile(dir.path())};
    void SetUp() override { Dialogs::startScript(); }
    void TearDown() override { Dialogs::stopScript(); }

    QList<Dialogs::Record> alerts() const {
        QList<Dialogs::Record> result;
        for (const Dialogs::Record& record : Dialogs::records())
            if (record.kind == "alert") result.append(record);
        return result;
    }
};

TEST_F(Undo, EmptySlotBeeps) {
    window.status->setText("Ready");
    window.undoAction();
    EXPECT_EQ(Dialogs::beepCount(), 1);
    EXPECT_EQ(window.status->text(), "Ready");
}

TEST_F(Undo, RunsOnceThenTheSlotIsEmpty) {
    int runs = 0;
    window.fileUndo = [&runs]() -> std::optional<QString> {
        ++runs;
        return std::nullopt;
    };
    window.undoAction();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(window.fileUndo.has_value());
    EXPECT_EQ(window.status->text(), "Last file operation undone");
    EXPECT_EQ(Dialogs::beepCount(), 0);

    window.undoAction();
    EXPECT_EQ(runs, 1) << "a second Undo has nothing left to run";
    EXPECT_EQ(Dialogs::beepCount(), 1);
}

TEST_F(Undo, ALaterOperationReplacesTheEarlierOne) {
    QStringList ran;
    window.fileUndo = [&ran]() -> std::optional<QString> {
        ran.append("new folder");
        return std::nullopt;
    };
    window.fileUndo = [&ran]() -> std::optional<QString> {
        ran.append("rename");
        return std::nullopt;
    };
    window.undoAction();
    window.undoAction();
    EXPECT_EQ(ran, QStringList{"rename"});
}

TEST_F(Undo, WhileBusyItBeepsAndKeepsTheSlot) {
    Explorer other{QUrl::fromLocalFile(dir.path())};
    int runs = 0, otherRuns = 0;
    window.fileUndo = [&runs]() -> std::optional<QString> {
        ++runs;
        return std::nullopt;
    };
    other.fileUndo = [&otherRuns]() -> std::optional<QString> {
        ++otherRuns;
        return std::nullopt;
    };
    window.beginBusy();
    window.undoAction();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(Dialogs::beepCount(), 1);
    EXPECT_TRUE(window.fileUndo.has_value());

    other.undoAction();
    EXPECT_EQ(otherRuns, 1) << "another window's slot is its own";

    window.endBusy();
    window.undoAction();
    EXPECT_EQ(runs, 1);
}

// A move back that refuses to replace, as the undo of a move does; it fails with the
// system's sentence when the former place has been taken meanwhile.
std::optional<QString> moveBack(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::syscall(SYS_renameat2, AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0)
        return systemErrorText(errno);
    return std::nullopt;
}

TEST_F(Undo, AFailingUndoShowsTheSystemsReasonAndStaysInTheSlot) {
    ASSERT_TRUE(QFile::rename(dir.path("a.txt"), dir.path("sub/a.txt")));
    const QString moved = dir.path("sub/a.txt"), former = dir.path("a.txt");
    window.fileUndo = [moved, former] { return moveBack(moved, former); };
    dir.create({"a.txt"});  // the former place is taken
    window.status->setText("Moved 1 items");

    window.undoAction();
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title.toStdString(), "Could not undo");
    EXPECT_EQ(alerts()[0].text, systemErrorText(EEXIST));
    EXPECT_TRUE(window.fileUndo.has_value());
    EXPECT_EQ(window.status->text(), "Moved 1 items");
    EXPECT_TRUE(QFile::exists(moved)) << "nothing was overwritten";

    // Once the place is free again, the same closure runs from its start.
    ASSERT_TRUE(QFile::remove(former));
    window.undoAction();
    EXPECT_TRUE(QFile::exists(former));
    EXPECT_FALSE(QFile::exists(moved));
    EXPECT_FALSE(window.fileUndo.has_value());
    EXPECT_EQ(window.status->text(), "Last file operation undone");
}

// Every undo takes back only the item its operation left: when another item has taken that
// place since, it is left alone and the Undo says why.
struct UndoIdentity : ::testing::Test {
    ScopedHome home;
    ExplorerFixture f{{"a.txt", "elsewhere/", "elsewhere/a.txt"}};
    Explorer& window = *f.window;

    QByteArray at(const QString& relative) const { return QFile::encodeName(f.dir.path(relative)); }
    // Another item takes the place in one step, as a save by another program does.
    static void replace(const QByteArray& path, bool folder) {
        const QByteArray newcomer = path + ".new";
        if (folder) ASSERT_EQ(::mkdir(newcomer.constData(), 0755), 0);
        else writeNativeFile(newcomer, "newcomer");
        ASSERT_EQ(::rename(newcomer.constData(), path.constData()), 0) << path.constData();
    }
    void waitUntilIdle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 30000)); }
};

TEST_F(UndoIdentity, UndoLeavesAloneWhatTookTheResultsPlace) {
    const QString created = "\u201C%1\u201D has changed since it was created, so it was not moved to the Trash.";
    struct Case {
        const char* name;
        std::function<QByteArray()> operate;  // does the operation, answers where its result is
        std::function<void(const QByteArray&)> intrude;
        QString message;
    };
    const Case cases[] = {
        {"move to Trash after the Trash slot was reused",
         [&] {
             f.select({"a.txt"});
             window.trashAction();
             waitUntilIdle();
             const QByteArray slot = Trash::homeTrash() + "/files/a.txt";
             EXPECT_TRUE(itemExists(slot));
             return slot;
         },
         [&](const QByteArray& slot) {
             // The Trash is emptied, then another folder's a.txt goes there and gets the slot.
             ASSERT_EQ(::unlink(slot.constData()), 0);
             ASSERT_EQ(::unlink((Trash::homeTrash() + "/info/a.txt.trashinfo").constData()), 0);
             ASSERT_EQ(Trash::moveToTrash(at("elsewhere/a.txt")).location, std::optional<QByteArray>(slot));
         },
         "\u201Ca.txt\u201D in the Trash has changed since it was moved there, so it was left in the Trash."},
        {"new folder",
         [&] {
             window.newFolder();
             window.finishInlineRename(false);
             return at("New Folder");
         },
         [](const QByteArray& path) { replace(path, true); }, created.arg("New Folder")},
        {"new text document",
         [&] {
             Dialogs::pushTextAnswer(QStringLiteral("notes.txt"));
             window.newTextDocument();
             return at("notes.txt");
         },
         [](const QByteArray& path) { replace(path, false); }, created.arg("notes.txt")},
        {"compression",
         [&] {
             f.select({"a.txt"});
             window.compressAction();
             waitUntilIdle();
             return at("a.txt.zip");
         },
         [](const QByteArray& path) { replace(path, false); }, created.arg("a.txt.zip")},
        {"alias",
         [&] {
             window.createAliases({QUrl::fromLocalFile(f.dir.path("a.txt"))});
             waitUntilIdle();
             return at("a.txt - Shortcut.alias");
         },
         [](const QByteArray& path) { replace(path, false); }, created.arg("a.txt - Shortcut.alias")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::clearRecords();
        window.refresh();
        const QByteArray result = c.operate();
        ASSERT_TRUE(itemExists(result));
        ASSERT_TRUE(window.fileUndo.has_value());
        c.intrude(result);
        const std::optional<ItemIdentity> newcomer = identityOf(result);

        window.undoAction();
        waitUntilIdle();
        ASSERT_EQ(recorded("alert").size(), 1);
        EXPECT_EQ(recorded("alert")[0].title, "Could not undo");
        EXPECT_EQ(recorded("alert")[0].text, c.message);
        EXPECT_EQ(identityOf(result), newcomer) << "the newcomer stays where it is";
        EXPECT_TRUE(window.fileUndo.has_value()) << "the slot keeps the closure";
        // The next case starts from the same folder.
        if (!itemExists(at("a.txt"))) writeNativeFile(at("a.txt"), "a");
    }
    EXPECT_FALSE(itemExists(at("elsewhere/a.txt"))) << "the other folder's item stayed in the Trash";
}

}  // namespace
