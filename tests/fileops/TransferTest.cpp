#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/GroupMembers.h"
#include "common/NativeFiles.h"
#include "common/PrivateMounts.h"
#include "common/ScopedHome.h"
#include "common/TestPart.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/Recorded.h"
#include "explorer/FileClipboard.h"
#include "fileops/TransferWork.h"
#include "navpane/PinnedStore.h"
#include "platform/FileOperations.h"
#include "platform/FolderWatcher.h"
#include "platform/NativePath.h"
#include "platform/Removal.h"
#include "platform/Trash.h"

namespace {

struct Transfers : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    ExplorerFixture f{{"hello.txt", "sub/", "sub/inner.txt", "other/"}};
    Explorer& window = *f.window;

    QUrl at(const QString& relative) const { return QUrl::fromLocalFile(f.dir.path(relative)); }
    QStringList names(const QString& relative = {}) const {
        return QDir(f.dir.path(relative)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    }
    // Runs a transfer to its end, completion included.
    void transfer(const QList<QUrl>& urls, bool moving, const std::optional<QUrl>& target = std::nullopt) {
        window.transfer(urls, moving, target);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000));
    }
    // Runs the Undo to its end: a transfer's is taken back in the background.
    static void undo(Explorer& window) {
        window.undoAction();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000));
    }
    static QList<Dialogs::Record> alerts() { return recorded("alert"); }
    QString status() const { return window.status->text(); }
    std::string pins() const {
        return Defaults::standard().stringList("pinnedFolders.v1").value_or(QStringList()).join(' ').toStdString();
    }
    QStringList trashed() const {
        return QDir(QFile::decodeName(Trash::homeTrash()) + "/files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

TEST_F(Transfers, ACopyIntoItsOwnFolderIsNamedAfterIt) {
    transfer({at("hello.txt")}, false);
    transfer({at("hello.txt")}, false);
    EXPECT_EQ(names(), QStringList({"hello - Copy (2).txt", "hello - Copy.txt", "hello.txt", "other", "sub"}));
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("hello - Copy (2).txt"))), "hello.txt");
    EXPECT_EQ(status(), "1 item copied \u00B7 Ctrl+Z to undo");
    EXPECT_TRUE(alerts().isEmpty());

    // Undo takes back the last copy only, into the Trash: nothing is deleted.
    undo(window);
    EXPECT_EQ(status(), "Last file operation undone");
    EXPECT_FALSE(names().contains("hello - Copy (2).txt"));
    EXPECT_TRUE(names().contains("hello - Copy.txt"));
    EXPECT_TRUE(trashed().contains("hello - Copy (2).txt"));
    undo(window);
    EXPECT_EQ(Dialogs::beepCount(), 1);
}

// The folder watcher sees the transfer's own changes after it ended; its refresh keeps the
// result in view, while a status showing the count follows the listing.
TEST_F(Transfers, TheResultStaysInViewWhenTheFolderChanges) {
    ASSERT_TRUE(f.showOnScreen());
    EXPECT_GT(window.status->width(), 300) << "the status line has room for its text";
    transfer({at("hello.txt")}, false);
    f.dir.create({"arrived.txt"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.shownNames().contains("arrived.txt"); }, 30000));
    EXPECT_EQ(status(), "1 item copied \u00B7 Ctrl+Z to undo");

    window.refresh();
    EXPECT_EQ(status(), "5 items");
    f.dir.create({"another.txt"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "6 items"; }, 30000));
}

// What a transfer placed reaches the window as rows that come and go: the table is not started
// again, so what was selected stays selected. Folders of the list that items went into or came
// out of show their new dates, and a window that cannot watch its folder still shows the items.
TEST_F(Transfers, TheWindowTakesInWhatATransferChangedWithoutListingTheFolderAgain) {
    f.dir.create({"from/a.txt", "from/b.txt", "from/c.txt"});
    const struct timespec old[2] = {{978307200, 0}, {978307200, 0}};  // 2001
    for (const char* folder : {"sub", "other"})
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(f.dir.path(folder)).constData(), old, 0), 0);
    window.refresh();
    f.select({"hello.txt"});
    QSignalSpy resets(window.table->model(), &QAbstractItemModel::modelReset);
    const auto year = [&](const QString& name) {
        const int row = f.rowOf(name);
        return row < 0 || !window.entries[row].modified ? 0 : window.entries[row].modified->date().year();
    };

    transfer({at("from/a.txt"), at("from/b.txt"), at("hello.txt")}, false);
    EXPECT_EQ(f.shownNames(), QStringList({"a.txt", "b.txt", "from", "hello - Copy.txt", "hello.txt", "other", "sub"}));
    transfer({at("from/c.txt")}, false, at("sub"));
    EXPECT_GT(year("sub"), 2001);
    transfer({at("hello - Copy.txt")}, true, at("other"));
    EXPECT_FALSE(f.shownNames().contains("hello - Copy.txt"));
    EXPECT_GT(year("other"), 2001);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(f.selectedNames(), QStringList({"hello.txt"}));
    EXPECT_EQ(status(), "1 item moved \u00B7 Ctrl+Z to undo");

    window.watcher.reset();
    transfer({at("from/c.txt")}, false);
    EXPECT_TRUE(f.shownNames().contains("c.txt"));
    // Names the watch told of, still being read on the pool when it ended (a busy machine).
    window.namesBeingRead = {"hello.txt"};
    transfer({at("from/b.txt")}, false);
    EXPECT_TRUE(f.shownNames().contains("b - Copy.txt"));
}

TEST_F(Transfers, SameNamedItemsOfOneRequestGetNamesOfTheirOwn) {
    f.dir.create({"a/same.txt", "b/same.txt", "other/same.txt"});
    transfer({at("a/same.txt"), at("b/same.txt")}, false, at("other"));
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_EQ(names("other"), QStringList({"same - Copy (2).txt", "same - Copy.txt", "same.txt"}));
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("other/same - Copy.txt"))), "a/same.txt");
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("other/same - Copy (2).txt"))), "b/same.txt");
}

TEST_F(Transfers, AFolderIntoItselfRefusesTheWholeRequest) {
    f.dir.create({"sub/deeper/"});
    ASSERT_EQ(::symlink(QFile::encodeName(f.dir.path("sub")), QFile::encodeName(f.dir.path("sub-link"))), 0);
    for (const bool moving : {false, true}) {
        for (const QString& target : QStringList{"sub", "sub/deeper", "sub-link"}) {
            Dialogs::clearRecords();
            window.status->setText("before");
            transfer({at("hello.txt"), at("sub")}, moving, at(target));
            ASSERT_EQ(alerts().size(), 1) << target.toStdString();
            EXPECT_EQ(alerts()[0].title, "Cannot copy a folder into itself");
            EXPECT_EQ(alerts()[0].text, f.dir.path("sub"));
            EXPECT_EQ(status(), "before");
        }
    }
    EXPECT_EQ(names("sub"), QStringList({"deeper", "inner.txt"}));
    EXPECT_TRUE(names().contains("hello.txt"));
    EXPECT_FALSE(window.fileUndo.has_value());
}

