#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/GroupMembers.h"
#include "common/NativeFiles.h"
#include "common/PrivateMounts.h"
#include "common/ScopedHome.h"
#include "common/TestPart.h"
#include "explorer/ExplorerFixture.h"
#include "common/Waiting.h"
#include "fileops/Recorded.h"
#include "fileops/TransferProgressEdge.h"
#include "fileops/TrashWork.h"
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
    // What an earlier command said, offering its own Undo, gives way to what this one did.
    window.status->setText(QString::fromUtf8("1 item copied \u00B7 Ctrl+Z to undo"));
    window.trashAction();
    EXPECT_EQ(recorded("question")[0].title, "Move 3 items to Trash?");
    EXPECT_EQ(recorded("question")[0].text, "You can restore these items from Trash or press Ctrl+Z here.");
    waitUntilIdle();
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(f.shownNames().isEmpty());
    EXPECT_EQ(window.status->text(), QString::fromUtf8("3 items moved to Trash \u00B7 Ctrl+Z to undo"));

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
    EXPECT_EQ(window.status->text(), QString::fromUtf8("1 item moved to Trash \u00B7 Ctrl+Z to undo"));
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

    // Nothing went: the status says so, and offers no Undo of its own.
    ASSERT_TRUE(QFile::remove(f.dir.path("b.txt")));
    window.trashAction();
    waitUntilIdle();
    EXPECT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(window.status->text(), "0 items moved to Trash");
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
        EXPECT_EQ(recorded("alert")[0].title, "Move to the Trash in progress");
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

// Items in a volume's Trash that the Undo cannot reach now (the volume pulled out, with or without
// its mount point, or its Trash renamed aside for a moment) are still in that Trash: the Undo says
// the Trash cannot be reached, once for the volume, keeps them, and puts them back once it can.
// Items no longer in a Trash it reaches drop out, as before. The volume is a bind mount of a
// tmpfs of the test's own, so what it holds outlives its unmounting.
TEST(TrashOutOfReach, ItemsStayInTheUndoUntilTheirTrashCanBeReachedAgain) {
    RUN_WITH_PRIVATE_MOUNTS();
    ScopedHome home;
    const SecondVolume store;
    if (!store.ownMount()) GTEST_SKIP() << "no volume of its own can be mounted here";
    QTemporaryDir base;
    const QByteArray stick = QFile::encodeName(base.path()) + "/STICK", held = QFile::encodeName(store.path());
    const QByteArray trash = stick + "/.Trash-" + QByteArray::number(::getuid());
    const auto plugIn = [&] { ASSERT_EQ(::mount(held.constData(), stick.constData(), nullptr, MS_BIND, nullptr), 0); };
    const auto pullOut = [&] { ASSERT_EQ(::umount2(stick.constData(), 0), 0) << strerror(errno); };
    struct Case {
        const char* name;
        std::function<void()> away, back;
        QString alert;  // "%1": the volume, "%2": its Trash
        bool kept;
    };
    const QString outOfReach =
        "The Trash on %1 cannot be reached, so \u201Ca.txt\u201D and \u201Cb.txt\u201D were left in it.\nLeft in the Trash: %2/files";
    const Case cases[] = {
        {"its Trash renamed aside", [&] { ASSERT_EQ(::rename(trash.constData(), (trash + " aside").constData()), 0); },
         [&] { ASSERT_EQ(::rename((trash + " aside").constData(), trash.constData()), 0); }, outOfReach, true},
        {"the volume pulled out", pullOut, plugIn, outOfReach, true},
        {"the volume pulled out, its mount point removed",
         [&] {
             pullOut();
             ASSERT_EQ(::rmdir(stick.constData()), 0);
         },
         [&] {
             ASSERT_EQ(::mkdir(stick.constData(), 0755), 0);
             plugIn();
         },
         outOfReach, true},
        {"the items removed from the Trash it reaches",
         [&] {
             for (const char* name : {"a.txt", "b.txt"}) ASSERT_EQ(::unlink((trash + "/files/" + name).constData()), 0);
         },
         [] {}, "\u201Ca.txt\u201D and \u201Cb.txt\u201D are no longer there.", false},
    };
    ASSERT_EQ(::mkdir(stick.constData(), 0755), 0);
    plugIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray work = stick + "/work";
        ASSERT_EQ(::mkdir(work.constData(), 0755), 0);
        QList<Trash::Trashed> items;
        {
            Trash::Mover mover;  // holds the Trash open while it lasts
            for (const QByteArray name : {"a.txt", "b.txt"}) {
                writeNativeFile(work + '/' + name, name);
                const Trash::Outcome outcome = mover.moveToTrash(work + '/' + name, identityOf(work + '/' + name));
                ASSERT_TRUE(outcome.trashed);
                ASSERT_TRUE(outcome.trashed->location.startsWith(trash + "/files/"));
                items.append(*outcome.trashed);
            }
        }
        c.away();

        UndoProgress progress;
        UndoResult result = putBackTrashed(items, progress);
        EXPECT_EQ(result.alert.value_or(QString()), c.alert.arg(QFile::decodeName(stick), QFile::decodeName(trash)));
        EXPECT_FALSE(result.tookBack);
        EXPECT_EQ(result.nothingLeft, !c.kept) << "the slot empties only when nothing is left";
        EXPECT_EQ(items.size(), c.kept ? 2 : 0);
        c.back();

        if (c.kept) {
            result = putBackTrashed(items, progress);
            EXPECT_FALSE(result.alert) << result.alert.value_or(QString()).toStdString();
            EXPECT_TRUE(result.nothingLeft);
            EXPECT_EQ(readNativeFile(work + "/a.txt"), "a.txt");
            EXPECT_EQ(readNativeFile(work + "/b.txt"), "b.txt");
            EXPECT_TRUE(entriesOf(QFile::decodeName(trash + "/info")).isEmpty()) << "their records went with them";
        }
        ASSERT_TRUE(QDir(QFile::decodeName(work)).removeRecursively());
    }
    pullOut();
}

