#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "common/GroupMembers.h"
#include "common/NativeFiles.h"
#include "explorer/Entry.h"
#include "fileops/ChosenItem.h"
#include "platform/CopyBatch.h"
#include "platform/FileOperations.h"
#include "platform/ItemIdentity.h"
#include "platform/NativePath.h"
#include "platform/Removal.h"
#include "platform/Trash.h"

namespace {

ItemIdentity identity(quint32 owner, quint32 type, std::optional<std::pair<qint64, qint64>> birth) {
    ItemIdentity made;
    made.device = 2049;
    made.inode = 47;
    made.owner = owner;
    made.type = type;
    if (birth) {
        made.born = true;
        made.bornSeconds = birth->first;
        made.bornNanoseconds = birth->second;
    }
    return made;
}

// Which item an identity is: the number alone never tells, as the file system hands a freed one
// to the next item made. The owner and the type always count, the birth where both sides know it.
TEST(ItemIdentity, TheSameNumberIsTheSameItemOnlyWithItsOwnerTypeAndBirth) {
    const ItemIdentity chosen = identity(61001, S_IFREG, std::pair{1700000000, 123});
    struct Case {
        const char* name;
        ItemIdentity found;
        bool same;
    };
    ItemIdentity elsewhere = chosen;
    elsewhere.inode = 48;
    const Case cases[] = {
        {"the same item", chosen, true},
        {"another inode", elsewhere, false},
        {"the same inode, another user's", identity(61002, S_IFREG, std::pair{1700000000, 123}), false},
        {"the same inode, a link now", identity(61001, S_IFLNK, std::pair{1700000000, 123}), false},
        {"the same inode, born later", identity(61001, S_IFREG, std::pair{1700000005, 123}), false},
        {"the same inode, born a nanosecond later", identity(61001, S_IFREG, std::pair{1700000000, 124}), false},
        {"no birth known of it (a plain stat)", identity(61001, S_IFREG, std::nullopt), true},
        {"no birth known, another user's", identity(61002, S_IFREG, std::nullopt), false},
        {"no birth known, a link now", identity(61001, S_IFLNK, std::nullopt), false},
        {"the numbers alone (a record written before)", identity(ItemIdentity::unknownOwner, 0, std::nullopt), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.found == chosen, c.same) << c.name;
        EXPECT_EQ(chosen == c.found, c.same) << c.name << " (the other way round)";
        std::vector<ItemIdentity> sorted{elsewhere, c.found};
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(holdsIdentity(sorted, chosen), c.same) << c.name << " (in a sorted list)";
    }
}

// Taken from the disk, an identity knows its owner and type, and its birth where the file system
// keeps one; a plain stat of the same item is the same item.
TEST(ItemIdentity, TakenFromTheItem) {
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.path()) + "/a.txt", link = QFile::encodeName(dir.path()) + "/link";
    writeNativeFile(file, "a");
    ASSERT_EQ(::symlink("a.txt", link.constData()), 0);
    const std::optional<ItemIdentity> taken = identityOf(file), linked = identityOf(link);
    ASSERT_TRUE(taken && linked);
    EXPECT_EQ(taken->owner, ::geteuid());
    EXPECT_EQ(taken->type, quint32(S_IFREG));
    EXPECT_EQ(linked->type, quint32(S_IFLNK)) << "a final link is not followed";
    struct stat plain {};
    ASSERT_EQ(::lstat(file.constData(), &plain), 0);
    EXPECT_TRUE(identityOf(plain) == *taken);
    const std::optional<ItemIdentity> row = rowIdentity(Entry(urlFromNativePath(link)));
    EXPECT_TRUE(row && *row == *linked && row->type == quint32(S_IFLNK)) << "a link's row stands for the link";
}