TEST_F(Transfers, MovingIntoTheFolderItIsInDoesNothing) {
    ASSERT_EQ(::symlink(QFile::encodeName(f.dir.path()), QFile::encodeName(f.dir.path("other/here"))), 0);
    window.status->setText("before");
    // Directly, through a linked path to the item, and into a linked path to its folder.
    transfer({at("hello.txt")}, true);
    transfer({at("other/here/hello.txt")}, true);
    transfer({at("hello.txt")}, true, at("other/here"));
    EXPECT_EQ(status(), "before");
    EXPECT_FALSE(window.fileUndo.has_value());
    EXPECT_EQ(names(), QStringList({"hello.txt", "other", "sub"}));
}

TEST_F(Transfers, FailedItemsAreListedAndTheRestIsDone) {
    transfer({at("hello.txt"), at("missing.txt"), at("sub")}, false, at("other"));
    EXPECT_EQ(status(), "2 items copied \u00B7 Ctrl+Z to undo");
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title, "One item could not be transferred");
    EXPECT_EQ(alerts()[0].text, "missing.txt: " + QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_EQ(names("other"), QStringList({"hello.txt", "sub"}));

    undo(window);
    EXPECT_TRUE(names("other").isEmpty());
    EXPECT_TRUE(trashed().contains("sub"));
    EXPECT_TRUE(trashed().contains("hello.txt"));
}

// A paste reads the items it was asked for. Its work may start late (the pool busy with other
// work on a loaded machine): a file another program puts under the name of one of them meanwhile
// is not copied, and the alert says why.
TEST_F(Transfers, APasteWhoseWorkStartsLateCopiesOnlyTheItemsItWasAskedFor) {
    QThreadPool* pool = QThreadPool::globalInstance();
    std::atomic<bool> released{false};
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&released] {
            while (!released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    const auto ticking = [this] {
        qsizetype count = 0;
        for (const QTimer* timer : window.findChildren<QTimer*>()) count += timer->isActive() && timer->interval() == 250;
        return count;
    };
    const qsizetype before = ticking();
    window.transfer({at("hello.txt"), at("sub")}, false, at("other"));
    // Its items are looked at as it is asked for; its work waits for the pool, its progress
    // read meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticking() > before; }, 10000));
    const QByteArray hello = QFile::encodeName(f.dir.path("hello.txt"));
    const bool replaced = ::rename(hello.constData(), (hello + "-kept").constData()) == 0;
    writeNativeFile(hello, "another program's");
    released.store(true);
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000));
    EXPECT_EQ(names("other"), QStringList{"sub"});
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].text, "\u201Chello.txt\u201D now names another item than the one being copied, so it was not copied.");
}

TEST_F(Transfers, WhenEveryItemFailsTheEarlierUndoStays) {
    bool earlierRan = false;
    window.fileUndo = [&earlierRan]() -> std::optional<QString> {
        earlierRan = true;
        return std::nullopt;
    };
    transfer({at("gone.txt"), at("gone too")}, false, at("other"));
    // No offer to undo: the slot still holds the operation before this one.
    EXPECT_EQ(status(), "0 items copied");
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].text, "2 items (gone.txt, gone too): " + QString::fromLocal8Bit(strerror(ENOENT)));
    undo(window);
    EXPECT_TRUE(earlierRan);
}

// A move of thousands of items, folders among them, and its Undo each take the stored pins'
// lock, and so read and write them, once: a move of 20,000 files took it for each item, on the
// window's thread. A pinned folder moved is followed, a pin inside a moved folder too, and a pin
// elsewhere stays; the Undo takes them back.
TEST_F(Transfers, AMoveOfManyItemsRewritesThePinsOnce) {
    QStringList made = {"many/pinned/", "many/holder/deep/"};
    for (int i = 0; i < 3000; ++i) made.append(QString("many/file %1.txt").arg(i));
    f.dir.create(made);
    const QStringList before = {f.dir.path("many/pinned"), f.dir.path("many/holder/deep"), f.dir.path("sub")};
    Defaults::standard().setStringList("pinnedFolders.v1", before);
    window.pins->reload();
    QList<QUrl> items;
    for (const QString& name : QDir(f.dir.path("many")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        items.append(at("many/" + name));

    // Each take of the lock makes its file anew.
    const QFileInfo settings(Defaults::standard().filePath());
    const QByteArray lockName = QFile::encodeName(settings.fileName() + ".lock");
    const int watching = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watching, 0);
    const auto closeWatch = qScopeGuard([watching] { ::close(watching); });
    ASSERT_GE(inotify_add_watch(watching, QFile::encodeName(settings.path()).constData(), IN_CREATE), 0);
    const auto locksTaken = [&] {
        int taken = 0;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t length; (length = ::read(watching, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && lockName == event->name) ++taken;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        return taken;
    };

    transfer(items, true, at("other"));
    EXPECT_EQ(names("other").size(), 3002);
    EXPECT_EQ(pins(), QStringList({f.dir.path("other/pinned"), f.dir.path("other/holder/deep"), f.dir.path("sub")})
                          .join(' ')
                          .toStdString());
    EXPECT_EQ(locksTaken(), 1);

    undo(window);
    EXPECT_EQ(names("many").size(), 3002);
    EXPECT_EQ(pins(), before.join(' ').toStdString());
    EXPECT_EQ(locksTaken(), 1);
}

TEST_F(Transfers, CutAndPasteMovesAndUndoBringsBackItemsAndPins) {
    Defaults::standard().setStringList("pinnedFolders.v1", {f.dir.path("sub"), f.dir.path("sub/deeper")});
    window.pins->reload();
    f.dir.create({"sub/deeper/"});
    window.refresh();
    f.select({"hello.txt", "sub"});
    window.cutAction();
    EXPECT_EQ(status(), "2 items cut \u2014 paste to move");
    const int helloRow = f.rowOf("hello.txt");
    const auto dimmed = [&](int column) {
        return window.table->rows()->index(helloRow, column).data(FileTableModel::DimmedRole).toBool();
    };
    EXPECT_TRUE(dimmed(0)) << "the name cell of a cut item dims";
    EXPECT_FALSE(dimmed(1)) << "its other cells do not";

    // Pasted in another window of the program.
    Explorer second(at("other"));
    second.pasteAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.busy(); }, 10000));
    EXPECT_EQ(second.status->text(), "2 items moved \u00B7 Ctrl+Z to undo");
    EXPECT_EQ(names("other"), QStringList({"hello.txt", "sub"}));
    EXPECT_FALSE(names().contains("hello.txt"));
    EXPECT_EQ(FileClipboard::shared().changeCount, -1) << "the cut is over once its items moved";
    EXPECT_EQ(pins(), QStringList({f.dir.path("other/sub"), f.dir.path("other/sub/deeper")}).join(' ').toStdString());

    undo(window);
    EXPECT_EQ(Dialogs::beepCount(), 1) << "the undo belongs to the window that moved";
    undo(second);
    EXPECT_EQ(names(), QStringList({"hello.txt", "other", "sub"}));
    EXPECT_EQ(pins(), QStringList({f.dir.path("sub"), f.dir.path("sub/deeper")}).join(' ').toStdString());

    // The cut is over: pasting the same clipboard again copies.
    window.pasteAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000));
    EXPECT_EQ(status(), "2 items copied · Ctrl+Z to undo");
    EXPECT_EQ(names(), QStringList({"hello - Copy.txt", "hello.txt", "other", "sub", "sub - Copy"}));
}

