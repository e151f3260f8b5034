#include <gtest/gtest.h>

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <sys/mount.h>

#include "common/NativeFiles.h"
#include "common/PrivateMounts.h"
#include "common/QtPrinters.h"
#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/Recorded.h"
#include "platform/Trash.h"

namespace {

struct PermanentDelete : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    ExplorerFixture f{{"a.txt", "b.txt", "folder/", "folder/inside/", "folder/inside/deep.txt"}};
    Explorer& window = *f.window;

    QStringList names() const {
        return QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    void finish() { ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000)); }
    bool trashIsEmpty() const {
        return QDir(QFile::decodeName(Trash::homeTrash()) + "/files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
    }
};

TEST_F(PermanentDelete, AsksPlainlyThenRemovesForGood) {
    f.select({"folder"});
    Dialogs::pushAnswer(1);  // Cancel
    window.permanentlyDeleteAction();
    ASSERT_EQ(recorded("question").size(), 1);
    EXPECT_EQ(recorded("question")[0].title, "Permanently delete folder?");
    EXPECT_EQ(recorded("question")[0].text, "This item will not go to Trash. This operation cannot be undone.");
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "folder"}));

    Dialogs::clearRecords();
    f.select({"a.txt", "b.txt", "folder"});
    window.permanentlyDeleteAction();
    EXPECT_EQ(recorded("question")[0].title, "Permanently delete 3 items?");
    EXPECT_EQ(recorded("question")[0].text, "These items will not go to Trash. This operation cannot be undone.");
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.status->text(), "Deleting items\u2026");
    finish();
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(trashIsEmpty());
    EXPECT_EQ(window.status->text(), "3 items permanently deleted");
    EXPECT_TRUE(f.shownNames().isEmpty());
}

// Shift+Delete asks; a deletion that removed something empties the undo slot, one that removed
// nothing keeps it.
TEST_F(PermanentDelete, TheUndoSlotEmptiesOnlyWhenSomethingWent) {
    bool earlierUndoRan = false;
    window.fileUndo = [&]() -> std::optional<QString> {
        earlierUndoRan = true;
        return std::nullopt;
    };
    f.select({"a.txt"});
    ASSERT_TRUE(QFile::remove(f.dir.path("a.txt")));  // gone since it was listed
    window.permanentlyDeleteAction();
    finish();
    EXPECT_EQ(window.status->text(), "0 items permanently deleted");
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "One item could not be deleted");
    EXPECT_EQ(recorded("alert")[0].text, "a.txt: " + QString::fromLocal8Bit(strerror(ENOENT)));
    ASSERT_TRUE(window.fileUndo.has_value());

    Dialogs::clearRecords();
    f.select({"b.txt"});
    window.table->setFocus();
    QKeyEvent shiftDelete(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_TRUE(window.handle(&shiftDelete));
    finish();
    EXPECT_EQ(recorded("question").size(), 1);
    EXPECT_EQ(names(), QStringList{"folder"});
    EXPECT_EQ(window.status->text(), "1 item permanently deleted");
    EXPECT_FALSE(window.fileUndo.has_value());
    window.undoAction();
    EXPECT_FALSE(earlierUndoRan);
    EXPECT_EQ(Dialogs::beepCount(), 1);

    // Busy or nothing selected: nothing is asked.
    Dialogs::clearRecords();
    f.select({});
    window.permanentlyDeleteAction();
    window.beginBusy();
    f.select({"folder"});
    window.permanentlyDeleteAction();
    window.endBusy();
    EXPECT_TRUE(Dialogs::records().isEmpty());
}

// While the question is up, another item is given the confirmed name: it stays, whole, and the
// alert names it; the status counts only what went, and the undo slot stays when nothing did.
TEST_F(PermanentDelete, AnItemGivenTheConfirmedNameMeanwhileStays) {
    window.fileUndo = []() -> std::optional<QString> { return std::nullopt; };
    f.select({"a.txt"});
    ASSERT_TRUE(QFile::rename(f.dir.path("a.txt"), f.dir.path("a moved.txt")));
    ASSERT_TRUE(QFile::rename(f.dir.path("folder"), f.dir.path("a.txt")));
    window.permanentlyDeleteAction();
    finish();
    EXPECT_EQ(window.status->text(), "0 items permanently deleted");
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "One item could not be deleted");
    EXPECT_EQ(recorded("alert")[0].text, "“a.txt” now names another item than the one chosen, so it was left as it is.")
        << "the sentence names the item once";
    EXPECT_EQ(names(), QStringList({"a moved.txt", "a.txt", "b.txt"}));
    EXPECT_TRUE(QFile::exists(f.dir.path("a.txt/inside/deep.txt")));
    EXPECT_TRUE(window.fileUndo.has_value());
}

