#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <utility>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "common/GroupMembers.h"
#include "common/NativeFiles.h"
#include "common/PrivateMounts.h"
#include "common/ScopedHome.h"
#include "common/TestPart.h"
#include "platform/FileOperations.h"
#include "platform/Removal.h"
#include "platform/Trash.h"

namespace {

QByteArray infoOf(const QByteArray& location) {
    const QByteArray files = parentPath(location);
    return parentPath(files) + "/info/" + lastComponent(location) + ".trashinfo";
}

mode_t permissions(const QByteArray& path) {
    struct stat facts {};
    return ::stat(path.constData(), &facts) == 0 ? (facts.st_mode & 07777) : 0;
}

struct Trashing : ::testing::Test {
    QTemporaryDir items;
    QByteArray item(const QByteArray& name) const { return QFile::encodeName(items.path()) + '/' + name; }
    ScopedHome home;
};

TEST_F(Trashing, AnItemGoesToTheHomeTrashWithItsRecordAndComesBack) {
    const QByteArray name = "caf\xc3\xa9 100% \xff.txt";  // text, a percent sign and a byte that is not UTF-8
    writeNativeFile(item(name), "contents");
    const Trash::Outcome trashed = Trash::moveToTrash(item(name));
    ASSERT_FALSE(trashed.error) << trashed.error->message.toStdString();
    ASSERT_TRUE(trashed.trashed);
    const QByteArray home = resolvedNativePath(Trash::homeTrash()).value();
    EXPECT_EQ(trashed.trashed->location, home + "/files/" + name);
    EXPECT_FALSE(itemExists(item(name)));
    EXPECT_EQ(readNativeFile(trashed.trashed->location), "contents");

    const QByteArray record = readNativeFile(infoOf(trashed.trashed->location));
    const QByteArray original = resolvedNativePath(QFile::encodeName(items.path())).value() + '/' + name;
    EXPECT_TRUE(record.startsWith("[Trash Info]\nPath=" + original.toPercentEncoding("/") + "\n")) << record.constData();
    EXPECT_TRUE(QRegularExpression("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$")
                    .match(QString::fromLatin1(record))
                    .hasMatch())
        << record.constData();

    ASSERT_FALSE(Trash::putBackIntoFolderLeft(*trashed.trashed));
    EXPECT_EQ(readNativeFile(item(name)), "contents");
    EXPECT_FALSE(itemExists(infoOf(trashed.trashed->location))) << "the record goes with the item";
}

TEST_F(Trashing, PutBackNeverReplacesWhatTookTheName) {
    writeNativeFile(item("a.txt"), "first");
    const Trash::Outcome trashed = Trash::moveToTrash(item("a.txt"));
    ASSERT_TRUE(trashed.trashed);
    writeNativeFile(item("a.txt"), "newcomer");
    const std::optional<Error> failed = Trash::putBackIntoFolderLeft(*trashed.trashed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, EEXIST);
    EXPECT_EQ(readNativeFile(item("a.txt")), "newcomer");
    EXPECT_EQ(readNativeFile(trashed.trashed->location), "first");
    EXPECT_TRUE(itemExists(infoOf(trashed.trashed->location)));
}

TEST_F(Trashing, SameNamedItemsGetNamesOfTheirOwn) {
    ASSERT_TRUE(QDir().mkpath(items.path() + "/one"));
    ASSERT_TRUE(QDir().mkpath(items.path() + "/two"));
    writeNativeFile(item("one/same"), "1");
    writeNativeFile(item("two/same"), "2");
    const Trash::Outcome first = Trash::moveToTrash(item("one/same"));
    const Trash::Outcome second = Trash::moveToTrash(item("two/same"));
    ASSERT_TRUE(first.trashed && second.trashed);
    EXPECT_NE(first.trashed->location, second.trashed->location);
    EXPECT_EQ(readNativeFile(first.trashed->location), "1");
    EXPECT_EQ(readNativeFile(second.trashed->location), "2");
    ASSERT_FALSE(Trash::putBackIntoFolderLeft(*second.trashed));
    ASSERT_FALSE(Trash::putBackIntoFolderLeft(*first.trashed));
    EXPECT_EQ(readNativeFile(item("one/same")), "1");
}

// One run for many items: same-named items each get a name of their own without trying the
// taken ones again, and a Trash emptied as a whole in between is made again.
TEST_F(Trashing, ARunOfManyItemsKeepsEveryItemAndItsRecord) {
    Trash::Mover mover;
    QList<Trash::Trashed> trashedItems;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(QDir().mkpath(items.path() + QStringLiteral("/f%1").arg(i)));
        const QByteArray path = item("f" + QByteArray::number(i) + "/same");
        writeNativeFile(path, QByteArray::number(i));
        if (i == 3) ASSERT_TRUE(QDir(QFile::decodeName(Trash::homeTrash())).removeRecursively());
        const Trash::Outcome trashed = mover.moveToTrash(path);
        ASSERT_TRUE(trashed.trashed) << i << (trashed.error ? trashed.error->message.toStdString() : std::string());
        EXPECT_EQ(readNativeFile(trashed.trashed->location), QByteArray::number(i));
        EXPECT_TRUE(itemExists(infoOf(trashed.trashed->location)));
        for (const Trash::Trashed& earlier : trashedItems) EXPECT_NE(earlier.location, trashed.trashed->location);
        trashedItems.append(*trashed.trashed);
    }
    EXPECT_EQ(lastComponent(trashedItems[2].location), "same.3");
    const Trash::Outcome missing = mover.moveToTrash(item("never there"));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, ENOENT);
    ASSERT_FALSE(Trash::putBackIntoFolderLeft(trashedItems[4]));
    EXPECT_EQ(readNativeFile(item("f4/same")), "4");
}