// A paste takes the items this program cut or copied, not whatever their names hold by then:
// a file put under a cut or copied item's name after it was renamed aside stays where it is, the
// alert names it, and the rest of the paste goes on, counted and undone alone. Once another
// program has written the clipboard, nothing is known of what its names stood for, and the paste
// takes what they hold.
TEST(PasteOfItemsCutOrCopied, TakesThoseItemsOnly) {
    struct Case {
        const char* name;
        bool cut;
        bool anotherProgramsWrite;
        const char* status;
        const char* alert;  // none when empty
        const char* placed;
    };
    const Case cases[] = {
        {"a cut", true, false, "1 item moved \u00B7 Ctrl+Z to undo",
         "\u201Chello.txt\u201D now names another item than the one cut, so it was not moved.", "sub"},
        {"a copy", false, false, "1 item copied \u00B7 Ctrl+Z to undo",
         "\u201Chello.txt\u201D now names another item than the one copied, so it was not copied.", "sub"},
        {"a copy another program wrote again", false, true, "2 items copied \u00B7 Ctrl+Z to undo", "", "hello.txt sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome scoped;
        ExplorerFixture g{{"hello.txt", "sub/", "sub/inner.txt", "other/"}};
        Explorer& from = *g.window;
        g.select({"hello.txt", "sub"});
        if (c.cut) from.cutAction();
        else from.copyAction();
        if (c.anotherProgramsWrite) {
            auto* data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(g.dir.path("hello.txt")), QUrl::fromLocalFile(g.dir.path("sub"))});
            QGuiApplication::clipboard()->setMimeData(data);
        }
        const QByteArray hello = QFile::encodeName(g.dir.path("hello.txt"));
        ASSERT_EQ(::rename(hello.constData(), (hello + "-aside").constData()), 0);
        writeNativeFile(hello, "another one");

        Explorer into(QUrl::fromLocalFile(g.dir.path("other")));
        into.pasteAction();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !into.busy(); }, 10000));
        EXPECT_EQ(into.status->text(), QString::fromUtf8(c.status));
        const QList<Dialogs::Record> shown = recorded("alert");
        if (*c.alert) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].text, QString::fromUtf8(c.alert));
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        EXPECT_EQ(QDir(g.dir.path("other")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name).join(' '),
                  QString::fromUtf8(c.placed));
        EXPECT_EQ(readNativeFile(hello + "-aside"), "hello.txt") << "the item cut or copied stays where it is";
        if (*c.alert) EXPECT_EQ(readNativeFile(hello), "another one");

        // The Undo takes back only what was placed.
        Transfers::undo(into);
        EXPECT_TRUE(QDir(g.dir.path("other")).isEmpty());
        if (c.cut) EXPECT_EQ(readNativeFile(QFile::encodeName(g.dir.path("sub/inner.txt"))), "sub/inner.txt");
    }

    // A link's row stands for the link, which is what a paste takes.
    ScopedHome scoped;
    ExplorerFixture g{{"hello.txt", "other/"}};
    ASSERT_EQ(::symlink("hello.txt", QFile::encodeName(g.dir.path("link")).constData()), 0);
    g.window->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return g.rowOf("link") >= 0; }, 10000));
    for (const bool cut : {false, true}) {
        g.select({"link"});
        if (cut) g.window->cutAction();
        else g.window->copyAction();
        Explorer into(QUrl::fromLocalFile(g.dir.path("other")));
        into.pasteAction();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !into.busy(); }, 10000));
        EXPECT_EQ(into.status->text(), cut ? "1 item moved \u00B7 Ctrl+Z to undo" : "1 item copied \u00B7 Ctrl+Z to undo");
        EXPECT_TRUE(recorded("alert").isEmpty());
        EXPECT_TRUE(QFileInfo(g.dir.path("other/link")).isSymLink());
        Transfers::undo(into);
    }
}

TEST_F(Transfers, UndoOfAMoveNeverReplacesWhatTookTheFormerPlace) {
    transfer({at("hello.txt")}, true, at("other"));
    f.dir.create({"hello.txt"});
    writeNativeFile(QFile::encodeName(f.dir.path("hello.txt")), "newcomer");
    undo(window);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title, "Could not undo");
    EXPECT_EQ(alerts()[0].text, "A new file now holds the name \u201Chello.txt\u201D in " + f.dir.path() + ".\nLeft in " +
                                    f.dir.path("other"));
    EXPECT_TRUE(window.fileUndo.has_value());
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("hello.txt"))), "newcomer");
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("other/hello.txt"))), "hello.txt");
}

