#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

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
#include "common/Waiting.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/FailureLines.h"
#include "fileops/Recorded.h"
#include "platform/Dialogs.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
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
    window.status->setText("1 item moved \u00B7 Ctrl+Z to undo");

    // The status line no longer offers the Undo as if it had not been tried.
    window.undoAction();
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title.toStdString(), "Could not undo");
    EXPECT_EQ(alerts()[0].text, systemErrorText(EEXIST));
    EXPECT_TRUE(window.fileUndo.has_value());
    EXPECT_EQ(window.status->text(), "Could not undo \u00B7 Ctrl+Z to try again");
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
        std::function<QString()> where;  // the alert's last line: where the result is left
    };
    const auto inFolder = [&] { return "\nLeft in " + f.dir.path(); };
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
             const Trash::Outcome other = Trash::moveToTrash(at("elsewhere/a.txt"));
             ASSERT_TRUE(other.trashed);
             ASSERT_EQ(other.trashed->location, slot);
         },
         "\u201Ca.txt\u201D in the Trash has changed since it was moved there, so it was left in the Trash.",
         [] { return "\nLeft in the Trash: " + QFile::decodeName(resolvedNativePath(Trash::homeTrash()).value_or("") + "/files"); }},
        {"new folder",
         [&] {
             window.newFolder();
             window.finishInlineRename(false);
             return at("New Folder");
         },
         [](const QByteArray& path) { replace(path, true); }, created.arg("New Folder"), inFolder},
        {"new text document",
         [&] {
             Dialogs::pushTextAnswer(QStringLiteral("notes.txt"));
             window.newTextDocument();
             return at("notes.txt");
         },
         [](const QByteArray& path) { replace(path, false); }, created.arg("notes.txt"), inFolder},
        {"compression",
         [&] {
             f.select({"a.txt"});
             window.compressAction();
             waitUntilIdle();
             return at("a.txt.zip");
         },
         [](const QByteArray& path) { replace(path, false); }, created.arg("a.txt.zip"), inFolder},
        {"alias",
         [&] {
             window.createAliases({QUrl::fromLocalFile(f.dir.path("a.txt"))});
             waitUntilIdle();
             return at("Link to a.txt");
         },
         [](const QByteArray& path) { replace(path, false); }, created.arg("Link to a.txt"), inFolder},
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
        EXPECT_EQ(recorded("alert")[0].text, c.message + c.where());
        EXPECT_EQ(identityOf(result), newcomer) << "the newcomer stays where it is";
        EXPECT_TRUE(window.fileUndo.has_value()) << "the slot keeps the closure";
        // The next case starts from the same folder.
        if (!itemExists(at("a.txt"))) writeNativeFile(at("a.txt"), "a");
    }
    EXPECT_FALSE(itemExists(at("elsewhere/a.txt"))) << "the other folder's item stayed in the Trash";
}