TEST_F(Trashing, ALongNameIsShortenedBetweenCharacters) {
    // 1 + 127 × 2 bytes: a cut at byte 200 would fall inside an "é".
    QByteArray name = "a";
    for (int i = 0; i < 127; ++i) name += "\xc3\xa9";
    writeNativeFile(item(name), "long");
    const Trash::Outcome trashed = Trash::moveToTrash(item(name));
    ASSERT_FALSE(trashed.error) << trashed.error->message.toStdString();
    ASSERT_TRUE(trashed.trashed);
    const QByteArray trashName = lastComponent(trashed.trashed->location);
    EXPECT_LE(trashName.size(), 200);
    EXPECT_TRUE(name.startsWith(trashName));
    EXPECT_EQ(QString::fromUtf8(trashName).toUtf8(), trashName) << "the name in the Trash is still text";
    EXPECT_EQ(readNativeFile(trashed.trashed->location), "long");
    ASSERT_FALSE(Trash::putBackIntoFolderLeft(*trashed.trashed));
    EXPECT_EQ(readNativeFile(item(name)), "long");
}

// Qt 6.4's own trash call misreports this case, moving the item into "./files/" of the working
// directory; ours makes the Trash folders first.
TEST_F(Trashing, WorksWithNoDataFolderAtAll) {
    QTemporaryDir bareHome;
    const QByteArray savedHome = qgetenv("HOME"), savedData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(bareHome.path()));
    qunsetenv("XDG_DATA_HOME");
    QTemporaryDir workingDirectory;
    const QString savedCwd = QDir::currentPath();
    QDir::setCurrent(workingDirectory.path());

    writeNativeFile(item("doomed"), "x");
    const Trash::Outcome trashed = Trash::moveToTrash(item("doomed"));

    QDir::setCurrent(savedCwd);
    qputenv("HOME", savedHome);
    qputenv("XDG_DATA_HOME", savedData);
    ASSERT_FALSE(trashed.error) << trashed.error->message.toStdString();
    const QByteArray trash = QFile::encodeName(bareHome.path()) + "/.local/share/Trash";
    ASSERT_TRUE(trashed.trashed);
    EXPECT_EQ(trashed.trashed->location, trash + "/files/doomed");
    EXPECT_EQ(permissions(trash), mode_t(0700));
    EXPECT_EQ(permissions(trash + "/files"), mode_t(0700));
    EXPECT_TRUE(QDir(workingDirectory.path()).isEmpty());
}