// A move's Undo puts each item back only into the folder it left: where that folder was renamed
// aside and another folder or a link took its name, the item stays where the move put it and the
// alert names it; a folder the user reached through a link of their own is found again.
TEST_F(Transfers, UndoOfAMovePutsItemsBackOnlyIntoTheFolderTheyLeft) {
    enum class Intrusion { none, anotherFolder, aLink };
    struct Case {
        const char* name;
        QString shown;  // the folder as the window showed it
        QString item;
        Intrusion intrusion;
    };
    const Case cases[] = {
        {"replaced by another folder", "left1", "one.txt", Intrusion::anotherFolder},
        {"replaced by a link to another folder", "left2", "two.txt", Intrusion::aLink},
        {"reached through a link", "linked", "three.txt", Intrusion::none},
    };
    f.dir.create({"left1/one.txt", "left2/two.txt", "left3/three.txt", "elsewhere/"});
    ASSERT_EQ(::symlink("left3", QFile::encodeName(f.dir.path("linked")).constData()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::clearRecords();
        const QByteArray real = resolvedNativePath(QFile::encodeName(f.dir.path(c.shown))).value_or("");
        transfer({at(c.shown + '/' + c.item)}, true, at("other"));
        ASSERT_TRUE(names("other").contains(c.item));
        if (c.intrusion != Intrusion::none) {
            ASSERT_EQ(::rename(real.constData(), (real + "-away").constData()), 0);
            if (c.intrusion == Intrusion::anotherFolder) ASSERT_EQ(::mkdir(real.constData(), 0755), 0);
            else ASSERT_EQ(::symlink("elsewhere", real.constData()), 0);
        }

        undo(window);
        if (c.intrusion == Intrusion::none) {
            EXPECT_TRUE(alerts().isEmpty());
            EXPECT_EQ(status(), "Last file operation undone");
            EXPECT_TRUE(itemExists(real + '/' + QFile::encodeName(c.item)));
            continue;
        }
        ASSERT_EQ(alerts().size(), 1);
        EXPECT_EQ(alerts()[0].text, QFile::decodeName(real) + " now names another item than the folder \u201C" + c.item +
                                        "\u201D was moved from, so it was left where it is.\nLeft in " + f.dir.path("other"));
        EXPECT_TRUE(names("other").contains(c.item));
        EXPECT_TRUE(names(c.shown).isEmpty());
        EXPECT_TRUE(names("elsewhere").isEmpty());
    }
}

// Undo takes back only what the transfer made: an item that took the result's place, or the
// result changed since, is left where it is and the undo says why.
TEST_F(Transfers, UndoLeavesAloneWhatReplacedOrChangedTheResult) {
    struct Case {
        const char* name;
        bool moving;
        bool replaced;  // else changed in place
        const char* landed;
        QString message;
    };
    const QString copied = "\u201Chello - Copy.txt\u201D has changed since it was copied, so it was not moved to the Trash.";
    const QString moved = "\u201Chello.txt\u201D has changed since it was moved, so it was left where it is.";
    const Case cases[] = {
        {"copy replaced", false, true, "hello - Copy.txt", copied},
        {"copy changed", false, false, "hello - Copy.txt", copied},
        {"move replaced", true, true, "other/hello.txt", moved},
        {"move changed", true, false, "other/hello.txt", moved},
    };
    for (const Case& c : cases) {
        Dialogs::clearRecords();
        transfer({at("hello.txt")}, c.moving, c.moving ? std::optional<QUrl>(at("other")) : std::nullopt);
        const QByteArray landed = QFile::encodeName(f.dir.path(c.landed));
        ASSERT_TRUE(itemExists(landed)) << c.name;
        if (c.replaced) {
            writeNativeFile(landed + ".new", "newcomer");
            ASSERT_EQ(::rename((landed + ".new").constData(), landed.constData()), 0);
        } else {
            writeNativeFile(landed, "newcomer");
        }
        undo(window);
        ASSERT_EQ(alerts().size(), 1) << c.name;
        EXPECT_EQ(alerts()[0].title, "Could not undo");
        EXPECT_EQ(alerts()[0].text, c.message + "\nLeft in " + QFileInfo(f.dir.path(c.landed)).path()) << c.name;
        EXPECT_EQ(readNativeFile(landed), "newcomer") << c.name;
        EXPECT_EQ(names().contains("hello.txt"), !c.moving) << c.name;
        EXPECT_TRUE(trashed().isEmpty()) << c.name;
        ASSERT_EQ(::unlink(landed.constData()), 0);
        if (c.moving) writeNativeFile(QFile::encodeName(f.dir.path("hello.txt")), "hello.txt");
    }
}

TEST_F(Transfers, AFailedMoveToAnotherVolumeKeepsTheSource) {
    RUN_WITH_PRIVATE_MOUNTS();
    const SecondVolume volume;
    if (volume.path().isEmpty()) GTEST_SKIP() << "no second file system";
    writeNativeFile(QFile::encodeName(f.dir.path("sub/big")), QByteArray(4 << 20, 'z'));
    transfer({at("hello.txt")}, true, QUrl::fromLocalFile(volume.path()));
    EXPECT_EQ(status(), "1 item moved \u00B7 Ctrl+Z to undo");
    // Once the injected failure struck, every later write fails too, as on a full disk: the items
    // of one paste are copied side by side, so the one that fails is moved alone.
    injectWriteFailure(ENOSPC, 1 << 20);
    transfer({at("sub")}, true, QUrl::fromLocalFile(volume.path()));
    clearInjectedWriteFailure();
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].text, "sub: \u201Csub/big\u201D couldn\u2019t be copied: " +
                                    QString::fromLocal8Bit(strerror(ENOSPC)) + ".");
    EXPECT_EQ(names("sub"), QStringList({"big", "inner.txt"}));
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("sub/big"))).size(), 4 << 20);
    EXPECT_EQ(QDir(volume.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"hello.txt"}));
}

TEST_F(Transfers, NamesThatAreNotTextAndFifosCopy) {
    const QByteArray folder = QFile::encodeName(f.dir.path());
    // Each copy's name keeps every byte of the original's.
    const std::pair<QByteArray, QByteArray> names[] = {{"\xff odd.txt", "\xff odd - Copy.txt"},
                                                       {"latin1-\xe9t\xe9.txt", "latin1-\xe9t\xe9 - Copy.txt"},
                                                       {"lone\x80", "lone\x80 - Copy"}};
    QList<QUrl> items;
    for (const auto& [name, copy] : names) {
        writeNativeFile(folder + '/' + name, name);
        items.append(urlFromNativePath(folder + '/' + name));
    }
    ASSERT_EQ(::mkfifo((folder + "/pipe").constData(), 0600), 0);
    transfer(items + QList<QUrl>{urlFromNativePath(folder + "/pipe")}, false);
    EXPECT_TRUE(alerts().isEmpty());
    for (const auto& [name, copy] : names) EXPECT_EQ(readNativeFile(folder + '/' + copy), name) << name.toHex().constData();
    struct stat facts {};
    ASSERT_EQ(::lstat((folder + "/pipe - Copy").constData(), &facts), 0);
    EXPECT_TRUE(S_ISFIFO(facts.st_mode));
    for (const auto& [name, copy] : names) {
        ::unlink((folder + '/' + name).constData());
        ::unlink((folder + '/' + copy).constData());
    }
}