// The victim's part of MembersUndo below, in a process of its own as the victim: trashes its
// items, lets the other member act at the moment the case names, puts them back with Undo's
// put back, and sends the Undo's alert. The pipes and places come in the environment.
namespace victimPart {

int steps = -1, goOn = -1, putBacks = 0, actAt = 0;

// Tells the test process the moment has come and waits for the other member to have acted.
void letTheMemberAct() {
    char byte = 0;
    if (::write(steps, "!", 1) != 1 || ::read(goOn, &byte, 1) != 1) ::_exit(3);
}

void atEachPutBack() {
    if (++putBacks == actAt) letTheMemberAct();
}

[[noreturn]] void run() {
    const QByteArray home = qgetenv("TARNWELL_TEST_HOME"), place = qgetenv("TARNWELL_TEST_PLACE");
    const bool folderForm = qgetenv("TARNWELL_TEST_FORM") == "folder";
    steps = qgetenv("TARNWELL_TEST_STEPS").toInt();
    goOn = qgetenv("TARNWELL_TEST_GO").toInt();
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    Trash::Mover mover;
    QList<Trash::Trashed> items;
    const auto trash = [&](const QByteArray& path) {
        const Trash::Outcome outcome = mover.moveToTrash(path, identityOf(path));
        if (!outcome.trashed) ::_exit(2);
        items.append(*outcome.trashed);
    };
    const auto file = [](const QByteArray& path, const QByteArray& contents) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0640);
        if (fd < 0 || ::write(fd, contents.constData(), size_t(contents.size())) != contents.size()) ::_exit(1);
        ::close(fd);
    };
    if (folderForm) {
        // A private folder in the group's folder: its file is the group's to read only through it.
        if (::mkdir((place + "/Private").constData(), 0700) != 0) ::_exit(1);
        file(place + "/Private/secret.txt", "secret");
        trash(place + "/Private/secret.txt");
        letTheMemberAct();
    } else {
        // A private file of the same name in the home Trash, then the volume's files in its own.
        if (::mkdir((home + "/private").constData(), 0700) != 0 || ::mkdir((place + "/Work").constData(), 02770) != 0) ::_exit(1);
        file(home + "/private/report.txt", "secret");
        Trash::Mover().moveToTrash(home + "/private/report.txt");
        for (const QByteArray& name : qgetenv("TARNWELL_TEST_ITEMS").split(' ')) {
            file(place + "/Work/" + name, "public");
            trash(place + "/Work/" + name);
        }
        actAt = int(items.size());
        Trash::injectBeforePutBack(atEachPutBack);
    }
    UndoProgress progress;
    const UndoResult result = putBackTrashed(items, progress);
    const QByteArray alert = result.alert.value_or(QString()).toUtf8();
    ::_exit(::write(steps, alert.constData(), size_t(alert.size())) == alert.size() ? 0 : 4);
}

}  // namespace victimPart