// The volume is this test's own, in mounts private to it: the Trash made at its top goes with
// it, however the test ends, and no other test's Trash is there.
TEST_F(Trashing, AnItemOnAnotherVolumeGoesToThatVolumesTrash) {
    RUN_WITH_PRIVATE_MOUNTS();
    const SecondVolume volume;
    if (!volume.ownMount()) GTEST_SKIP() << "no volume of its own can be mounted here";
    const QByteArray top = QFile::encodeName(volume.path()), path = top + "/there/on volume.txt";
    const QByteArray volumeTrash = top + "/.Trash-" + QByteArray::number(::getuid());
    ASSERT_EQ(::mkdir((top + "/there").constData(), 0755), 0);
    writeNativeFile(path, "away");
    const Trash::Outcome trashed = Trash::moveToTrash(path);
    ASSERT_FALSE(trashed.error) << trashed.error->message.toStdString();
    EXPECT_TRUE(trashed.trashed->location.startsWith(volumeTrash + "/files/")) << trashed.trashed->location.constData();
    EXPECT_EQ(permissions(volumeTrash), mode_t(0700));
    // Relative to the volume, so the record stays right wherever it is mounted next.
    EXPECT_TRUE(readNativeFile(infoOf(trashed.trashed->location)).contains("\nPath=there/on%20volume.txt\n"));
    ASSERT_FALSE(Trash::putBackIntoFolderLeft(*trashed.trashed));
    EXPECT_EQ(readNativeFile(path), "away");
}

// A put back places an item only into the folder it left, as the folder was when the item went:
// whatever has its name by then (another folder, a link even to that folder moved elsewhere) or
// nothing at all, the item stays in the Trash with its record, and the error tells why.
TEST_F(Trashing, PutBackPlacesAnItemOnlyIntoTheFolderItLeft) {
    struct Case {
        const char* name;
        std::function<void(const QByteArray& folder)> change;
        int code;
        const char* said;  // a part of the error's sentence
    };
    const Case cases[] = {
        {"the folder renamed aside, another made under its name",
         [](const QByteArray& folder) {
             ASSERT_EQ(::rename(folder.constData(), (folder + " aside").constData()), 0);
             ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
         },
         ESTALE, "now names another item than the folder \u201Cnote.txt\u201D came from"},
        {"the folder moved elsewhere, a link to it under its name",
         [](const QByteArray& folder) {
             ASSERT_EQ(::rename(folder.constData(), (folder + " aside").constData()), 0);
             ASSERT_EQ(::symlink((lastComponent(folder) + " aside").constData(), folder.constData()), 0);
         },
         ESTALE, "now names another item than the folder \u201Cnote.txt\u201D came from"},
        {"the folder gone", [](const QByteArray& folder) { ASSERT_EQ(::rmdir(folder.constData()), 0); },
         PutBackErrorCode::folderLeftGone, "The folder \u201Cnote.txt\u201D came from is no longer at"},
        {"its name taken there",
         [](const QByteArray& folder) { writeNativeFile(folder + "/note.txt", "newcomer"); }, EEXIST, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray folder = item(QByteArray("f") + QByteArray::number(&c - cases));
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        writeNativeFile(folder + "/note.txt", "note");
        const Trash::Outcome trashed = Trash::moveToTrash(folder + "/note.txt");
        ASSERT_TRUE(trashed.trashed);
        c.change(folder);
        const std::optional<Error> failed = Trash::putBackIntoFolderLeft(*trashed.trashed);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->code, c.code);
        EXPECT_TRUE(failed->message.contains(QString::fromUtf8(c.said))) << failed->message.toStdString();
        EXPECT_EQ(readNativeFile(trashed.trashed->location), "note") << "it stays in the Trash";
        EXPECT_TRUE(itemExists(infoOf(trashed.trashed->location))) << "with its record";
        EXPECT_EQ(readNativeFile(folder + " aside/note.txt"), "<missing>");
        EXPECT_NE(readNativeFile(folder + "/note.txt"), "note");
    }

    // The folder removed while a put back runs, after an earlier item went back into it: the
    // next item is still in the Trash, not gone from it.
    static QByteArray removedFolder;
    static int putBacks;
    removedFolder = item("emptied");
    putBacks = 0;
    ASSERT_EQ(::mkdir(removedFolder.constData(), 0755), 0);
    QList<Trash::Trashed> both;
    Trash::Mover mover;
    for (const QByteArray& name : {QByteArray("one"), QByteArray("two")}) {
        writeNativeFile(removedFolder + '/' + name, name);
        const Trash::Outcome trashed = mover.moveToTrash(removedFolder + '/' + name);
        ASSERT_TRUE(trashed.trashed);
        both.append(*trashed.trashed);
    }
    Trash::injectBeforePutBack([] {
        if (++putBacks != 2) return;
        ::unlink((removedFolder + "/one").constData());
        ::rmdir(removedFolder.constData());
    });
    {
        Trash::Restorer restorer;
        EXPECT_FALSE(restorer.putBackIntoFolderLeft(both[0]));
        const std::optional<Error> second = restorer.putBackIntoFolderLeft(both[1]);
        Trash::injectBeforePutBack(nullptr);
        ASSERT_TRUE(second);
        EXPECT_TRUE(isPutBackError(*second, PutBackErrorCode::folderLeftGone)) << second->message.toStdString();
        EXPECT_EQ(readNativeFile(both[1].location), "two");
    }

    // Gone from the Trash (emptied since), nothing is left to put back.
    writeNativeFile(item("gone.txt"), "gone");
    const Trash::Outcome trashed = Trash::moveToTrash(item("gone.txt"));
    ASSERT_TRUE(trashed.trashed);
    ASSERT_EQ(::unlink(trashed.trashed->location.constData()), 0);
    const std::optional<Error> failed = Trash::putBackIntoFolderLeft(*trashed.trashed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, ENOENT);
    EXPECT_FALSE(itemExists(item("gone.txt")));
}