// A copy beside an item whose name takes all 255 bytes gets a shorter stem, cut between two
// letters, never a name the file system refuses; so does the copy of that copy.
TEST_F(Transfers, CopiesBesideTheLongestNamesFit) {
    const QString file = QString(125, QChar(0xE9)) + "a.txt", folder = QString(85, QChar(0x4E2D));
    ASSERT_EQ(file.toUtf8().size(), 255);
    ASSERT_EQ(folder.toUtf8().size(), 255);
    f.dir.create({file, folder + "/", folder + "/inside.txt"});
    transfer({at(file), at(folder)}, false);
    transfer({at(file), at(folder)}, false);
    const QString firstCopy = QString(122, QChar(0xE9)) + " - Copy.txt";
    transfer({at(firstCopy)}, false);
    EXPECT_TRUE(alerts().isEmpty()) << alerts().value(0).text.toStdString();
    for (const QString& copy : {firstCopy, QString(120, QChar(0xE9)) + " - Copy (2).txt",
                                QString(120, QChar(0xE9)) + " - Copy (3).txt"})
        EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path(copy))), file.toUtf8()) << copy.toStdString();
    for (const QString& copy : {QString(82, QChar(0x4E2D)) + " - Copy", QString(81, QChar(0x4E2D)) + " - Copy (2)"})
        EXPECT_TRUE(QFileInfo::exists(f.dir.path(copy + "/inside.txt"))) << copy.toStdString();

    undo(window);
    EXPECT_FALSE(QFileInfo::exists(f.dir.path(QString(120, QChar(0xE9)) + " - Copy (3).txt")));
    EXPECT_EQ(trashed().size(), 1);
}

// What the clipboard text does when pasted after a command in a shell: each path must come out
// as exactly one word and run nothing, in a script and at a prompt, where bash also expands
// history references (!) inside double quotes.
TEST_F(Transfers, CopyPathQuotesSoAShellRunsNothing) {
    const QStringList hostile = {"plain name.txt", "a\"b", "$(touch ran-dollar)", "`touch ran-tick`",
                                 "back\\slash", "line\nfeed", "$HOME and ${PATH}", "it's",
                                 "Hello!.txt", "again!!", "last!$", "!touch ran-bang", "end!", "'!'\"!\""};
    f.dir.create(hostile);
    window.refresh();
    const auto pasted = [&](const QString& text, bool prompt) {
        QProcess shell;
        shell.setWorkingDirectory(f.dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HISTFILE", "/dev/null");
        shell.setProcessEnvironment(environment);
        const QString command = "printf '%s|' " + text;
        if (prompt) {
            // An interactive shell reading typed lines, with one command in its history before.
            shell.start("/bin/bash", {"--norc", "--noprofile", "-i"});
            shell.write(("touch ran-history\n" + command + "\nexit\n").toUtf8());
            shell.closeWriteChannel();
        } else {
            shell.start("/bin/bash", {"-c", command});
        }
        EXPECT_TRUE(shell.waitForFinished(10000));
        return QString::fromUtf8(shell.readAllStandardOutput());
    };
    for (const QString& name : hostile) {
        f.select({name});
        window.copyPathAction();
        const QString text = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(text.startsWith('"') && text.endsWith('"')) << text.toStdString();
        EXPECT_EQ(pasted(text, false), f.dir.path(name) + "|") << name.toStdString();
        // A line feed ends a typed line, so that name cannot be typed whole at a prompt.
        if (!name.contains('\n'))
            EXPECT_EQ(pasted(text, true), f.dir.path(name) + "|") << "at a prompt: " << text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(f.dir.path("ran-dollar")));
    EXPECT_FALSE(QFile::exists(f.dir.path("ran-tick")));

    // Several items: their quoted paths on one line, a space between them, each one word of the
    // command (a line feed between them would run the second); nothing selected: the folder shown.
    f.select({"hello.txt", "other"});
    window.copyPathAction();
    const QString several = QGuiApplication::clipboard()->text();
    EXPECT_EQ(several, "\"" + f.dir.path("hello.txt") + "\" \"" + f.dir.path("other") + "\"");
    EXPECT_EQ(pasted(several, true), f.dir.path("hello.txt") + "|" + f.dir.path("other") + "|");
    f.select({});
    window.copyPathAction();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "\"" + f.dir.path() + "\"");
}

TEST_F(Transfers, CopyRecordsTheClipboardAndPasteCopies) {
    f.select({"hello.txt"});
    window.copyAction();
    EXPECT_EQ(status(), "1 item copied");
    EXPECT_FALSE(window.table->rows()->index(f.rowOf("hello.txt"), 0).data(FileTableModel::DimmedRole).toBool());
    window.pasteAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000));
    EXPECT_TRUE(names().contains("hello - Copy.txt"));

    // A busy window refuses: Copy and Cut beep, Paste does nothing.
    window.beginBusy();
    window.copyAction();
    window.cutAction();
    window.pasteAction();
    window.endBusy();
    EXPECT_EQ(Dialogs::beepCount(), 2);
    EXPECT_FALSE(names().contains("hello - Copy (2).txt"));
}

// Two programs paste the same names into one folder at once: each chose the names while they
// were free, and whichever places an item second finds its name taken. It takes the next free
// name, as its planning would have, so both finish, nothing is overwritten, and what each
// transfer reports (for its undo, pins and status) is the name the item took. Moves within one
// file system race the same way.
TEST(TransferWork, TwoPastesOfTheSameNamesIntoOneFolderBothFinish) {
    constexpr int count = 500;
    for (const bool moving : {false, true}) {
        const char* what = moving ? "moves" : "copies";
        // In memory where it can be: the race is the same on any file system, and removing
        // thousands of files from a disk afterwards costs the test seconds.
        const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        QTemporaryDir first(base + "/tarnwell-race-XXXXXX"), second(base + "/tarnwell-race-XXXXXX"),
            target(base + "/tarnwell-race-XXXXXX");
        const QByteArray into = QFile::encodeName(target.path());
        QList<TransferJob> jobs[2];
        QSet<QByteArray> contents;
        for (int paste = 0; paste < 2; ++paste) {
            const QByteArray from = QFile::encodeName((paste == 0 ? first : second).path());
            for (int i = 0; i < count; ++i) {
                const QByteArray name = "file " + QByteArray::number(i) + ".txt";
                const QByteArray content = "paste " + QByteArray::number(paste) + ", " + name;
                writeNativeFile(from + '/' + name, content);
                contents.insert(content);
                jobs[paste].append({urlFromNativePath(from + '/' + name), urlFromNativePath(into + '/' + name)});
            }
        }
        TransferWork works[2] = {TransferWork(jobs[0], moving), TransferWork(jobs[1], moving)};
        std::atomic<int> ready{0};
        const auto run = [&](TransferWork& work) {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            work.run();
        };
        std::thread one(run, std::ref(works[0])), other(run, std::ref(works[1]));
        one.join();
        other.join();

        QSet<QByteArray> names, found, expectedNames;
        for (const QString& name : QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            names.insert(QFile::encodeName(name));
            found.insert(readNativeFile(into + '/' + QFile::encodeName(name)));
        }
        for (int i = 0; i < count; ++i)
            expectedNames << "file " + QByteArray::number(i) + ".txt" << "file " + QByteArray::number(i) + " - Copy.txt";
        EXPECT_EQ(names.size(), 2 * count) << what;
        EXPECT_TRUE(names == expectedNames) << what << ": each name once, and each name's copy name once";
        EXPECT_TRUE(found == contents) << what << ": every item arrived, none overwritten";
        for (const TransferWork& work : works) {
            EXPECT_TRUE(work.failures().isEmpty()) << what << ": " << work.failures().size() << " failed, the first "
                                                   << (work.failures().isEmpty() ? "" : work.failures()[0].error.toStdString());
            ASSERT_EQ(work.completed().size(), count) << what;
            for (const TransferJob& job : work.completed()) {
                const QByteArray landed = nativePath(job.destination);
                EXPECT_TRUE(readNativeFile(landed).endsWith(", " + nativeName(job.source))) << what << ": " << landed.constData();
                EXPECT_EQ(versionOf(landed), job.made) << what << ": " << landed.constData();
            }
        }
    }
}

