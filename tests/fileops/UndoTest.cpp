#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "fileops/FailureLines.h"
#include "platform/Dialogs.h"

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

}  // namespace