// A put back killed partway leaves the records of the items already back (which show in the Trash
// as items that are not there) only as far as their removal had fallen behind: a batch or two,
// however slowly the disk removes them. Here every record's removal waits a little, as on a disk
// that hands each file's blocks back as it goes, and the put back is killed right after its
// thousandth item came back.
TEST(TrashPutBack, AKilledPutBackLeavesFewRecordsOfItemsAlreadyBack) {
    constexpr int count = 1000;
    if (TestPart::current() == "killed put back") {
        const QByteArray root = qgetenv("TARNWELL_TEST_ROOT");
        qputenv("XDG_DATA_HOME", root + "/data");
        Trash::Mover mover;
        QList<Trash::Trashed> trashed;
        for (int i = 0; i < count; ++i) {
            const Trash::Outcome outcome = mover.moveToTrash(root + "/items/" + QByteArray::number(i));
            if (!outcome.trashed) ::_exit(1);
            trashed.append(*outcome.trashed);
        }
        Trash::injectBeforeRecordRemoval([] {
            const struct timespec pause = {0, 2 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        });
        Trash::Restorer restorer;
        for (const Trash::Trashed& item : trashed)
            if (restorer.putBackIntoFolderLeft(item)) ::_exit(2);
        ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    QTemporaryDir base;
    const QByteArray root = QFile::encodeName(base.path());
    ASSERT_EQ(::mkdir((root + "/items").constData(), 0755), 0);
    for (int i = 0; i < count; ++i) writeNativeFile(root + "/items/" + QByteArray::number(i), "item");
    ASSERT_EQ(GroupMembers::waitFor(TestPart::start("killed put back", 0, {{"TARNWELL_TEST_ROOT", root}})), 128 + SIGKILL);

    EXPECT_EQ(QDir(base.path() + "/items").count() - 2, uint(count)) << "every item is back";
    const QByteArray trash = resolvedNativePath(root + "/data/Trash").value_or(root + "/data/Trash");
    EXPECT_EQ(QDir(QFile::decodeName(trash + "/files")).count() - 2, 0u);
    const qsizetype records = QDir(QFile::decodeName(trash + "/info")).count() - 2;
    EXPECT_LE(records, Trash::Restorer::recordsBehind) << "records of items already back";
}

TEST_F(Trashing, RefusesTheRootTheHomeFolderMountPointsAndTheTrash) {
    writeNativeFile(item("x"), "x");
    ASSERT_TRUE(Trash::moveToTrash(item("x")).trashed);  // the Trash exists now
    for (const QByteArray& path : {QByteArray("/"), qgetenv("HOME"), QByteArray("/proc"), Trash::homeTrash()}) {
        const Trash::Outcome outcome = Trash::moveToTrash(path);
        EXPECT_FALSE(outcome.trashed) << path.constData();
        EXPECT_TRUE(outcome.error) << path.constData();
        EXPECT_TRUE(itemExists(path));
    }
}

// On a full volume the Trash has no room for an item's record, nor for its own folders where they
// are yet to be made: the refusal says the volume is full, names it, and says how to go on, whether
// the Trash there is the volume's, made before or not yet, or the home Trash. The item stays whole,
// and once room is made elsewhere on the volume it goes. On a small tmpfs of the test's own.
TEST(FullVolumeTrash, SaysTheVolumeIsFullAndHowToGoOn) {
    struct Case {
        const char* name;
        bool trashMadeBefore;
        bool homeTrashThere;  // the home Trash lies on the volume
    };
    const Case cases[] = {
        {"the volume's Trash not made yet", false, false},
        {"the volume's Trash made before it filled", true, false},
        {"the home Trash on that volume, not made yet", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        const QByteArray volume = QFile::encodeName(base.path()) + "/volume", item = volume + "/shared/report.txt";
        ASSERT_EQ(::mkdir(volume.constData(), 0755), 0);
        const std::optional<QByteArray> seen = inPrivateMounts([&]() -> std::optional<QByteArray> {
            if (::mount("tmpfs", volume.constData(), "tmpfs", 0, "size=1m,nr_inodes=48,mode=0755") != 0) return std::nullopt;
            if (c.homeTrashThere) qputenv("XDG_DATA_HOME", volume + "/data");
            // A folder anyone may write to: where removing asks for room of its own.
            if (::mkdir((volume + "/shared").constData(), 0777) != 0 || ::chmod((volume + "/shared").constData(), 0777) != 0)
                return QByteArray("no folder");
            writeNativeFile(item, "report");
            if (c.trashMadeBefore) {
                writeNativeFile(volume + "/shared/old.txt", "old");
                if (!Trash::moveToTrash(volume + "/shared/old.txt").trashed) return QByteArray("no Trash");
            }
            if (!fillVolume(volume)) return QByteArray("not filled");
            const Trash::Outcome refused = Trash::moveToTrash(item);
            QByteArray said = (refused.error ? refused.error->message.toUtf8() : QByteArray("trashed")) + '\n' + readNativeFile(item);
            ::unlink((volume + "/filler").constData());
            for (int i = 0; i < 8; ++i) ::unlink((volume + "/filler-" + QByteArray::number(i)).constData());
            const Trash::Outcome then = Trash::moveToTrash(item);
            return said + '\n' + (then.trashed ? QByteArray("then trashed") : then.error->message.toUtf8());
        });
        if (!seen) GTEST_SKIP() << "no mounts of its own here";
        EXPECT_EQ(seen->toStdString(), ("\u201Creport.txt\u201D was left where it is, because the volume at " + volume +
                                        " is full and its Trash has no room for it. Free some space elsewhere on that volume and "
                                        "it can go to the Trash.\n"
                                        "report\n"
                                        "then trashed")
                                           .toStdString());
    }
}

// Besides room, the refusal offers only what works on the full volume, for root as for another
// user. Permanently Delete needs no room where nobody else may rename what the item's folder
// holds (a folder only the user may write to, a sticky folder of the system's such as /tmp): it
// is offered there, and goes. In a folder others may write to it needs room as well, and so would
// a move of the item out of it (onto another volume, its original would stay): nothing but room
// is offered, and the deletion is refused.
TEST(FullVolumeTrash, OffersPermanentDeletionOnlyWhereItGoes) {
    struct Case {
        const char* name;
        mode_t folderMode;
        bool folderIsRoots;
        bool deletable;
    };
    const Case cases[] = {
        {"a folder others may write to", 0777, false, false},
        {"a folder only the user may write to", 0700, false, true},
        {"a sticky folder of the system's", 01777, true, true},
    };
    const QString roomOnly = QStringLiteral(
        "\u201Creport.txt\u201D was left where it is, because the volume at %1 is full and its Trash has no room for it. "
        "Free some space elsewhere on that volume and it can go to the Trash.");
    const QString orDelete = QStringLiteral(
        "\u201Creport.txt\u201D was left where it is, because the volume at %1 is full and its Trash has no room for it. "
        "Free some space elsewhere on that volume and it can go to the Trash, or delete it permanently (Shift+Delete).");
    for (const uid_t user : {uid_t(0), GroupMembers::victim}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (user == 0 ? ", as root" : ", as another user"));
            QTemporaryDir base;
            const QByteArray root = QFile::encodeName(base.path()), volume = root + "/volume", home = root + "/home";
            const QByteArray folder = volume + "/folder", item = folder + "/report.txt";
            ASSERT_EQ(::chmod(root.constData(), 0755), 0);
            ASSERT_EQ(::mkdir(volume.constData(), 0755), 0);
            ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
            ASSERT_EQ(::chown(home.constData(), user, GroupMembers::group), 0);
            const std::optional<QByteArray> seen = inPrivateMounts([&]() -> std::optional<QByteArray> {
                // Open to all, as a shared disk is: every user may make a Trash of their own there.
                if (::mount("tmpfs", volume.constData(), "tmpfs", 0, "size=1m,nr_inodes=48,mode=01777") != 0) return std::nullopt;
                if (::mkdir(folder.constData(), c.folderMode) != 0 || ::chmod(folder.constData(), c.folderMode) != 0 ||
                    ::chown(folder.constData(), c.folderIsRoots ? 0 : user, GroupMembers::group) != 0)
                    return QByteArray("no folder");
                writeNativeFile(item, "report");
                if (::chown(item.constData(), user, GroupMembers::group) != 0 || !fillVolume(volume)) return QByteArray("not filled");
                const auto work = [&]() -> int {
                    qputenv("HOME", home);
                    qputenv("XDG_DATA_HOME", home + "/data");
                    const Trash::Outcome refused = Trash::moveToTrash(item);
                    const QString expected = (c.deletable ? orDelete : roomOnly).arg(QString::fromUtf8(volume));
                    const QString said = refused.error ? refused.error->message : QStringLiteral("trashed");
                    const FileResult deleted = removeChosenItem(item, identityOf(item).value());
                    const bool deletedAsSaid = c.deletable ? !deleted && !itemExists(item) : deleted && itemExists(item);
                    if (said == expected && deletedAsSaid) return 0;
                    std::fprintf(stderr, "said: %s\ndeleted: %s\n", qPrintable(said), deleted ? qPrintable(deleted->message) : "yes");
                    return 1;
                };
                const int status = user == 0 ? work() : GroupMembers::as(user, work);
                return status == 77 ? QByteArray("no users") : QByteArray::number(status);
            });
            if (!seen) GTEST_SKIP() << "no mounts of its own here";
            if (*seen == "no users") GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
            EXPECT_EQ(*seen, "0");
        }
    }
}

// A volume whose top folder the group may write to, as a disk the group shares is often set up:
// any member may rename anything there, the user's Trash and the user's own group-readable
// folders included. The user's Trash on it is used only as a folder no one else may enter, made so
// when the user made it, and only as the folder examined: another member who renames the user's
// group-readable "Website" (with its public "files" folder) to the Trash's name, after the Trash
// was found, receives nothing, and the item stays where it was. On a mount of its own, so no Trash
// is left on any volume the machine keeps.
TEST(VolumeTrash, AnotherMemberCannotPassOffAFolderOfTheUsersAsItsTrash) {
    using GroupMembers::as, GroupMembers::start, GroupMembers::waitFor, GroupMembers::victim, GroupMembers::member;
    constexpr gid_t group = GroupMembers::group;
    QTemporaryDir base;  // in this process's temporary folder, which every user may pass through
    const QByteArray root = QFile::encodeName(base.path()), volume = root + "/volume", home = root + "/home";
    ASSERT_EQ(::chmod(root.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(volume.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    ASSERT_EQ(::chown(home.constData(), victim, group), 0);
    const QByteArray trash = volume + "/.Trash-" + QByteArray::number(victim);

    const std::optional<QByteArray> seen = inPrivateMounts([&]() -> std::optional<QByteArray> {
        const QByteArray options = "mode=2770,gid=" + QByteArray::number(group);
        if (::mount("tmpfs", volume.constData(), "tmpfs", 0, options.constData()) != 0) return std::nullopt;
        if (as(member, [&] { return ::access(volume.constData(), W_OK) == 0 ? 0 : 1; }) != 0) return QByteArray("no users");
        QByteArray said;
        const auto note = [&said](const QByteArray& line) { said += line + '\n'; };

        int steps[2], goOn[2];
        if (::pipe(steps) != 0 || ::pipe(goOn) != 0) return std::nullopt;
        // The victim's home Trash lies on another volume than the items.
        const pid_t victimWork = start(victim, [&] {
            qputenv("HOME", home);
            qputenv("XDG_DATA_HOME", home + "/.local/share");
            const QByteArray mine = volume + "/private", site = volume + "/Website";
            if (::mkdir(mine.constData(), 0700) != 0 || ::mkdir(site.constData(), 02750) != 0 ||
                ::mkdir((site + "/files").constData(), 02750) != 0)
                return 1;
            writeNativeFile(mine + "/old.txt", "old");
            writeNativeFile(mine + "/secret.txt", "secret");
            Trash::Mover mover;
            const Trash::Outcome first = mover.moveToTrash(mine + "/old.txt");
            (void)!::write(steps[1], "1", 1);
            char byte = 0;
            if (::read(goOn[0], &byte, 1) != 1) return 2;
            const Trash::Outcome second = mover.moveToTrash(mine + "/secret.txt");
            const QByteArray report = (first.trashed ? "old.txt at " + first.trashed->location : "old.txt refused") + '\n' +
                                      (second.trashed ? "secret.txt at " + second.trashed->location
                                                       : "secret.txt refused: " + second.error->message.toUtf8());
            (void)!::write(steps[1], report.constData(), size_t(report.size()));
            return 0;
        });
        char byte = 0;
        if (::read(steps[0], &byte, 1) != 1) return std::nullopt;
        struct stat made {};
        if (::lstat(trash.constData(), &made) == 0) note("Trash made with mode " + QByteArray::number(made.st_mode & 0777, 8));
        // The other member swaps the victim's folder in under the Trash's name.
        note("swapped: " + QByteArray::number(as(member, [&] {
                 return ::rename(trash.constData(), (volume + "/old Trash").constData()) == 0 &&
                                ::rename((volume + "/Website").constData(), trash.constData()) == 0
                            ? 0
                            : 1;
             })));
        (void)!::write(goOn[1], "1", 1);
        ::close(steps[1]);
        note("victim: " + QByteArray::number(waitFor(victimWork)));
        char report[4096];
        const ssize_t got = ::read(steps[0], report, sizeof report);
        note(QByteArray(report, got > 0 ? got : 0));
        note("in private: " + readNativeFile(volume + "/private/secret.txt"));
        note("in the website: " + QDir(QFile::decodeName(trash)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toUtf8() +
             " / " + QDir(QFile::decodeName(trash + "/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toUtf8());
        note("member reads: " + QByteArray::number(as(member, [&] {
                 return readNativeFile(trash + "/files/secret.txt") == "<missing>" ? 0 : 1;
             })));
        return said;
    });
    if (!seen) GTEST_SKIP() << "no mounts of its own here";
    if (*seen == "no users") GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";
    const QByteArray victimTrash = trash;
    EXPECT_EQ(seen->toStdString(), ("Trash made with mode 700\n"
                                    "swapped: 0\n"
                                    "victim: 0\n"
                                    "old.txt at " + victimTrash + "/files/old.txt\n"
                                    "secret.txt refused: \u201Csecret.txt\u201D is on a volume without a Trash you can use.\n"
                                    "in private: secret\n"
                                    "in the website: files / \n"
                                    "member reads: 0\n").toStdString());
}

}  // namespace