// The item a paste placed under one of its names, which another program replaces with its own
// once the paste has placed it and before the paste has told what it made.
QByteArray replacedAfterPlacing;
void replaceThePlacedItemOnce() {
    if (replacedAfterPlacing.isEmpty()) return;
    const QByteArray name = std::exchange(replacedAfterPlacing, {});
    if (::rename(name.constData(), (name + "-kept").constData()) == 0) writeNativeFile(name, "another program's");
}

// What a paste reports it made, which its Undo takes back, is each item's own copy (or the item it
// moved) as it was placed: not another item's, nor whatever holds the name by the time the paste
// tells. So a move's Undo leaves alone a file another program put under a moved item's name.
TEST(TransferWork, EachItemIsReportedAsTheItemItsOwnCopyMade) {
    for (const bool moving : {false, true}) {
        const char* what = moving ? "move" : "copy";
        QTemporaryDir scratch;
        const QByteArray root = QFile::encodeName(scratch.path()), from = root + "/from", into = root + "/into";
        ASSERT_EQ(::mkdir(from.constData(), 0755), 0);
        ASSERT_EQ(::mkdir(into.constData(), 0755), 0);
        constexpr int count = 4;
        QList<TransferJob> jobs;
        for (int i = 0; i < count; ++i) {
            const QByteArray name = QByteArray::number(i);
            writeNativeFile(from + '/' + name, "file " + name);
            jobs.append({urlFromNativePath(from + '/' + name), urlFromNativePath(into + '/' + name)});
        }
        const QByteArray replaced = into + "/2";
        replacedAfterPlacing = replaced;
        injectAfterPlacing(replaceThePlacedItemOnce);
        TransferWork work(jobs, moving);
        work.run();
        injectAfterPlacing(nullptr);
        ASSERT_TRUE(replacedAfterPlacing.isEmpty()) << what << ": the other program acted";
        ASSERT_EQ(readNativeFile(replaced + "-kept"), "file 2") << what;
        ASSERT_EQ(work.completed().size(), count) << what;
        for (const TransferJob& job : work.completed()) {
            const QByteArray landed = nativePath(job.destination);
            ASSERT_TRUE(job.made) << what << ": " << landed.constData();
            EXPECT_EQ(identityOf(landed == replaced ? replaced + "-kept" : landed), std::optional(job.made->identity))
                << what << ": " << landed.constData();
        }
        if (!moving) continue;
        EXPECT_TRUE(undoMove(work.completed()[2])) << "the Undo refuses";
        EXPECT_EQ(readNativeFile(replaced), "another program's");
        EXPECT_FALSE(itemExists(from + "/2"));
    }
}

// The source folder of a paste, and the name it is given in the middle of the paste.
QByteArray renamedFrom, renamedTo;
void renameTheSourceFolderOnce() {
    if (!renamedFrom.isEmpty() && ::rename(renamedFrom.constData(), renamedTo.constData()) == 0) renamedFrom.clear();
}

// A paste reads from the folder it began with: renamed while the paste runs (after its first
// batch), it still gives every item.
TEST(TransferWork, ASourceFolderRenamedMidPasteStillGivesEveryItem) {
    constexpr int count = 500;  // three batches: the third begins after the rename
    const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir scratch(base + "/tarnwell-renamed-XXXXXX");
    const QByteArray root = QFile::encodeName(scratch.path()), from = root + "/from", into = root + "/into";
    ASSERT_EQ(::mkdir(from.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(into.constData(), 0755), 0);
    QList<TransferJob> jobs;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QByteArray::number(i);
        writeNativeFile(from + '/' + name, name);
        jobs.append({urlFromNativePath(from + '/' + name), urlFromNativePath(into + '/' + name)});
    }
    renamedFrom = from;
    renamedTo = root + "/renamed";
    injectBeforeFlush(renameTheSourceFolderOnce);
    TransferWork work(jobs, false);
    work.run();
    injectBeforeFlush(nullptr);
    EXPECT_TRUE(renamedFrom.isEmpty()) << "the folder was renamed";
    EXPECT_TRUE(work.failures().isEmpty()) << work.failures().size() << " failed, the first: "
                                           << (work.failures().isEmpty() ? "" : work.failures()[0].error.toStdString());
    EXPECT_EQ(work.completed().size(), count);
    int arrived = 0;
    for (int i = 0; i < count; ++i) arrived += readNativeFile(into + '/' + QByteArray::number(i)) == QByteArray::number(i) ? 1 : 0;
    EXPECT_EQ(arrived, count);
}

// A clock that moves on a fixed step each time a batch reads it, as if every part of a paste took
// that long to copy: how often a paste waits for the disk then depends on its length alone.
std::atomic<qint64> clockStep{0}, clockNow{0};
qint64 steppingClock() { return clockNow.fetch_add(clockStep.load()) + clockStep.load(); }

