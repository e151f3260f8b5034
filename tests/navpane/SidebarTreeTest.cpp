/*
 * Builds sidebar snapshots from real temporary folders and checks the flat lists that
 * SidebarTreeBuilder::build returns for given roots, expanded paths and the hidden-items flag.
 * Most tests compare the result as "title@depth" rows, while expectWellFormed checks that places,
 * depths and parents agree with each other. The cases run from bare roots through filtering,
 * ordering and repeated folders to the depth limit and a folder that cannot be read. That last
 * case needs permissions to count, so it runs its check through withoutPrivileges.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "navpane/SidebarTree.h"

namespace {

Place root(const QString& title, const QString& path) { return {title, QUrl::fromLocalFile(path), "folder"}; }

// "title@depth" per row, which shows order and nesting at a glance.
QStringList rows(const SidebarTreeSnapshot& snapshot) {
    QStringList result;
    for (int i = 0; i < snapshot.places.size(); ++i)
        result.append(snapshot.places[i].title + "@" + QString::number(snapshot.depths[i]));
    return result;
}

// Checks what every snapshot promises: parallel lists, parents above their children, depths.
void expectWellFormed(const SidebarTreeSnapshot& snapshot) {
    // A failed ASSERT leaves this helper but not the calling test; here it keeps the loop from
    // indexing lists of unequal length.
    ASSERT_EQ(snapshot.places.size(), snapshot.depths.size());
    ASSERT_EQ(snapshot.places.size(), snapshot.parents.size());
    for (int i = 0; i < snapshot.places.size(); ++i) {
        // A row without a parent is a root and must stand at depth 0. Any other row must be
        // exactly one deeper than its parent.
        if (!snapshot.parents[i]) {
            EXPECT_EQ(snapshot.depths[i], 0) << i;
            continue;
        }
        EXPECT_LT(*snapshot.parents[i], i);
        EXPECT_EQ(snapshot.depths[i], snapshot.depths[*snapshot.parents[i]] + 1) << i;
    }
}

TEST(SidebarTree, WithoutExpandedPathsTheRootsStandAlone) {
    EXPECT_TRUE(SidebarTreeBuilder::build({}, {}, false).places.isEmpty());
    TestDir dir({"a/b/"});
    const QList<Place> roots = {{"Home", QUrl::fromLocalFile(dir.path()), "house"},
                                {"Quick access", QUrl::fromLocalFile(dir.path()), "#section"},
                                root("a", dir.path("a"))};
    const SidebarTreeSnapshot plain = SidebarTreeBuilder::build(roots, {}, false);
    // Home and Quick access share one path, yet both rows come through, in the order given.
    EXPECT_EQ(plain.places, roots);
    EXPECT_EQ(plain.depths, QList<int>({0, 0, 0}));
    EXPECT_EQ(plain.parents, QList<std::optional<int>>(3, std::nullopt));

    // A heading is never expanded, even when its location's path is.
    const SidebarTreeSnapshot expanded = SidebarTreeBuilder::build(roots, {dir.path()}, false);
    // The folder a has two rows: one at depth 1 as a child of Home, and its own as a root at depth
    // 0.
    EXPECT_EQ(rows(expanded), QStringList({"Home@0", "a@1", "Quick access@0", "a@0"}));
}

TEST(SidebarTree, ListsOnlyRealFoldersInNaturalOrder) {
    TestDir dir({"top/item 10/", "top/item 2/", "top/Beta/", "top/alpha/", "top/file.txt", "top/Tool.app/",
                 "top/only files/x.txt", "top/.hidden/", "top/.hidden/inside/"});
    ASSERT_TRUE(QFile::link(dir.path("top/alpha"), dir.path("top/link to alpha")));
    const QList<Place> roots = {root("top", dir.path("top"))};

    const QSet<QString> expanded = {dir.path("top"), dir.path("top/only files")};
    const SidebarTreeSnapshot snapshot = SidebarTreeBuilder::build(roots, expanded, false);
    expectWellFormed(snapshot);
    // Numbers compare by value and letters without regard to case: item 2 comes before item 10,
    // and alpha before Beta, where a plain byte comparison would reverse both pairs.
    EXPECT_EQ(rows(snapshot), QStringList({"top@0", "alpha@1", "Beta@1", "item 2@1", "item 10@1", "only files@1"}))
        << "no files, packages, links or hidden folders; an expanded folder of files adds nothing";
    EXPECT_EQ(snapshot.places[1].url, QUrl::fromLocalFile(dir.path("top/alpha")));
    EXPECT_EQ(snapshot.places[1].symbol, "folder");

    // A hidden folder shows with hidden items shown, or once its own path is expanded.
    EXPECT_TRUE(rows(SidebarTreeBuilder::build(roots, expanded, true)).contains(".hidden@1"));
    const SidebarTreeSnapshot revealed =
        SidebarTreeBuilder::build(roots, {dir.path("top"), dir.path("top/.hidden")}, false);
    EXPECT_TRUE(rows(revealed).contains(".hidden@1"));
    EXPECT_TRUE(rows(revealed).contains("inside@2"));

    for (const char* name : {"Tool.app", "link to alpha", "file.txt"})
        EXPECT_FALSE(SidebarTreeBuilder::isExpandable(QUrl::fromLocalFile(dir.path(QString("top/") + name)))) << name;
    EXPECT_FALSE(SidebarTreeBuilder::isExpandable(QUrl("android://phone/DCIM")));
    // A pinned link stays a root without children.
    const SidebarTreeSnapshot link =
        SidebarTreeBuilder::build({root("link", dir.path("top/link to alpha"))}, {dir.path("top/link to alpha")}, false);
    EXPECT_EQ(rows(link), QStringList({"link@0"}));
}

TEST(SidebarTree, AFolderExpandedByPathShowsUnderEveryRootThatHoldsIt) {
    TestDir dir({"home/Documents/Work/"});
    const QList<Place> roots = {root("Home", dir.path("home")), root("Documents", dir.path("home/Documents"))};
    const SidebarTreeSnapshot snapshot =
        SidebarTreeBuilder::build(roots, {dir.path("home"), dir.path("home/Documents")}, false);
    expectWellFormed(snapshot);
    EXPECT_EQ(rows(snapshot), QStringList({"Home@0", "Documents@1", "Work@2", "Documents@0", "Work@1"}));
    // The two Work rows hang from different Documents rows: row 2 from the nested one at row 1,
    // row 4 from the root at row 3. A parent looked up by path alone could not tell them apart.
    EXPECT_EQ(snapshot.parents[2], 1);
    EXPECT_EQ(snapshot.parents[4], 3);
}

TEST(SidebarTree, TheDepthLimitGivesAPlaceholder) {
    // 49 nested folders d0/d1/.../d48, every one expanded.
    TestDir dir;
    QString path = dir.path("d0");
    QSet<QString> expanded = {path};
    for (int depth = 1; depth <= 48; ++depth) {
        path += "/d" + QString::number(depth);
        expanded.insert(path);
    }
    // d49 really exists below the last expanded folder, so row 49 must be the placeholder in place
    // of a folder that could have been listed.
    ASSERT_TRUE(QDir().mkpath(path + "/d49"));
    const SidebarTreeSnapshot snapshot = SidebarTreeBuilder::build({root("d0", dir.path("d0"))}, expanded, false);
    expectWellFormed(snapshot);
    // d0 to d48 fill rows 0 to 48, and the placeholder makes 50. The lines below index up to row
    // 49, hence the ASSERT.
    ASSERT_EQ(snapshot.places.size(), 50);
    EXPECT_EQ(snapshot.places[48].title, "d48");
    EXPECT_EQ(snapshot.depths[48], 48);
    EXPECT_EQ(snapshot.places[49].title, "Open this folder to browse deeper");
    EXPECT_EQ(snapshot.places[49].symbol, "#section");
    EXPECT_EQ(snapshot.depths[49], 49);
    EXPECT_EQ(snapshot.parents[49], 48);
}

// Runs `check` where folder permissions apply: as this user, or as "nobody" in a child process
// when the tests run as root (root reads every folder). The child answers through its exit code.
bool withoutPrivileges(const std::function<bool()>& check) {
    if (geteuid() != 0) return check();
    const pid_t child = fork();
    if (child == 0) {
        // The group has to change first: once setuid has given up root, the process may no longer
        // change its group.
        const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
        // _exit skips the exit handlers and the stdio buffers inherited from the parent, so the
        // child neither runs the test program's clean-up nor prints its output twice. If dropping
        // root fails, check is not called and the answer is false.
        _exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal, such as a crash inside check, has not exited normally and counts
    // as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SidebarTree, AnUnreadableFolderGetsOnePlaceholder) {
    TestDir dir({"top/locked/secret/", "top/open/"});
    // Reachable by anyone, but the locked folder can be read by nobody but its owner.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    chmod(QFile::encodeName(dir.path("top")).constData(), 0755);
    chmod(QFile::encodeName(dir.path("top/open")).constData(), 0755);
    chmod(QFile::encodeName(dir.path("top/locked")).constData(), 0700);
    // An ordinary user owns the folder and could still read it with mode 0700, so the owner's bits
    // have to go as well.
    if (geteuid() != 0) chmod(QFile::encodeName(dir.path("top/locked")).constData(), 0);
    const QString top = dir.path("top");
    const bool placeholder = withoutPrivileges([&] {
        const SidebarTreeSnapshot snapshot =
            SidebarTreeBuilder::build({root("top", top)}, {top, top + "/locked", top + "/open"}, false);
        // Compared here rather than with EXPECT_EQ, because a failure recorded in the child
        // process would be lost with it. The rows come first, so index 2 is read only when there
        // are four of them.
        return rows(snapshot) == QStringList({"top@0", "locked@1", "Folder access unavailable@2", "open@1"}) &&
               snapshot.parents[2] == 1 && snapshot.places[2].symbol == "#section";
    });
    // Restored before the result is judged: with mode 0 not even the owner could list the folder
    // to delete what is in it.
    chmod(QFile::encodeName(dir.path("top/locked")).constData(), 0700);
    EXPECT_TRUE(placeholder);
}

}  // namespace