// Another member of a group folder (2770, no sticky bit) may rename anything there between two
// of the victim's calls. Undo of Move to Trash puts the victim's item back only into the folder
// it left, from the Trash it went to: a folder of the member's, or a link to one, given the name
// of the victim's private folder before the Undo receives nothing, and the item stays in the
// Trash, named in the alert with where it is; a volume's Trash exchanged with a link to the
// victim's home Trash (holding a private file of the same name) while the Undo runs, before it
// opens that Trash or between two items, hands out nothing of the home Trash and takes nothing
// from it: between two items, the item of the private file's name has come back and its record
// is still to be removed (records go many at a time), and the next item is still to be checked
// and taken back, so a put back that reached them by the Trash's path would remove the record of
// the private file in the home Trash and take the next item for gone. The volume is a mount of its
// own whose top the group may write to.
TEST(MembersUndo, AnotherMemberCannotRedirectWhatTheVictimPutsBack) {
    if (TestPart::current() == "victim") victimPart::run();
    using GroupMembers::victim, GroupMembers::member, GroupMembers::group;
    enum class Form { folderUnderTheName, linkUnderTheName, trashExchangedBeforeItOpens, trashExchangedBetweenItems };
    struct Case {
        const char* name;
        Form form;
    };
    const Case cases[] = {
        {"a folder of the member's under the private folder's name", Form::folderUnderTheName},
        {"a link to the member's folder under the private folder's name", Form::linkUnderTheName},
        {"the volume's Trash exchanged with a link to the home Trash before the Undo opens it",
         Form::trashExchangedBeforeItOpens},
        {"the volume's Trash exchanged with a link to the home Trash between two items", Form::trashExchangedBetweenItems},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool folderForm = c.form == Form::folderUnderTheName || c.form == Form::linkUnderTheName;
        QTemporaryDir base;  // every user can reach it
        const QByteArray root = QFile::encodeName(base.path()), home = root + "/victim", place = root + "/place";
        ASSERT_EQ(::chmod(root.constData(), 0755), 0);
        ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
        ASSERT_EQ(::chown(home.constData(), victim, group), 0);
        ASSERT_EQ(::mkdir(place.constData(), 02770), 0);
        ASSERT_EQ(::chown(place.constData(), 0, group), 0);
        ASSERT_EQ(::chmod(place.constData(), 02770), 0);
        const QByteArray homeTrash = home + "/.local/share/Trash", volumeTrash = place + "/.Trash-" + QByteArray::number(victim);
        const QByteArray items = c.form == Form::trashExchangedBetweenItems ? "report.txt second.txt" : "report.txt";

        const auto theCase = [&]() -> std::optional<QByteArray> {
            if (!folderForm) {
                const QByteArray options = "mode=2770,gid=" + QByteArray::number(group);
                if (::mount("tmpfs", place.constData(), "tmpfs", 0, options.constData()) != 0) return std::nullopt;
            }
            QByteArray said;
            const auto note = [&said](const QByteArray& line) { said += line + '\n'; };
            int steps[2], goOn[2];
            if (::pipe(steps) != 0 || ::pipe(goOn) != 0) return std::nullopt;
            if (GroupMembers::as(member, [&] { return ::mkdir((place + "/Theirs").constData(), 02770); }) != 0)
                return QByteArray("no users");
            const pid_t victimWork = TestPart::start("victim", victim,
                                                     {{"TARNWELL_TEST_HOME", home},
                                                      {"TARNWELL_TEST_PLACE", place},
                                                      {"TARNWELL_TEST_FORM", folderForm ? "folder" : "trash"},
                                                      {"TARNWELL_TEST_ITEMS", items},
                                                      {"TARNWELL_TEST_STEPS", QByteArray::number(steps[1])},
                                                      {"TARNWELL_TEST_GO", QByteArray::number(goOn[0])}});
            ::close(steps[1]);
            ::close(goOn[0]);
            char byte = 0;
            if (::read(steps[0], &byte, 1) != 1) {
                note("the victim never came to the moment: " + QByteArray::number(GroupMembers::waitFor(victimWork)));
                return said;
            }
            note("the member acted: " + QByteArray::number(GroupMembers::as(member, [&] {
                     if (!folderForm) {
                         const QByteArray link = place + "/link";
                         return ::symlink(homeTrash.constData(), link.constData()) == 0 &&
                                        ::renameat2(AT_FDCWD, volumeTrash.constData(), AT_FDCWD, link.constData(),
                                                    RENAME_EXCHANGE) == 0
                                    ? 0
                                    : 1;
                     }
                     const QByteArray mine = place + "/Private";
                     if (::rename(mine.constData(), (mine + "-away").constData()) != 0) return 1;
                     return (c.form == Form::folderUnderTheName ? ::mkdir(mine.constData(), 02770) : ::symlink("Theirs", mine.constData())) == 0
                                ? 0
                                : 1;
                 })));
            (void)!::write(goOn[1], "1", 1);
            QByteArray alert;
            char buffer[4096];
            for (ssize_t got; (got = ::read(steps[0], buffer, sizeof buffer)) > 0;) alert.append(buffer, got);
            ::close(steps[0]);
            ::close(goOn[1]);
            note("the victim: " + QByteArray::number(GroupMembers::waitFor(victimWork)));
            note("alert: " + alert);
            // What the member can read of the victim's private files, wherever they may be now.
            note("the member reads: " + QByteArray::number(GroupMembers::as(member, [&] {
                     int read = 0;
                     for (const QByteArray& path : {place + "/Private/secret.txt", place + "/Theirs/secret.txt",
                                                    place + "/Work/report.txt", place + "/Work/second.txt"})
                         if (readNativeFile(path) == "secret") ++read;
                     return read;
                 })));
            if (folderForm) {
                note("in the Trash: " + readNativeFile(homeTrash + "/files/secret.txt"));
                note("in the member's folders: " + QDir(QFile::decodeName(place + "/Theirs")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(' ').toUtf8() +
                     (c.form == Form::folderUnderTheName
                          ? " / " + QDir(QFile::decodeName(place + "/Private")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(' ').toUtf8()
                          : QByteArray()));
            } else {
                note("in the home Trash: " + readNativeFile(homeTrash + "/files/report.txt") + ", its record " +
                     (itemExists(homeTrash + "/info/report.txt.trashinfo") ? "kept" : "gone"));
                QByteArray work;
                for (const QString& name : QDir(QFile::decodeName(place + "/Work")).entryList(QDir::Files, QDir::Name))
                    work += ' ' + QFile::encodeName(name) + '=' + readNativeFile(place + "/Work/" + QFile::encodeName(name));
                note("in Work:" + work);
            }
            return said;
        };
        const std::optional<QByteArray> seen = folderForm ? theCase() : inPrivateMounts(theCase);
        if (!seen) {
            std::printf("skipped: %s (no mounts of its own here)\n", c.name);
            continue;
        }
        if (*seen == "no users") GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
        QByteArray expected = "the member acted: 0\nthe victim: 0\n";
        switch (c.form) {
        case Form::folderUnderTheName:
        case Form::linkUnderTheName:
            expected += "alert: " + place + "/Private now names another item than the folder \u201Csecret.txt\u201D came from, so it "
                        "was left in the Trash.\nLeft in the Trash: " + homeTrash + "/files\n"
                        "the member reads: 0\n"
                        "in the Trash: secret\n"
                        "in the member's folders: " + QByteArray(c.form == Form::folderUnderTheName ? " / " : "") + "\n";
            break;
        case Form::trashExchangedBeforeItOpens:
            expected += "alert: " + volumeTrash + " is no longer a Trash folder of yours that only you may enter, so "
                        "\u201Creport.txt\u201D was left in it.\nLeft in the Trash: " + volumeTrash + "/files\n"
                        "the member reads: 0\n"
                        "in the home Trash: secret, its record kept\n"
                        "in Work:\n";
            break;
        case Form::trashExchangedBetweenItems:
            expected += "alert: \n"
                        "the member reads: 0\n"
                        "in the home Trash: secret, its record kept\n"
                        "in Work: report.txt=public second.txt=public\n";
            break;
        }
        EXPECT_EQ(seen->toStdString(), expected.toStdString());
    }
}

}  // namespace