// A paste waits for the disk a number of times that grows with the logarithm of its length, so
// a long paste of small files does not spend its time in flushes; and a paste that runs long
// still stores its items in steps, so a crash never costs all of its work.
TEST(TransferWork, APasteFlushesLogarithmicallyOftenAndStillInSteps) {
    struct Case {
        int count;
        qint64 millisecondsPerPart;  // how long the clock says each part of the paste took
        int fewestFlushes, mostFlushes;
    };
    // 128 items, then twice as many each batch: log2(count / 128) + 1 batches, and one more for
    // the rest; a second a part reaches the cap of a batch's age within two or three parts.
    const Case cases[] = {{512, 100, 1, 4}, {4096, 100, 1, 7}, {4096, 1000, 10, 32}};
    const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir sources(base + "/tarnwell-flushes-XXXXXX");
    const QByteArray from = QFile::encodeName(sources.path());
    for (int i = 0; i < 4096; ++i) writeNativeFile(from + "/file " + QByteArray::number(i) + ".txt", "contents");
    for (const Case& c : cases) {
        QTemporaryDir target(base + "/tarnwell-flushes-XXXXXX");
        const QByteArray into = QFile::encodeName(target.path());
        QList<TransferJob> jobs;
        for (int i = 0; i < c.count; ++i) {
            const QByteArray name = "file " + QByteArray::number(i) + ".txt";
            jobs.append({urlFromNativePath(from + '/' + name), urlFromNativePath(into + '/' + name)});
        }
        clockStep.store(c.millisecondsPerPart);
        injectClock(steppingClock);
        const qint64 before = flushesMade();
        TransferWork work(jobs, false);
        work.run();
        const qint64 flushes = flushesMade() - before;
        injectClock(nullptr);
        EXPECT_TRUE(work.failures().isEmpty()) << c.count << " items";
        EXPECT_EQ(QDir(target.path()).count() - 2, uint(c.count)) << c.count << " items";
        EXPECT_GE(flushes, c.fewestFlushes) << c.count << " items, " << c.millisecondsPerPart << " ms a part";
        EXPECT_LE(flushes, c.mostFlushes) << c.count << " items, " << c.millisecondsPerPart << " ms a part";
    }
}

// A move out of a folder others may rename in goes through a work folder beside it; on a full
// volume none can be made, so the item stays where it is and the error says the volume is full
// and how to go on. A move onto another volume copies the item there, but its original stays for
// the same want of room: the error says so, and that it can be deleted once room is made. With
// room made, the move within the volume goes, and so does the original left by the other. The
// volume is a small tmpfs of the test's own, open to all (mode 0777), which no other program sees.
TEST(MoveOnAFullVolume, LeavesTheItemAndSaysTheVolumeIsFull) {
    RUN_WITH_PRIVATE_MOUNTS();
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "a mount of the test's own needs root";
    QTemporaryDir mounted;
    SecondVolume other;
    ASSERT_TRUE(other.ownMount());
    const QByteArray volume = QFile::encodeName(mounted.path()), elsewhere = QFile::encodeName(other.path());
    ASSERT_EQ(::mount("tmpfs", volume.constData(), "tmpfs", 0, "size=1m,nr_inodes=48,mode=0777"), 0) << strerror(errno);
    const auto unmount = qScopeGuard([&volume] { ::umount2(volume.constData(), MNT_DETACH); });
    writeNativeFile(volume + "/report.txt", "report");
    writeNativeFile(volume + "/away.txt", "away");
    ASSERT_EQ(::mkdir((volume + "/mine").constData(), 0700), 0);
    ASSERT_TRUE(fillVolume(volume));
    const QList<TransferJob> jobs{{urlFromNativePath(volume + "/report.txt"), urlFromNativePath(volume + "/mine/report.txt")}};

    TransferWork refused(jobs, true);
    refused.run();
    ASSERT_EQ(refused.failures().size(), 1);
    EXPECT_EQ(refused.failures().first().error,
              QStringLiteral("\u201Creport.txt\u201D was left as it is, because the volume at %1 is full and there is no room on the "
                             "volume to move it safely. Free some space elsewhere on that volume and the move can go ahead.")
                  .arg(QString::fromUtf8(volume)));
    EXPECT_EQ(readNativeFile(volume + "/report.txt"), "report");
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(volume + "/mine/report.txt")));

    TransferWork copiedOnly({{urlFromNativePath(volume + "/away.txt"), urlFromNativePath(elsewhere + "/away.txt")}}, true);
    copiedOnly.run();
    ASSERT_EQ(copiedOnly.failures().size(), 1);
    EXPECT_EQ(copiedOnly.failures().first().error,
              QStringLiteral("The item was copied to its new place, but the original could not be removed: \u201Caway.txt\u201D "
                             "was left as it is, because the volume at %1 is full and there is no room on the volume to delete "
                             "it safely. Free some space elsewhere on that volume, then delete it.")
                  .arg(QString::fromUtf8(volume)));
    EXPECT_EQ(readNativeFile(volume + "/away.txt"), "away");
    EXPECT_EQ(readNativeFile(elsewhere + "/away.txt"), "away");

    ::unlink((volume + "/filler").constData());
    for (int i = 0; i < 8; ++i) ::unlink((volume + "/filler-" + QByteArray::number(i)).constData());
    TransferWork moved(jobs, true);
    moved.run();
    EXPECT_TRUE(moved.failures().isEmpty()) << moved.failures().value(0).error.toStdString();
    EXPECT_EQ(readNativeFile(volume + "/mine/report.txt"), "report");
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(volume + "/report.txt")));
    const FileResult deleted = removeChosenItem(volume + "/away.txt", identityOf(volume + "/away.txt").value());
    EXPECT_FALSE(deleted) << deleted->message.toStdString();
    EXPECT_FALSE(itemExists(volume + "/away.txt"));
}