// What an operation made in the background is noted as the work placed it, not looked up by its
// name once the window hears of it: by then another item may hold the name, and Undo would take
// that one to the Trash. Here the window's event loop does not turn until another item has taken
// the name, so the window hears of the work only afterwards.
TEST_F(UndoIdentity, TheItemNotedIsTheOneTheWorkPlaced) {
    struct Case {
        const char* name;
        std::function<void()> start;
        const char* result;
    };
    const Case cases[] = {
        {"compression",
         [&] {
             f.select({"a.txt"});
             window.compressAction();
         },
         "a.txt.zip"},
        {"alias", [&] { window.createAliases({QUrl::fromLocalFile(f.dir.path("a.txt"))}); }, "Link to a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::clearRecords();
        window.refresh();
        const QByteArray result = at(c.result);
        c.start();
        QElapsedTimer clock;
        clock.start();
        while (!itemExists(result) && clock.elapsed() < 30000) QThread::msleep(2);
        ASSERT_TRUE(itemExists(result));
        replace(result, false);
        const std::optional<ItemIdentity> newcomer = identityOf(result);
        waitUntilIdle();
        ASSERT_TRUE(window.fileUndo.has_value());

        window.undoAction();
        waitUntilIdle();
        EXPECT_EQ(identityOf(result), newcomer) << "the newcomer stays where it is";
        ASSERT_EQ(recorded("alert").size(), 1);
        EXPECT_EQ(recorded("alert")[0].text,
                  QString("\u201C%1\u201D has changed since it was created, so it was not moved to the Trash.\nLeft in ")
                          .arg(c.result) +
                      f.dir.path());
        ASSERT_EQ(::unlink(result.constData()), 0);
    }
}

// An Undo takes back every item it can, whichever kind of operation it undoes: the one it
// cannot (its former place taken by another item, or the item changed since) is left where it
// is, the alert names it and that place, and a second Undo tries that one alone, so it fails
// for the same reason until the reason is gone, and then finishes the undo.
TEST(UndoGoesOn, PastAnItemItCannotTakeBackAndTriesOnlyThatOneAgain) {
    ScopedHome home;
    const QStringList items{"t1.txt", "t2.txt", "t3.txt", "t4.txt", "t5.txt"};
    struct Case {
        const char* name;
        enum { trash, move, copy } operation;
    };
    const Case cases[] = {{"move to Trash", Case::trash}, {"move", Case::move}, {"copy", Case::copy}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExplorerFixture f{items + QStringList{"dest/"}};
        Explorer& window = *f.window;
        const auto at = [&f](const QString& relative) { return QFile::encodeName(f.dir.path(relative)); };
        const auto names = [](const QByteArray& folder) {
            return QDir(QFile::decodeName(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        };
        const auto waitUntilIdle = [&window] { return waitUntil([&] { return !window.busy(); }, 30000); };
        const QByteArray trash = resolvedNativePath(Trash::homeTrash()).value_or(Trash::homeTrash()) + "/files";
        QList<QUrl> urls;
        for (const QString& item : items) urls.append(QUrl::fromLocalFile(f.dir.path(item)));

        if (c.operation == Case::trash) {
            f.select(items);
            window.trashAction();
        } else {
            window.transfer(urls, c.operation == Case::move, QUrl::fromLocalFile(f.dir.path("dest")));
        }
        ASSERT_TRUE(waitUntilIdle());
        // The third item is kept from coming back: its place taken, or the copy changed.
        struct stat copied {};
        if (c.operation == Case::copy) {
            ASSERT_EQ(::stat(at("dest/t3.txt").constData(), &copied), 0);
            writeNativeFile(at("dest/t3.txt"), "edited");
        } else {
            writeNativeFile(at("t3.txt"), "newcomer");
        }
        // The alert's first line: which new item holds the name, and where; or why the copy stays.
        const QString left = c.operation == Case::copy
                                 ? "\u201Ct3.txt\u201D has changed since it was copied, so it was not moved to the Trash."
                                 : "A new file now holds the name \u201Ct3.txt\u201D in " + f.dir.path() + ".";
        const QString alert =
            left + (c.operation == Case::trash ? "\nLeft in the Trash: " + QFile::decodeName(trash)
                                               : "\nLeft in " + f.dir.path("dest"));
        const QStringList here = QStringList{"dest"} + items;
        for (int undo = 0; undo < 2; ++undo) {
            Dialogs::clearRecords();
            window.undoAction();
            ASSERT_TRUE(waitUntilIdle());
            ASSERT_EQ(recorded("alert").size(), 1) << undo;
            EXPECT_EQ(recorded("alert")[0].title, "Could not undo");
            EXPECT_EQ(recorded("alert")[0].text, alert) << undo;
            EXPECT_TRUE(window.fileUndo.has_value()) << "the slot keeps what is left";
            // Four came back with the first Undo; the second took nothing back and changed nothing.
            EXPECT_EQ(window.status->text(), undo == 0 ? QString("Last file operation partly undone \u00B7 Ctrl+Z to try the rest again")
                                                       : QString("Could not undo \u00B7 Ctrl+Z to try again"))
                << undo;
            switch (c.operation) {
            case Case::trash:
                EXPECT_EQ(names(at("")), here) << undo;
                EXPECT_EQ(names(trash), QStringList{"t3.txt"}) << undo;
                EXPECT_EQ(readNativeFile(at("t3.txt")), "newcomer");
                break;
            case Case::move:
                EXPECT_EQ(names(at("")), here) << undo;
                EXPECT_EQ(names(at("dest")), QStringList{"t3.txt"}) << undo;
                break;
            case Case::copy:
                EXPECT_EQ(names(at("dest")), QStringList{"t3.txt"}) << undo;
                EXPECT_EQ(names(trash), (QStringList{"t1.txt", "t2.txt", "t4.txt", "t5.txt"})) << undo;
                break;
            }
        }

        // The reason gone, the next Undo brings back what was left.
        if (c.operation == Case::copy) {
            const struct timespec times[2] = {copied.st_atim, copied.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, at("dest/t3.txt").constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        } else {
            ASSERT_EQ(::unlink(at("t3.txt").constData()), 0);
        }
        Dialogs::clearRecords();
        window.undoAction();
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_TRUE(recorded("alert").isEmpty());
        EXPECT_EQ(window.status->text(), "Last file operation undone");
        EXPECT_FALSE(window.fileUndo.has_value());
        EXPECT_EQ(names(at("")), here);
        EXPECT_TRUE(names(at("dest")).isEmpty());
        EXPECT_EQ(names(trash), c.operation == Case::copy ? items : QStringList());
        EXPECT_EQ(readNativeFile(at("t3.txt")), "t3.txt");
        ASSERT_TRUE(QDir(QFile::decodeName(Trash::homeTrash())).removeRecursively());
    }
}

// Undo says only what is true. An item it would take back that is no longer there (removed from
// the Trash, or a copy changed and renamed away since) drops out of the Undo with one line that
// says so, and is not named again by a later Undo; once nothing is left to take back, the slot
// empties and the next Ctrl+Z only beeps. The status line tells what the Undo came to.
TEST(UndoSaysWhatIsTrue, AnItemNoLongerThereDropsOutAndTheSlotEmptiesWhenNothingIsLeft) {
    ScopedHome home;
    const QStringList items{"t1.txt", "t2.txt", "t3.txt"};
    struct Case {
        const char* name;
        bool copy;                                         // else Move to Trash
        std::function<void(const QByteArray& at)> change;  // `at`: the folder items are taken back from
        const char* alert;                                 // "%1": the folder of the items, "%2": the Trash
        const char* status;
        bool emptied;
        const char* second = nullptr;  // the second Undo's alert, where the slot kept something
    };
    const Case cases[] = {
        {"one trashed item removed from the Trash",
         false, [](const QByteArray& trash) { ASSERT_EQ(::unlink((trash + "/t2.txt").constData()), 0); },
         "\u201Ct2.txt\u201D is no longer there.", "Last file operation partly undone", true},
        {"the Trash emptied",
         false,
         [](const QByteArray& trash) {
             for (const char* name : {"t1.txt", "t2.txt", "t3.txt"}) ASSERT_EQ(::unlink((trash + '/' + name).constData()), 0);
         },
         "\u201Ct1.txt\u201D, \u201Ct2.txt\u201D and \u201Ct3.txt\u201D are no longer there.", "Nothing was left to undo", true},
        {"a copy changed, then renamed away",
         true,
         [](const QByteArray& dest) {
             writeNativeFile(dest + "/t1.txt", "changed");
             ASSERT_EQ(::rename((dest + "/t1.txt").constData(), (dest + "/mine.txt").constData()), 0);
         },
         "\u201Ct1.txt\u201D is no longer there.", "Last file operation partly undone", true},
        {"one removed from the Trash, another's name taken",
         false, [](const QByteArray& trash) { ASSERT_EQ(::unlink((trash + "/t2.txt").constData()), 0); },
         "A new folder now holds the name \u201Ct3.txt\u201D in %1.\nLeft in the Trash: %2\n\u201Ct2.txt\u201D is no longer there.",
         "Last file operation partly undone \u00B7 Ctrl+Z to try the rest again", false,
         "A new folder now holds the name \u201Ct3.txt\u201D in %1.\nLeft in the Trash: %2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExplorerFixture f{items + QStringList{"dest/"}};
        Explorer& window = *f.window;
        const auto waitUntilIdle = [&window] { return waitUntil([&] { return !window.busy(); }, 30000); };
        const QByteArray trash = resolvedNativePath(Trash::homeTrash()).value_or(Trash::homeTrash()) + "/files";
        if (c.copy) {
            window.transfer({QUrl::fromLocalFile(f.dir.path("t1.txt")), QUrl::fromLocalFile(f.dir.path("t2.txt"))}, false,
                            QUrl::fromLocalFile(f.dir.path("dest")));
        } else {
            f.select(items);
            window.trashAction();
        }
        ASSERT_TRUE(waitUntilIdle());
        c.change(c.copy ? QFile::encodeName(f.dir.path("dest")) : trash);
        if (c.second) {
            ASSERT_TRUE(QDir().mkdir(f.dir.path("t3.txt")));
        }
        const auto expected = [&](const char* alert) {
            return QString::fromUtf8(alert).arg(f.dir.path(), QFile::decodeName(trash));
        };

        Dialogs::clearRecords();
        window.undoAction();
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_EQ(recorded("alert").size(), 1);
        EXPECT_EQ(recorded("alert")[0].title, "Could not undo");
        EXPECT_EQ(recorded("alert")[0].text, expected(c.alert));
        EXPECT_EQ(window.status->text(), QString::fromUtf8(c.status));
        EXPECT_EQ(window.fileUndo.has_value(), !c.emptied);

        Dialogs::clearRecords();
        window.undoAction();
        ASSERT_TRUE(waitUntilIdle());
        if (c.emptied) {
            EXPECT_TRUE(recorded("alert").isEmpty()) << "nothing is left to say";
            EXPECT_EQ(Dialogs::beepCount(), 1);
        } else {
            ASSERT_EQ(recorded("alert").size(), 1);
            EXPECT_EQ(recorded("alert")[0].text, expected(c.second)) << "what is no longer there is not named again";
            EXPECT_EQ(window.status->text(), "Could not undo \u00B7 Ctrl+Z to try again") << "this one took nothing back";
        }
        if (c.copy) {
            EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("dest/mine.txt"))), "changed");
        }
        ASSERT_TRUE(QDir(QFile::decodeName(Trash::homeTrash())).removeRecursively());
    }
}

// The folder that moved or trashed items came from, renamed away since: the Undo says so once for
// the folder, not with the system's "No such file or directory" for each item that is there all
// the same, leaves them where they are, and puts them back once the folder is at its place again.
TEST(UndoSaysWhatIsTrue, TheFolderItemsCameFromIsToldOnceWhenItIsNoLongerThere) {
    ScopedHome home;
    const QStringList items{"t1.txt", "t2.txt", "t3.txt"};
    for (const bool trash : {false, true}) {
        SCOPED_TRACE(trash ? "move to Trash" : "move");
        ExplorerFixture f{{"src/t1.txt", "src/t2.txt", "src/t3.txt", "dest/"}};
        Explorer& window = *f.window;
        const auto waitUntilIdle = [&window] { return waitUntil([&] { return !window.busy(); }, 30000); };
        const QString src = f.dir.path("src");
        if (trash) {
            window.navigate(QUrl::fromLocalFile(src), true);
            ASSERT_TRUE(waitUntil([&] { return f.shownNames().size() == items.size(); }, 30000));
            f.select(items);
            window.trashAction();
        } else {
            QList<QUrl> urls;
            for (const QString& item : items) urls.append(QUrl::fromLocalFile(src + '/' + item));
            window.transfer(urls, true, QUrl::fromLocalFile(f.dir.path("dest")));
        }
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_TRUE(QDir().rename(src, src + " moved"));

        Dialogs::clearRecords();
        window.undoAction();
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_EQ(recorded("alert").size(), 1);
        // A move is taken back newest item first.
        const QString names = trash ? "\u201Ct1.txt\u201D, \u201Ct2.txt\u201D and \u201Ct3.txt\u201D"
                                    : "\u201Ct3.txt\u201D, \u201Ct2.txt\u201D and \u201Ct1.txt\u201D";
        const QString where =
            trash ? "Left in the Trash: " + QFile::decodeName(resolvedNativePath(Trash::homeTrash()).value_or("") + "/files")
                  : "Left in " + f.dir.path("dest");
        EXPECT_EQ(recorded("alert")[0].text, "The folder " + names + " came from is no longer at " + src + ".\n" + where);
        EXPECT_TRUE(window.fileUndo.has_value()) << "the slot keeps them";

        ASSERT_TRUE(QDir().rename(src + " moved", src));
        Dialogs::clearRecords();
        window.undoAction();
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_TRUE(recorded("alert").isEmpty());
        EXPECT_FALSE(window.fileUndo.has_value());
        EXPECT_EQ(QDir(src).entryList(QDir::Files, QDir::Name), items);
        ASSERT_TRUE(QDir(QFile::decodeName(Trash::homeTrash())).removeRecursively());
    }
}

}  // namespace