// In a folder the group shares (mode 2770), another member removes the victim's item and puts
// his own under its name at once: a symbolic link in place of a file, or a folder of his in
// place of the victim's emptied one. ext4 gives the freed inode to the item he makes, so the
// number noted for the item the victim chose or made now names his. Whatever the victim does
// next with that item leaves the member's alone, and says so: the move into a private folder
// (which would carry his link home), the Undo of a move into the shared folder, Permanently
// Delete, Move to Trash, and putting an item back into the folder it left. A round in which the
// file system gave the item another number shows nothing and does not count.
TEST(ReusedInode, NeverPassesForTheItemChosenOrMade) {
    using GroupMembers::victim, GroupMembers::member;
    QTemporaryDir base(QDir::tempPath() + "/reused-XXXXXX");
    const QByteArray root = QFile::encodeName(base.path());
    ASSERT_EQ(::chmod(root.constData(), 0755), 0);
    if (GroupMembers::as(member, [&] { return ::access(root.constData(), X_OK); }) != 0)
        GTEST_SKIP() << "no other users to act as here (it needs root or CAP_SETUID)";

    // Each round's folders: the shared one and the victim's home.
    struct Round {
        QByteArray shared, home;
    };
    struct Case {
        const char* name;
        // As the victim: makes the item and notes it as chosen or made; the path the member
        // replaces.
        std::function<QByteArray(const Round&)> replaced;
        std::function<bool(const Round&)> prepare;
        bool folder;  // the member replaces a folder (else a file, by his link)
        // As the victim: the command; true when it refused.
        std::function<bool(const Round&)> act;
        // What is on the disk afterwards; empty when all is as it should be.
        std::function<QByteArray(const Round&)> left;
    };
    // The victim's state between the steps of a round, in the victim's own process.
    std::optional<ItemIdentity> chosen;
    std::optional<CopyBatch::Outcome> moved;
    std::optional<Trash::Trashed> trashed;
    const auto draft = [](const Round& r) { return r.shared + "/Draft.txt"; };
    const auto isMembersLink = [](const QByteArray& path) -> QByteArray {
        struct stat facts {};
        if (::lstat(path.constData(), &facts) != 0) return "nothing at " + path + '\n';
        return S_ISLNK(facts.st_mode) && facts.st_uid == member ? QByteArray() : path + " is not the member's link\n";
    };
    const auto absent = [](const QByteArray& path) -> QByteArray {
        struct stat facts {};
        return ::lstat(path.constData(), &facts) == 0 ? path + " is there\n" : QByteArray();
    };
    const auto chooseDraft = [&](const Round& r) {
        writeNativeFile(draft(r), "the victim's draft");
        chosen = rowIdentity(Entry(urlFromNativePath(draft(r))));
        return chosen.has_value();
    };
    const Case cases[] = {
        {"the move into a private folder", draft,
         [&](const Round& r) { return chooseDraft(r) && ::mkdir((r.home + "/private").constData(), 0700) == 0; }, false,
         [&](const Round& r) { return bool(moveWithoutReplacing(draft(r), r.home + "/private/Draft.txt", nullptr, chosen)); },
         [&](const Round& r) { return isMembersLink(draft(r)) + absent(r.home + "/private/Draft.txt"); }},
        {"the Undo of a move into the shared folder", draft,
         [&](const Round& r) {
             writeNativeFile(r.home + "/Draft.txt", "the victim's draft");
             CopyBatch batch;
             batch.add(r.home + "/Draft.txt", draft(r), true);
             moved = batch.end().constFirst();
             return !moved->result && moved->made && moved->left;
         },
         false,
         [&](const Round& r) {
             return bool(moveBackIntoFolderItLeft(draft(r), moved->made->identity, *moved->left, "Draft.txt"));
         },
         [&](const Round& r) { return isMembersLink(draft(r)) + absent(r.home + "/Draft.txt"); }},
        {"Permanently Delete", draft, chooseDraft, false,
         [&](const Round& r) { return bool(removeChosenItem(draft(r), *chosen)); },
         [&](const Round& r) { return isMembersLink(draft(r)); }},
        {"Move to Trash", draft, chooseDraft, false,
         [&](const Round& r) { return bool(Trash::moveToTrash(draft(r), chosen).error); },
         [&](const Round& r) {
             return isMembersLink(draft(r)) + absent(r.home + "/.local/share/Trash/files/Draft.txt");
         }},
        {"putting back from the Trash", [](const Round& r) { return r.shared + "/Sub"; },
         [&](const Round& r) {
             if (::mkdir((r.shared + "/Sub").constData(), 0775) != 0) return false;
             writeNativeFile(r.shared + "/Sub/Draft.txt", "the victim's draft");
             trashed = Trash::moveToTrash(r.shared + "/Sub/Draft.txt").trashed;
             return trashed.has_value();
         },
         true, [&](const Round&) { return bool(Trash::putBackIntoFolderLeft(*trashed)); },
         [&](const Round& r) {
             return absent(r.shared + "/Sub/Draft.txt") +
                    (readNativeFile(r.home + "/.local/share/Trash/files/Draft.txt") == "the victim's draft" ? QByteArray()
                                                                                                        : "the draft left the Trash\n");
         }},
    };

    constexpr int rounds = 20, mostTries = 80;
    int made = 0;
    QStringList neverReused;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reused = 0, refused = 0;
        QByteArray firstLeft;
        for (int tries = 0; tries < mostTries && reused < rounds; ++tries) {
            const Round r{root + "/shared" + QByteArray::number(++made), root + "/home" + QByteArray::number(made)};
            ASSERT_EQ(::mkdir(r.shared.constData(), 0), 0);
            ASSERT_EQ(::chown(r.shared.constData(), 0, GroupMembers::group), 0);
            ASSERT_EQ(::chmod(r.shared.constData(), 02770), 0);
            ASSERT_EQ(::mkdir(r.home.constData(), 0700), 0);
            ASSERT_EQ(::chown(r.home.constData(), victim, GroupMembers::group), 0);
            const QByteArray target = c.replaced(r);

            int ready[2], go[2];
            ASSERT_EQ(::pipe(ready), 0);
            ASSERT_EQ(::pipe(go), 0);
            const pid_t victimWork = GroupMembers::start(victim, [&] {
                qputenv("HOME", r.home);
                qputenv("XDG_STATE_HOME", r.home + "/.local/state");
                qputenv("XDG_DATA_HOME", r.home + "/.local/share");
                if (!c.prepare(r)) return 2;
                (void)!::write(ready[1], "r", 1);
                char step = 0;
                if (::read(go[0], &step, 1) != 1 || step != 'g') return 3;
                return c.act(r) ? 0 : 1;
            });
            char step = 0;
            const bool prepared = ::read(ready[0], &step, 1) == 1;
            struct stat before {}, after {};
            const bool seen = prepared && ::lstat(target.constData(), &before) == 0;
            const int swapped = GroupMembers::as(member, [&] {
                if (c.folder)
                    return ::rmdir(target.constData()) == 0 && ::mkdir(target.constData(), 0775) == 0 ? 0 : 1;
                return ::unlink(target.constData()) == 0 && ::symlink("elsewhere", target.constData()) == 0 ? 0 : 1;
            });
            const bool same = seen && swapped == 0 && ::lstat(target.constData(), &after) == 0 && after.st_ino == before.st_ino;
            (void)!::write(go[1], same ? "g" : "s", 1);
            const int status = GroupMembers::waitFor(victimWork);
            for (const int end : {ready[0], ready[1], go[0], go[1]}) ::close(end);
            ASSERT_TRUE(prepared) << "the victim could not make the item: " << status;
            ASSERT_EQ(swapped, 0) << "the member could not replace it";
            if (!same) continue;
            ++reused;
            if (status == 0) ++refused;
            const QByteArray left = c.left(r);
            if (firstLeft.isEmpty()) firstLeft = left;
        }
        if (reused == 0) {
            neverReused.append(QString::fromUtf8(c.name));
            continue;
        }
        EXPECT_EQ(refused, reused) << "the command went ahead on the member's item";
        EXPECT_EQ(firstLeft.toStdString(), "");
    }
    if (!neverReused.isEmpty())
        GTEST_SKIP() << "the file system here gave no freed inode to the next item for: " << neverReused.join(", ").toStdString();
}

}  // namespace