// A copy onto a full volume names the volume that is full, as the other refusals for want of room
// do, in one line for all the items it refused, whether the volume had no room for the copy's
// work folder or none for the file's contents. Nothing of the copy is left there.
TEST(CopyOntoAFullVolume, NamesTheVolume) {
    RUN_WITH_PRIVATE_MOUNTS();
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "a mount of the test's own needs root";
    struct Case {
        const char* name;
        bool roomForAFolder;
    };
    const Case cases[] = {{"no room at all", false}, {"room for a folder, not for the contents", true}};
    TestDir sources{QStringList{}};
    const QByteArray from = QFile::encodeName(sources.path());
    writeNativeFile(from + "/big300k.bin", QByteArray(300 * 1024, 'b'));
    writeNativeFile(from + "/second.bin", QByteArray(300 * 1024, 's'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir mounted;
        const QByteArray volume = QFile::encodeName(mounted.path());
        ASSERT_EQ(::mount("tmpfs", volume.constData(), "tmpfs", 0, "size=1m,nr_inodes=48,mode=0755"), 0) << strerror(errno);
        const auto unmount = qScopeGuard([&volume] { ::umount2(volume.constData(), MNT_DETACH); });
        ASSERT_EQ(::mkdir((volume + "/target").constData(), 0755), 0);
        if (c.roomForAFolder) {
            writeNativeFile(volume + "/filler", QByteArray(900 * 1024, 'f'));
        } else {
            ASSERT_TRUE(fillVolume(volume));
        }
        TransferWork work({{urlFromNativePath(from + "/big300k.bin"), urlFromNativePath(volume + "/target/big300k.bin")},
                           {urlFromNativePath(from + "/second.bin"), urlFromNativePath(volume + "/target/second.bin")}},
                          false);
        work.run();
        EXPECT_EQ(failureLines(work.failures()),
                  QStringLiteral("2 items (big300k.bin, second.bin): The volume at %1 is full.").arg(QString::fromUtf8(volume)));
        EXPECT_TRUE(QDir(QFile::decodeName(volume + "/target")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
}

}  // namespace

// The victim's part of MembersPaste below, in a process of its own as the victim: makes
// report.txt in the group's folder, cuts or copies it in a window there, lets the other member
// act, pastes into the private folder in a second window and tells what the paste said: the
// status line, then each alert's text. The pipes and places come in the environment.
namespace victimPastePart {

[[noreturn]] void run() {
    const QByteArray place = qgetenv("TARNWELL_TEST_PLACE"), own = qgetenv("TARNWELL_TEST_PRIVATE");
    const bool cut = qgetenv("TARNWELL_TEST_FORM") == "cut";
    const int steps = qgetenv("TARNWELL_TEST_STEPS").toInt(), goOn = qgetenv("TARNWELL_TEST_GO").toInt();
    Defaults::resetForTesting();
    Dialogs::startScript();
    writeNativeFile(place + "/report.txt", "the victim's report");
    Explorer window(QUrl::fromLocalFile(QFile::decodeName(place)));
    const auto row = [&] {
        for (int i = 0; i < window.entries.size(); ++i)
            if (window.entries[i].name() == "report.txt") return i;
        return -1;
    };
    if (!QTest::qWaitFor([&] { return row() >= 0; }, 30000)) ::_exit(1);
    window.table->selectionModel()->select(window.table->rows()->index(row(), 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (cut) window.cutAction();
    else window.copyAction();
    char byte = 0;
    if (::write(steps, "!", 1) != 1 || ::read(goOn, &byte, 1) != 1) ::_exit(3);
    Explorer into(QUrl::fromLocalFile(QFile::decodeName(own)));
    into.pasteAction();
    if (!QTest::qWaitFor([&] { return !into.busy(); }, 60000)) ::_exit(2);
    QByteArray said = into.status->text().toUtf8();
    for (const Dialogs::Record& alert : recorded("alert")) said += '\n' + alert.text.toUtf8();
    ::_exit(::write(steps, said.constData(), size_t(said.size())) == said.size() ? 0 : 4);
}

}  // namespace victimPastePart

// Another member of a group folder (2770, no sticky bit) may rename anything there between the
// victim's Cut or Copy and the paste. He renames the victim's report.txt aside and puts a link to
// a file of his, or a file of his, under its name: the paste into the victim's private folder
// places nothing of his (a link there would let him read what the victim writes through it),
// says the name now holds another item, and the victim's report stays where the member put it.
TEST(MembersPaste, AnotherMembersItemGivenACutOrCopiedNameIsNeverPasted) {
    if (TestPart::current() == "victim") victimPastePart::run();
    using GroupMembers::victim, GroupMembers::member, GroupMembers::group;
    struct Case {
        const char* name;
        bool cut;
        bool link;
    };
    const Case cases[] = {
        {"a cut, the member's link under the name", true, true},
        {"a copy, the member's link under the name", false, true},
        {"a cut, the member's file under the name", true, false},
        {"a copy, the member's file under the name", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir base;  // every user can reach it
        const QByteArray root = QFile::encodeName(base.path()), place = root + "/place", own = root + "/private";
        ASSERT_EQ(::chmod(root.constData(), 0755), 0);
        ASSERT_EQ(::mkdir(place.constData(), 02770), 0);
        ASSERT_EQ(::chown(place.constData(), 0, group), 0);
        ASSERT_EQ(::chmod(place.constData(), 02770), 0);
        ASSERT_EQ(::mkdir(own.constData(), 0700), 0);
        ASSERT_EQ(::chown(own.constData(), victim, group), 0);
        if (GroupMembers::as(member, [&] {
                const int fd = ::open((place + "/Theirs.txt").constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                const bool written = fd >= 0 && ::write(fd, "the member's", 12) == 12;
                if (fd >= 0) ::close(fd);
                return written ? 0 : 1;
            }) != 0)
            GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        int steps[2], goOn[2];
        ASSERT_EQ(::pipe(steps), 0);
        ASSERT_EQ(::pipe(goOn), 0);
        const pid_t victimWork = TestPart::start("victim", victim,
                                                 {{"TARNWELL_TEST_PLACE", place},
                                                  {"TARNWELL_TEST_PRIVATE", own},
                                                  {"TARNWELL_TEST_FORM", c.cut ? "cut" : "copy"},
                                                  {"TARNWELL_TEST_STEPS", QByteArray::number(steps[1])},
                                                  {"TARNWELL_TEST_GO", QByteArray::number(goOn[0])}});
        ::close(steps[1]);
        ::close(goOn[0]);
        QByteArray said;
        char byte = 0;
        if (::read(steps[0], &byte, 1) == 1) {
            said += "the member acted: " + QByteArray::number(GroupMembers::as(member, [&] {
                        const QByteArray name = place + "/report.txt";
                        if (::rename(name.constData(), (place + "/report-aside.txt").constData()) != 0) return 1;
                        if (c.link) return ::symlink("Theirs.txt", name.constData()) == 0 ? 0 : 1;
                        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                        const bool written = fd >= 0 && ::write(fd, "the member's", 12) == 12;
                        if (fd >= 0) ::close(fd);
                        return written ? 0 : 1;
                    })) + '\n';
            (void)!::write(goOn[1], "1", 1);
            char buffer[4096];
            for (ssize_t got; (got = ::read(steps[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
        }
        ::close(steps[0]);
        ::close(goOn[1]);
        said += "\nthe victim: " + QByteArray::number(GroupMembers::waitFor(victimWork));
        said += "\nin the private folder: " +
                QDir(QFile::decodeName(own)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden).join(' ').toUtf8();
        said += "\nin the group's folder: " +
                QDir(QFile::decodeName(place)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name).join(' ').toUtf8();
        said += "\nthe report: " + readNativeFile(place + "/report-aside.txt");
        const QByteArray expected =
            "the member acted: 0\n" + QByteArray(c.cut ? "0 items moved" : "0 items copied") +
            "\n\u201Creport.txt\u201D now names another item than the one " + (c.cut ? "cut, so it was not moved." : "copied, so it was not copied.") +
            "\nthe victim: 0\nin the private folder: \nin the group's folder: Theirs.txt report-aside.txt report.txt\nthe report: the victim's report";
        EXPECT_EQ(said.toStdString(), expected.toStdString());
    }
}
