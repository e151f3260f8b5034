#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/GroupMembers.h"
#include "common/NativeFiles.h"
#include "common/PrivateMounts.h"
#include "platform/FileOperations.h"
#include "platform/PlacingWithoutReplacing.h"

namespace {

QByteArray linkTarget(const QByteArray& path) {
    char buffer[4096];
    const ssize_t length = ::readlink(path.constData(), buffer, sizeof buffer);
    return length < 0 ? QByteArray("<not a link>") : QByteArray(buffer, length);
}

mode_t kind(const QByteArray& path) {
    struct stat facts {};
    return ::lstat(path.constData(), &facts) == 0 ? (facts.st_mode & S_IFMT) : 0;
}

// QTemporaryDir cannot remove names that are not text; the removal under test can.
struct Scratch {
    QTemporaryDir dir;
    ~Scratch() { (void)removePrivateItem(path()); }
    QByteArray path(const QByteArray& relative = {}) const {
        return QFile::encodeName(dir.path()) + (relative.isEmpty() ? "" : "/" + relative);
    }
};

// A small tree with the awkward kinds of items: a name that is not UTF-8, a name with a line
// feed, an empty file, a read-only file, a relative link, a dangling link and a FIFO (which a
// copy that opened it would wait on forever).
void makeAwkwardTree(const QByteArray& root) {
    ASSERT_EQ(::mkdir(root.constData(), 0755), 0);
    ASSERT_EQ(::chmod(root.constData(), 0751), 0);
    ASSERT_EQ(::mkdir((root + "/sub").constData(), 0750), 0);
    writeNativeFile(root + "/sub/\xff\xfe name.txt", "not text");
    writeNativeFile(root + "/line\nfeed", "two\nlines");
    writeNativeFile(root + "/empty", "");
    writeNativeFile(root + "/readonly", "keep");
    ASSERT_EQ(::chmod((root + "/readonly").constData(), 0444), 0);
    ASSERT_EQ(::symlink("sub", (root + "/to-sub").constData()), 0);
    ASSERT_EQ(::symlink("/nowhere/at/all", (root + "/dangling").constData()), 0);
    ASSERT_EQ(::mkfifo((root + "/pipe").constData(), 0600), 0);
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/sub").constData(), times, 0), 0);
}

void expectAwkwardTree(const QByteArray& root) {
    EXPECT_EQ(readNativeFile(root + "/sub/\xff\xfe name.txt"), "not text");
    EXPECT_EQ(readNativeFile(root + "/line\nfeed"), "two\nlines");
    EXPECT_EQ(readNativeFile(root + "/empty"), "");
    EXPECT_EQ(linkTarget(root + "/to-sub"), "sub") << "links are copied as links";
    EXPECT_EQ(linkTarget(root + "/dangling"), "/nowhere/at/all");
    EXPECT_EQ(kind(root + "/pipe"), mode_t(S_IFIFO));
    struct stat facts {};
    ASSERT_EQ(::lstat((root + "/readonly").constData(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, mode_t(0444));
    ASSERT_EQ(::lstat(root.constData(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, mode_t(0751)) << "the copied item itself gets its permissions as it takes its name";
    ASSERT_EQ(::lstat((root + "/sub").constData(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, mode_t(0750));
    EXPECT_EQ(facts.st_mtim.tv_sec, 1200000000) << "a folder keeps its date after its contents were copied in";
}

// A second file system, for moves that cannot be a rename.
QByteArray otherVolume() {
    struct stat shm {}, tmp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(QDir::tempPath()).constData(), &tmp) != 0) return {};
    return shm.st_dev == tmp.st_dev ? QByteArray() : QByteArray("/dev/shm");
}

struct FileOperations : ::testing::Test {
    Scratch scratch;
    void TearDown() override { clearInjectedWriteFailure(); }
};

TEST_F(FileOperations, CopyKeepsEveryKindOfItemAndNeverOpensAFifo) {
    makeAwkwardTree(scratch.path("tree"));
    CopyProgress progress;
    ASSERT_FALSE(copyWithoutReplacing(scratch.path("tree"), scratch.path("copy"), &progress));
    expectAwkwardTree(scratch.path("copy"));
    expectAwkwardTree(scratch.path("tree"));
    // The bytes of the three files with contents, one for the empty file, and one for each
    // folder, link and FIFO.
    EXPECT_EQ(progress.done.load(), 8 + 9 + 1 + 4 + 2 + 2 + 1);

    ASSERT_FALSE(copyWithoutReplacing(scratch.path("tree/readonly"), scratch.path("readonly copy")));
    struct stat facts {};
    ASSERT_EQ(::lstat(scratch.path("readonly copy").constData(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, mode_t(0444));
}

// Also where renames cannot refuse to replace (a file system that answers EINVAL to
// RENAME_NOREPLACE): a plain rename would put a file over a file and a folder over an empty one.
TEST_F(FileOperations, NothingIsEverReplaced) {
    writeNativeFile(scratch.path("source"), "new");
    ASSERT_EQ(::mkdir(scratch.path("source folder").constData(), 0755), 0);
    writeNativeFile(scratch.path("taken"), "old");
    ASSERT_EQ(::mkdir(scratch.path("folder").constData(), 0755), 0);
    // A dangling link is a taken name: writing at it would create its target elsewhere.
    ASSERT_EQ(::symlink(scratch.path("outside").constData(), scratch.path("link").constData()), 0);

    for (const bool refused : {false, true}) {
        injectNoReplaceRefused(refused);
        for (const QByteArray& source : {QByteArray("source"), QByteArray("source folder")}) {
            for (const QByteArray& target : {QByteArray("taken"), QByteArray("folder"), QByteArray("link")}) {
                const QByteArray to = scratch.path(target), what = source + " onto " + target + (refused ? ", no RENAME_NOREPLACE" : "");
                const FileResult copied = copyWithoutReplacing(scratch.path(source), to);
                ASSERT_TRUE(copied) << what.constData();
                EXPECT_EQ(copied->code, EEXIST) << what.constData();
                const FileResult renamed = renameWithoutReplacing(scratch.path(source), to);
                ASSERT_TRUE(renamed) << what.constData();
                EXPECT_EQ(renamed->code, EEXIST) << what.constData();
                EXPECT_TRUE(moveWithoutReplacing(scratch.path(source), to)) << what.constData();
                EXPECT_TRUE(createFileExclusively(to, "x")) << what.constData();
            }
        }
    }
    injectNoReplaceRefused(false);
    EXPECT_EQ(readNativeFile(scratch.path("taken")), "old");
    EXPECT_EQ(readNativeFile(scratch.path("source")), "new");
    EXPECT_EQ(kind(scratch.path("source folder")), mode_t(S_IFDIR));
    EXPECT_EQ(kind(scratch.path("outside")), mode_t(0)) << "nothing was written through the link";
    EXPECT_EQ(kind(scratch.path("folder")), mode_t(S_IFDIR));
    EXPECT_TRUE(itemExists(scratch.path("link")));
    EXPECT_TRUE(createFolderExclusively(scratch.path("taken")));
    EXPECT_EQ(QDir(scratch.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size(), 5)
        << "no work folder or placeholder left behind";
}

// A new file is made in the folder its path leads to, under a name nothing holds there; anything
// else is refused before a byte is written, and never opened (a FIFO would hold the call).
TEST_F(FileOperations, ANewFileTakesOnlyAFreeNameOfItsFolder) {
    writeNativeFile(scratch.path("taken"), "old");
    ASSERT_EQ(::mkfifo(scratch.path("pipe").constData(), 0600), 0);
    ASSERT_EQ(::mkdir(scratch.path("sub").constData(), 0755), 0);
    struct Case {
        QByteArray path;  // in the scratch folder, unless absolute
        int error;        // 0: made
    };
    const Case cases[] = {
        {"caf\xc3\xa9 \xff.txt", 0}, {"sub/new.txt", 0},  {"taken", EEXIST}, {"pipe", EEXIST}, {"sub", EEXIST},
        {"sub/..", EEXIST},          {"new/", EISDIR}, {"missing/x", ENOENT}, {"/", EEXIST},
    };
    for (const Case& c : cases) {
        const QByteArray path = c.path.startsWith('/') ? c.path : scratch.path(c.path);
        const FileResult made = createFileExclusively(path, "contents");
        EXPECT_EQ(made ? made->code : 0, c.error) << c.path.constData();
        if (!c.error) EXPECT_EQ(readNativeFile(path), "contents") << c.path.constData();
    }
    EXPECT_EQ(readNativeFile(scratch.path("taken")), "old");
    EXPECT_FALSE(itemExists(scratch.path("new")));
}

TEST_F(FileOperations, ASecondHardLinkIsNotAFreeName) {
    writeNativeFile(scratch.path("a"), "one file");
    ASSERT_EQ(::link(scratch.path("a").constData(), scratch.path("b").constData()), 0);
    const FileResult renamed = renameWithoutReplacing(scratch.path("a"), scratch.path("b"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->code, EEXIST);
    EXPECT_EQ(readNativeFile(scratch.path("a")), "one file");
    EXPECT_EQ(readNativeFile(scratch.path("b")), "one file");
    EXPECT_EQ(QDir(scratch.dir.path()).entryList(QDir::Files).size(), 2) << "no temporary name left behind";
}

// A made item is placed under the next free name when another program takes the one chosen; but
// a program that takes every name just as it is chosen does not hold the placing forever: after
// as many names as a copy tries, it fails as taken, and the item stays where it was made.
TEST_F(FileOperations, PlacingAMadeItemGivesUpWhenEveryNameIsTakenAsItIsChosen) {
    ASSERT_EQ(::mkdir(scratch.path("work").constData(), 0700), 0);
    ASSERT_EQ(::mkdir(scratch.path("folder").constData(), 0755), 0);
    writeNativeFile(scratch.path("work/made"), "made");
    const int work = ::open(scratch.path("work").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int folder = ::open(scratch.path("folder").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(work, 0);
    ASSERT_GE(folder, 0);
    int chosen = 0;
    // The first free name, taken by another program the moment it is chosen (for three hundred names).
    const FreeName takenAsChosen = [&](const std::function<bool(const QByteArray&)>& taken) {
        QByteArray name;
        for (int number = 1; taken(name = "name " + QByteArray::number(number)); ++number) {}
        if (++chosen <= 300) writeNativeFile(scratch.path("folder/" + name), "another's");
        return name;
    };
    QByteArray placed;
    EXPECT_EQ(placeMadeItemUnderFreeName(work, "made", folder, takenAsChosen, placed), EEXIST);
    EXPECT_LE(chosen, 100);
    EXPECT_TRUE(placed.isEmpty());
    EXPECT_EQ(readNativeFile(scratch.path("work/made")), "made") << "the item stays where it was made";
    ::close(work);
    ::close(folder);
}

// The error names the item inside the folder at which the copy failed.
TEST_F(FileOperations, AFailedWriteRemovesThePartialCopyAndKeepsTheSource) {
    makeAwkwardTree(scratch.path("tree"));
    ASSERT_EQ(::mkdir(scratch.path("tree/deep").constData(), 0755), 0);
    writeNativeFile(scratch.path("tree/deep/big"), QByteArray(3 << 20, 'x'));
    injectWriteFailure(ENOSPC, 1 << 20);
    const FileResult copied = copyWithoutReplacing(scratch.path("tree"), scratch.path("copy"));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->code, ENOSPC);
    EXPECT_EQ(copied->message,
              "\u201Ctree/deep/big\u201D couldn\u2019t be copied: " + QString::fromLocal8Bit(strerror(ENOSPC)) + ".");
    EXPECT_EQ(QDir(scratch.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"tree"}) << "no copy, and no work item either";
    expectAwkwardTree(scratch.path("tree"));
    EXPECT_EQ(readNativeFile(scratch.path("tree/deep/big")).size(), 3 << 20);

    // A single file that fails is named by the line of its own.
    injectWriteFailure(ENOSPC, 1 << 20);
    const FileResult single = copyWithoutReplacing(scratch.path("tree/deep/big"), scratch.path("copy"));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->message, QString::fromLocal8Bit(strerror(ENOSPC)));
}

TEST_F(FileOperations, AMoveToAnotherVolumeCopiesChecksThenRemoves) {
    const QByteArray volume = otherVolume();
    if (volume.isEmpty()) GTEST_SKIP() << "no second file system";
    Scratch there{QTemporaryDir(QFile::decodeName(volume) + "/tarnwell-move-XXXXXX")};
    const QByteArray target = there.path("moved");

    makeAwkwardTree(scratch.path("tree"));
    writeNativeFile(scratch.path("tree/big"), QByteArray(2 << 20, 'y'));
    injectWriteFailure(ENOSPC, 1 << 20);
    ASSERT_TRUE(moveWithoutReplacing(scratch.path("tree"), target));
    EXPECT_FALSE(itemExists(target)) << "the partial copy is gone";
    expectAwkwardTree(scratch.path("tree"));
    clearInjectedWriteFailure();

    ASSERT_FALSE(moveWithoutReplacing(scratch.path("tree"), target));
    EXPECT_FALSE(itemExists(scratch.path("tree")));
    expectAwkwardTree(target);
    EXPECT_EQ(readNativeFile(target + "/big").size(), 2 << 20);
}

// What reaches a moved folder's source between its copy and its removal (a file saved into it, a
// file written again) is no part of the copy: it stays in the source, with the folders that hold
// it, and the move says so; what was copied goes.
QByteArray changedSource;
bool addsAFile = false;
int flushesSeen = 0;
void changeTheSourceAtTheSecondFlush() {
    if (++flushesSeen != 2) return;
    if (addsAFile) writeNativeFile(changedSource + "/sub/late.txt", "late");
    else writeNativeFile(changedSource + "/empty", "written since");
}

TEST_F(FileOperations, AMoveRemovesFromItsSourceOnlyWhatItCopied) {
    const QByteArray volume = otherVolume();
    if (volume.isEmpty()) GTEST_SKIP() << "no second file system";
    struct Case {
        const char* name;
        bool addsAFile;
        const char* left;  // what stays in the source, below it
        const char* message;
    };
    const Case cases[] = {
        {"a file saved into it", true, "sub/late.txt", "\u201Ctree/sub/late.txt\u201D was left in place because it was not copied."},
        {"a file written again", false, "empty", "\u201Ctree/empty\u201D was left in place because it changed after it was copied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch there{QTemporaryDir(QFile::decodeName(volume) + "/tarnwell-move-XXXXXX")};
        const QByteArray base = scratch.path(c.addsAFile ? "added" : "written"), source = base + "/tree";
        ASSERT_EQ(::mkdir(base.constData(), 0755), 0);
        makeAwkwardTree(source);
        changedSource = source;
        addsAFile = c.addsAFile;
        flushesSeen = 0;
        injectBeforeFlush(changeTheSourceAtTheSecondFlush);
        const FileResult moved = moveWithoutReplacing(source, there.path("tree"));
        injectBeforeFlush(nullptr);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->message.toStdString(),
                  ("The item was copied to its new place, but the original could not be removed: " + QString(c.message)).toStdString());
        expectAwkwardTree(there.path("tree"));
        EXPECT_TRUE(itemExists(source + '/' + c.left));
        EXPECT_FALSE(itemExists(source + "/line\nfeed")) << "what was copied goes";
        EXPECT_FALSE(itemExists(source + "/to-sub"));
    }
}

TEST_F(FileOperations, RemovalTakesLinksNotWhatTheyPointAt) {
    ASSERT_EQ(::mkdir(scratch.path("keep").constData(), 0755), 0);
    writeNativeFile(scratch.path("keep/precious"), "mine");
    makeAwkwardTree(scratch.path("tree"));
    ASSERT_EQ(::symlink(scratch.path("keep").constData(), scratch.path("tree/sub/to-keep").constData()), 0);
    ASSERT_FALSE(removePrivateItem(scratch.path("tree")));
    EXPECT_FALSE(itemExists(scratch.path("tree")));
    EXPECT_EQ(readNativeFile(scratch.path("keep/precious")), "mine");
}

TEST_F(FileOperations, TheRootHomeAndMountPointsAreRefused) {
    const QByteArray home = qgetenv("HOME");
    QList<QByteArray> refused = {"/", home, home + "/", home + "/../" + home.mid(home.lastIndexOf('/') + 1), "/proc"};
    if (!otherVolume().isEmpty()) refused.append(otherVolume());
    for (const QByteArray& path : refused) {
        const FileResult error = protectedLocationError(path);
        ASSERT_TRUE(error) << path.constData();
        EXPECT_EQ(error->code, EPERM);
        EXPECT_TRUE(removePrivateItem(path)) << path.constData();
        EXPECT_TRUE(moveWithoutReplacing(path, scratch.path("moved"))) << path.constData();
        const std::optional<ItemIdentity> chosen = identityOf(path);
        ASSERT_TRUE(chosen) << path.constData();
        const FileResult deleted = removeChosenItem(path, *chosen);
        ASSERT_TRUE(deleted) << path.constData();
        EXPECT_EQ(deleted->code, EPERM) << path.constData();
    }
    EXPECT_TRUE(itemExists(home));
    // A link to the home folder is an item of its own and may go.
    ASSERT_EQ(::symlink(home.constData(), scratch.path("home-link").constData()), 0);
    EXPECT_FALSE(protectedLocationError(scratch.path("home-link")));
    EXPECT_FALSE(removePrivateItem(scratch.path("home-link")));
    EXPECT_TRUE(itemExists(home));
}

// A command's items are looked for in the folder that held the first of them: renamed away
// meanwhile, and another folder put at its path with an item of the same name, it still gives up
// the items chosen, and the other item stays.
TEST_F(FileOperations, ARemoverKeepsToTheFolderItsItemsWereIn) {
    const QByteArray shown = scratch.path("shown");
    ASSERT_EQ(::mkdir(shown.constData(), 0755), 0);
    writeNativeFile(shown + "/a", "chosen");
    writeNativeFile(shown + "/b", "chosen");
    const std::optional<ItemIdentity> a = identityOf(shown + "/a"), b = identityOf(shown + "/b");
    ASSERT_TRUE(a && b);
    Remover remover;
    ASSERT_FALSE(remover.removeChosenItem(shown + "/a", *a));
    ASSERT_EQ(::rename(shown.constData(), scratch.path("renamed").constData()), 0);
    ASSERT_EQ(::mkdir(shown.constData(), 0755), 0);
    writeNativeFile(shown + "/b", "another");
    const FileResult failed = remover.removeChosenItem(shown + "/b", *b);
    EXPECT_FALSE(failed) << failed->message.toStdString();
    EXPECT_FALSE(itemExists(scratch.path("renamed/b")));
    EXPECT_EQ(readNativeFile(shown + "/b"), "another");
}

// A bind mount of the same file system inside a folder (a chroot's home, or a single file such as
// its resolv.conf) keeps the device number, so only the mount itself tells. Deleting the folder,
// or sweeping it as an unfinished copy, leaves the mounted folder or file alone and says so, and
// removes everything else; the source of the mount keeps every file. Removing the mounted file
// itself leaves it the same way. The mounts exist only in a child process's private mount
// namespace.
TEST_F(FileOperations, RemovalNeverEntersABindMount) {
    struct Remover {
        const char* name;
        FileResult (*remove)(const QByteArray&);
    };
    const Remover removers[] = {{"delete", [](const QByteArray& path) {
                                    const std::optional<ItemIdentity> item = identityOf(path);
                                    return item ? removeChosenItem(path, *item) : systemError(ENOENT);
                                }},
                                {"sweep", [](const QByteArray& path) {
                                    const std::optional<ItemIdentity> item = identityOf(path);
                                    return item ? removeProvenWorkItem(path, *item) : systemError(ENOENT);
                                }}};
    struct Case {
        const char* name;
        const char* mountedAt;  // in the folder "jail"
        const char* source;     // in the folder "home"
        const char* removed;    // what is removed, from the scratch folder of the case
        const char* shown;      // the item the message names
    };
    const Case cases[] = {
        {"a mounted folder", "home", "", "jail", "jail/home"},
        {"a mounted file", "resolv.conf", "/top.txt", "jail", "jail/resolv.conf"},
        {"the mounted file itself", "resolv.conf", "/top.txt", "jail/resolv.conf", "resolv.conf"},
    };
    for (const Remover& r : removers) {
        for (const Case& c : cases) {
            const QByteArray what = QByteArray(r.name) + ", " + c.name;
            const QByteArray base = scratch.path(QByteArray(r.name) + '-' + c.mountedAt + '-' + lastComponent(c.removed));
            ASSERT_EQ(::mkdir(base.constData(), 0755), 0);
            const QByteArray source = base + "/home", tree = base + "/jail", mountedAt = tree + '/' + c.mountedAt;
            ASSERT_EQ(::mkdir(source.constData(), 0755), 0);
            ASSERT_EQ(::mkdir((source + "/user").constData(), 0755), 0);
            writeNativeFile(source + "/user/notes.txt", "keep");
            writeNativeFile(source + "/top.txt", "keep too");
            ASSERT_EQ(::mkdir(tree.constData(), 0755), 0);
            if (*c.source) writeNativeFile(mountedAt, "under the mount");
            else ASSERT_EQ(::mkdir(mountedAt.constData(), 0755), 0);
            writeNativeFile(tree + "/other.txt", "may go");
            ASSERT_EQ(::mkdir((tree + "/sub").constData(), 0755), 0);
            writeNativeFile(tree + "/sub/inner.txt", "may go too");

            const std::optional<QByteArray> text = inPrivateMounts([&]() -> std::optional<QByteArray> {
                if (::mount((source + c.source).constData(), mountedAt.constData(), nullptr, MS_BIND, nullptr) != 0)
                    return std::nullopt;
                const FileResult result = r.remove(base + '/' + c.removed);
                return result ? result->message.toUtf8() : QByteArray("removed");
            });
            if (!text) GTEST_SKIP() << "a private mount needs the right to mount";
            EXPECT_EQ(text->toStdString(),
                      QStringLiteral("\u201C%1\u201D was left in place because something is mounted on it.").arg(c.shown).toStdString())
                << what.constData();
            EXPECT_EQ(readNativeFile(source + "/user/notes.txt"), "keep") << what.constData();
            EXPECT_EQ(readNativeFile(source + "/top.txt"), "keep too") << what.constData();
            EXPECT_TRUE(itemExists(mountedAt)) << what.constData();
            if (QByteArray(c.removed) == "jail") {
                EXPECT_FALSE(itemExists(tree + "/other.txt")) << what.constData() << ": the rest of the folder goes";
                EXPECT_FALSE(itemExists(tree + "/sub")) << what.constData() << ": the rest of the folder goes";
            }
        }
    }
}

// The victim's process asks the other member's to act, through these pipes, and waits until he has.
int memberAsked = -1, memberDone = -1;
void askTheMemberToAct() {
    (void)!::write(memberAsked, "1", 1);
    char byte = 0;
    (void)!::read(memberDone, &byte, 1);
}

QList<QByteArray> entriesIn(const QByteArray& folder) {
    QList<QByteArray> names;
    for (const QString& name : QDir(QFile::decodeName(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        names.append(QFile::encodeName(name));
    return names;
}

// A new document whose close fails (a network volume that refused the data at close) is taken back
// only while its name holds the file made. In the group's folder, where another member may rename
// anything, he renames the new file away at that moment, or that too and the victim's thesis to
// its name: the thesis stays whole under the name he gave it, the file made stays wherever he put
// it, and the victim is told. Without him, nothing made is left, in the group's folder (no work
// folder either) as in one only the victim can write to.
TEST(NewFileTakenBack, OnlyWhileItsNameHoldsTheFileMade) {
    using GroupMembers::victim, GroupMembers::member;
    enum class Member { idle, renamesItAway, putsTheThesisInItsPlace };
    struct Case {
        const char* name;
        bool shared;
        Member member;
        QByteArray said;  // after the system's sentence for EIO
        QList<QByteArray> left;
    };
    const Case cases[] = {
        {"a folder only the victim can write to", false, Member::idle, "", {"thesis.txt"}},
        {"the group's folder", true, Member::idle, "", {"thesis.txt"}},
        {"the group's folder, the new file renamed away", true, Member::renamesItAway,
         ". \u201CNew document.txt\u201D no longer names the file made, which was left wherever it is now.",
         {"moved away.txt", "thesis.txt"}},
        {"the group's folder, the thesis put in its place", true, Member::putsTheThesisInItsPlace,
         ". \u201CNew document.txt\u201D now names another item than the one made, so it was left as it is.",
         {"New document.txt", "moved away.txt"}},
    };
    QTemporaryDir base(QDir::tempPath() + "/members-XXXXXX");
    const QByteArray root = QFile::encodeName(base.path()), home = root + "/home";
    ASSERT_EQ(::chmod(root.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    ASSERT_EQ(::chown(home.constData(), victim, GroupMembers::group), 0);
    const auto asVictim = [&](const std::function<int()>& work) {
        return GroupMembers::start(victim, [&] {
            qputenv("HOME", home);
            qputenv("XDG_STATE_HOME", home + "/.local/state");
            qputenv("XDG_DATA_HOME", home + "/.local/share");
            return work();
        });
    };
    if (GroupMembers::as(member, [&] { return ::access(root.constData(), X_OK); }) != 0)
        GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";

    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray folder = root + "/folder" + QByteArray::number(++round), made = folder + "/New document.txt";
        ASSERT_EQ(::mkdir(folder.constData(), 0), 0);
        ASSERT_EQ(c.shared ? ::chown(folder.constData(), 0, GroupMembers::group) : ::chown(folder.constData(), victim, GroupMembers::group), 0);
        ASSERT_EQ(::chmod(folder.constData(), c.shared ? 02770 : 0755), 0);
        ASSERT_EQ(GroupMembers::waitFor(asVictim([&] {
            writeNativeFile(folder + "/thesis.txt", "my thesis");
            return 0;
        })), 0);
        struct stat thesis {};
        ASSERT_EQ(::stat((folder + "/thesis.txt").constData(), &thesis), 0);

        int asked[2], done[2];
        ASSERT_EQ(::pipe(asked), 0);
        ASSERT_EQ(::pipe(done), 0);
        const pid_t other = GroupMembers::start(member, [&] {
            ::close(asked[1]);
            char byte = 0;
            if (::read(asked[0], &byte, 1) != 1) return 0;  // never asked
            const bool moved = ::rename(made.constData(), (folder + "/moved away.txt").constData()) == 0 &&
                               (c.member != Member::putsTheThesisInItsPlace ||
                                ::rename((folder + "/thesis.txt").constData(), made.constData()) == 0);
            (void)!::write(done[1], "1", 1);
            return moved ? 0 : 1;
        });
        const int victimSaw = GroupMembers::waitFor(asVictim([&] {
            memberAsked = asked[1];
            memberDone = done[0];
            injectCloseFailure(EIO, c.member == Member::idle ? nullptr : askTheMemberToAct);
            const FileResult failed = createFileExclusively(made);
            const QByteArray expected = QString::fromLocal8Bit(strerror(EIO)).toUtf8() + c.said;
            if (failed && failed->code == EIO && failed->message.toUtf8() == expected) return 0;
            std::fprintf(stderr, "said: %s\n", failed ? qPrintable(failed->message) : "nothing");
            return 1;
        }));
        for (const int end : {asked[0], asked[1], done[0], done[1]}) ::close(end);
        EXPECT_EQ(GroupMembers::waitFor(other), 0) << "the member could not rename";
        EXPECT_EQ(victimSaw, 0) << "the victim was not told what was left";
        EXPECT_EQ(entriesIn(folder), c.left) << "a work folder, the file made or the thesis where it should not be";
        const QByteArray thesisNow = c.member == Member::putsTheThesisInItsPlace ? made : folder + "/thesis.txt";
        struct stat now {};
        EXPECT_TRUE(::stat(thesisNow.constData(), &now) == 0 && now.st_ino == thesis.st_ino) << "the thesis went";
        EXPECT_EQ(readNativeFile(thesisNow), "my thesis");
    }
}

TEST(NativePaths, StandardizedAndSplit) {
    struct Case {
        QByteArray path, standardized, parent, last;
    };
    const Case cases[] = {
        {"/", "/", "/", ""},
        {"/a/./b//c/", "/a/b/c", "/a/./b", "c"},
        {"/a/b/../c", "/a/c", "/a/b/..", "c"},
        {"/../x", "/x", "/..", "x"},
        {"/t/\xff/", "/t/\xff", "/t", "\xff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standardizedNativePath(c.path), c.standardized) << c.path.constData();
        EXPECT_EQ(parentPath(c.path), c.parent) << c.path.constData();
        EXPECT_EQ(lastComponent(c.path), c.last) << c.path.constData();
    }
}

}  // namespace