// A folder the deletion could empty only in part (what is mounted inside it stays, and so does the
// folder that holds it) is counted as partly deleted, not as one nothing happened to, and undo
// empties; the alert's line names it once, by the path of what stayed in it.
TEST(PermanentDeletePartly, CountsAFolderEmptiedInPartAndNamesItOnce) {
    // The mount must not reach any other program.
    RUN_WITH_PRIVATE_MOUNTS();
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "a mount of the test's own needs root";
    ScopedHome home;
    QByteArray mountedAt;
    ExplorerFixture f({"a.txt", "folder/", "folder/inside/", "folder/other.txt", "folder/sub/", "folder/sub/deep.txt",
                       "source/", "source/kept.txt"},
                      [&mountedAt](const TestDir& dir) {
                          const QByteArray at = QFile::encodeName(dir.path("folder/inside"));
                          if (::mount(QFile::encodeName(dir.path("source")).constData(), at.constData(), nullptr, MS_BIND, nullptr) == 0)
                              mountedAt = at;
                      });
    const auto unmount = qScopeGuard([&mountedAt] {
        if (!mountedAt.isEmpty()) ::umount2(mountedAt.constData(), MNT_DETACH);
    });
    ASSERT_FALSE(mountedAt.isEmpty()) << "the bind mount was refused";
    Explorer& window = *f.window;
    window.fileUndo = []() -> std::optional<QString> { return std::nullopt; };
    f.select({"a.txt", "folder"});
    window.permanentlyDeleteAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 60000));
    EXPECT_EQ(window.status->text(), "1 item permanently deleted, 1 partly");
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "One item could not be deleted");
    EXPECT_EQ(recorded("alert")[0].text, "\u201Cfolder/inside\u201D was left in place because something is mounted on it.");
    EXPECT_EQ(QDir(f.dir.path("folder")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"inside"});
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("source/kept.txt"))), "source/kept.txt") << "what was mounted keeps its files";
    EXPECT_FALSE(window.fileUndo.has_value());
}

// In a folder anyone may write to, a deletion needs room for a private folder of its own, which a
// full volume has not: the alert says that the volume is full, names it, and says how to go on.
// The way it names works: once room is made elsewhere on the volume, the item goes. It names no
// move: one out of such a folder needs the same room. In a folder only the user can write to,
// nothing needs room, and the item goes on the full volume.
TEST(PermanentDeleteOnAFullVolume, SaysSoAndTheWayItNamesWorks) {
    // The filled volume is a small tmpfs of the test's own, which no other program sees.
    RUN_WITH_PRIVATE_MOUNTS();
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "a mount of the test's own needs root";
    ScopedHome home;
    QByteArray volume;
    bool filled = false;
    ExplorerFixture f({}, [&](const TestDir& dir) {
        const QByteArray at = QFile::encodeName(dir.path());
        if (::mount("tmpfs", at.constData(), "tmpfs", 0, "size=1m,nr_inodes=48,mode=0777") != 0) return;
        volume = at;
        writeNativeFile(at + "/report.txt", "report");
        writeNativeFile(at + "/draft.txt", "draft");
        filled = ::mkdir((at + "/mine").constData(), 0700) == 0 && fillVolume(at);
    });
    const auto unmount = qScopeGuard([&volume] {
        if (!volume.isEmpty()) ::umount2(volume.constData(), MNT_DETACH);
    });
    ASSERT_TRUE(filled) << "the volume was not mounted or not filled";
    Explorer& window = *f.window;
    const auto deleteChosen = [&](const QStringList& names) {
        Dialogs::clearRecords();
        f.select(names);
        window.permanentlyDeleteAction();
        return QTest::qWaitFor([&] { return !window.busy(); }, 30000);
    };

    ASSERT_TRUE(deleteChosen({"draft.txt", "report.txt"}));
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "Some items could not be deleted");
    const QString why = QStringLiteral(
        "\u201C%1\u201D was left as it is, because the volume at %2 is full and there is no room on the volume to delete it "
        "safely. Free some space elsewhere on that volume and the deletion can go ahead.");
    EXPECT_EQ(recorded("alert")[0].text, why.arg("draft.txt", QString::fromUtf8(volume)) + '\n' + why.arg("report.txt", QString::fromUtf8(volume)));
    EXPECT_EQ(readNativeFile(volume + "/report.txt"), "report");

    ASSERT_EQ(::rename((volume + "/draft.txt").constData(), (volume + "/mine/draft.txt").constData()), 0);
    window.navigate(QUrl::fromLocalFile(QString::fromUtf8(volume + "/mine")), true);
    ASSERT_TRUE(deleteChosen({"draft.txt"}));
    EXPECT_TRUE(recorded("alert").isEmpty()) << recorded("alert").value(0).text.toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(volume + "/mine/draft.txt")));

    ::unlink((volume + "/filler").constData());
    for (int i = 0; i < 8; ++i) ::unlink((volume + "/filler-" + QByteArray::number(i)).constData());
    window.navigate(QUrl::fromLocalFile(QString::fromUtf8(volume)), true);
    ASSERT_TRUE(deleteChosen({"report.txt"}));
    EXPECT_TRUE(recorded("alert").isEmpty()) << recorded("alert").value(0).text.toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(volume + "/report.txt")));
}

// "\ufeffreport.txt" beside "report.txt" is another file: its row has its own path, and
// deleting it leaves the other alone.
TEST(PermanentDeleteByteOrderMark, RemovesTheNameThatWasChosen) {
    ScopedHome home;
    ExplorerFixture f{{}};
    const QByteArray folder = QFile::encodeName(f.dir.path()) + '/';
    writeNativeFile(folder + "report.txt", "plain");
    writeNativeFile(folder + "\xef\xbb\xbfreport.txt", "marked");
    Explorer& window = *f.window;
    window.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.entries.size() == 2; }, 5000));
    const QString marked = QChar(0xFEFF) + QStringLiteral("report.txt");
    ASSERT_GE(f.rowOf(marked), 0) << "the marked name is shown as stored";
    ASSERT_GE(f.rowOf("report.txt"), 0);

    f.select({marked});
    window.permanentlyDeleteAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000));
    EXPECT_EQ(readNativeFile(folder + "report.txt"), "plain");
    EXPECT_EQ(readNativeFile(folder + "\xef\xbb\xbfreport.txt"), "<missing>");
}

}  // namespace
