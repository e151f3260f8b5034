/*
 * Drives PinnedStore through its public calls and checks three views of each result: the list in
 * memory, the list written to the settings, and the number of change notifications. The fixture
 * gives each of its tests a private home, freshly reset defaults and real folders on disk, so
 * links, renames and missing paths go through the file system. Expected lists are compared in
 * order, because the order of pins is part of what the store keeps. The last two tests belong
 * together: one launches this program twice to pin concurrently, and the other is the body those
 * launched processes run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <vector>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "navpane/NavigationPlaces.h"
#include "navpane/PinnedStore.h"
#include "platform/Defaults.h"
#include "platform/Notifications.h"

namespace {

// Tests read and write this key directly, so they can prepare a list before a store exists and
// inspect it without asking the store.
const QString key = QString::fromLatin1(PinnedStore::defaultsKey);

QUrl folder(const QString& path) { return QUrl::fromLocalFile(path); }

// Counts the change notifications one store posts.
struct PostCounter {
    // The callback captures this, so the counter has to stay where it was built; its QObject
    // member also rules out copying. Tests declare it after the store, so it is destroyed first,
    // and the preparation of the list is not counted.
    explicit PostCounter(PinnedStore& store) {
        Notifications::center().observeFrom(QString::fromLatin1(PinnedStore::changedNotification), &store, &owner,
                                            [this](const QVariantMap&) { ++count; });
    }
    QObject owner;
    int count = 0;
};

// A fresh home and defaults suite, and a folder tree to pin.
class PinnedStoreTest : public testing::Test {
protected:
    // The home is switched before the defaults are reset, and the suite is opened only when a test
    // first asks for it. The child test at the end keeps the same order.
    PinnedStoreTest() : dir({"A/", "B/", "C/", "A/inner/", "Project/", "Project/sub/", "Project-old/", "file.txt"}) {
        home = usePrivateHome();
        Defaults::resetForTesting();
    }
    Defaults& defaults() { return Defaults::suite("pins.test"); }
    // Reloads first, so that the answer also covers what another store or process wrote. The odd
    // fallback entry keeps "no list at all" apart from an empty list, which several tests expect.
    QStringList stored() {
        defaults().reload();
        return defaults().stringList(key).value_or(QStringList{"<not a list>"});
    }
    // A store over a list written beforehand.
    std::unique_ptr<PinnedStore> storeWith(const QStringList& list) {
        // The list must be written before the store is built, because a store that finds no value
        // seeds the home folders. storeWith({}) therefore gives a store with no pins, not one with
        // six.
        defaults().setStringList(key, list);
        return std::make_unique<PinnedStore>(defaults());
    }
    // Phone folders are shown as whole URLs, since two of them may differ only in their query; for
    // local folders the path is enough.
    QStringList paths(const PinnedStore& store) {
        QStringList result;
        for (const QUrl& url : store.urls()) result.append(url.scheme() == "android" ? url.toString() : url.path());
        return result;
    }

    TestDir dir;
    QString home;
};

TEST_F(PinnedStoreTest, SeedsTheSixHomeFoldersOnceAndAnEmptyListStaysEmpty) {
    PinnedStore first(defaults());
    const QStringList seed = {home + "/Desktop", home + "/Downloads", home + "/Documents",
                              home + "/Pictures", home + "/Videos", home + "/Music"};
    EXPECT_EQ(stored(), seed) << "written as built, though none of them exists";
    EXPECT_EQ(paths(first), seed) << "missing folders stay listed";

    // Emptied one pin at a time, so the key ends up holding an empty list instead of being absent.
    // That difference is what the relaunches below depend on.
    for (const QString& path : seed) EXPECT_TRUE(first.unpin(folder(path)));
    EXPECT_FALSE(first.unpin(folder(seed.first()))) << "unpinning twice";
    for (int relaunch = 0; relaunch < 2; ++relaunch) {
        PinnedStore again(defaults());
        EXPECT_TRUE(again.urls().isEmpty());
        EXPECT_EQ(stored(), QStringList());
    }

    // A value of another type is present too: read as no pins, never re-seeded.
    defaults().setString(key, "garbage");
    PinnedStore odd(defaults());
    EXPECT_TRUE(odd.urls().isEmpty());
    // Building a store over a foreign value must not overwrite it.
    EXPECT_EQ(defaults().stringValue(key), "garbage");
}

// The desktop's own folders, as its user-dirs.dirs places them (Qt's test mode would read the
// English defaults instead, so it is off while the file counts).
TEST_F(PinnedStoreTest, ATranslatedDesktopsFoldersArePinnedAndTitledByTheirRoles) {
    QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // Documents and Music are left out on purpose: they fall back to their English names under the
    // home, as the expected list shows. The file has to be complete before the store is built,
    // since seeding happens then.
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
               "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    dirs.close();
    // A guard object, so that test mode comes back even when a failed ASSERT leaves the test
    // early.
    struct DesktopFolders {
        DesktopFolders() { QStandardPaths::setTestModeEnabled(false); }
        ~DesktopFolders() { QStandardPaths::setTestModeEnabled(true); }
    } desktopFolders;

    PinnedStore store(defaults());
    // No desktop folder: the desktop points it at the home itself, which is no standard folder.
    EXPECT_EQ(paths(store), QStringList({home + "/Téléchargements", home + "/Documents", home + "/Bilder",
                                         home + "/Filme", home + "/Music"}));
    QStringList titles, symbols;
    // The first two places are not pins; mid(2, 5) takes the five seeded ones, at indexes 2 to 6.
    // The folder pinned afterwards is therefore at index 7.
    for (const Place& place : navigationPlaces(folder(home), store.urls(), {}, false).mid(2, 5)) {
        titles.append(place.title);
        symbols.append(place.symbol);
    }
    EXPECT_EQ(titles, QStringList({"Downloads", "Documents", "Pictures", "Videos", "Music"}));
    EXPECT_EQ(symbols, QStringList({"arrow.down.circle", "doc.text", "photo", "film", "music.note"}));
    // The English name of a folder the desktop keeps elsewhere is just a name.
    ASSERT_TRUE(QDir().mkpath(home + "/Pictures"));
    ASSERT_TRUE(store.pin(folder(home + "/Pictures")));
    // The Pictures role belongs to Bilder here, so home/Pictures gets the plain folder symbol
    // although its name matches.
    EXPECT_EQ(navigationPlaces(folder(home), store.urls(), {}, false).value(7).symbol, "folder");
}

TEST_F(PinnedStoreTest, PinAcceptsOnlyNewExistingFolders) {
    ASSERT_TRUE(QFile::link(dir.path("A"), dir.path("linkToA")));
    auto store = storeWith({});
    PostCounter posts(*store);

    struct Case {
        QUrl url;
        bool added;
        const char* what;
    };
    // The rows share one store and their order matters: the fourth pins A, and the rows after it
    // that spell A differently are refused only because of that.
    const Case cases[] = {
        {folder(dir.path("file.txt")), false, "a file"},
        {folder(dir.path("missing")), false, "a folder that does not exist"},
        {QUrl("https://example.com/A"), false, "a web address"},
        {folder(dir.path("A")), true, "an existing folder"},
        {folder(dir.path("A")), false, "the same folder again"},
        {folder(dir.path("linkToA")), false, "a link to a pinned folder"},
        {folder(dir.path("B/../A/.")), false, "an equivalent spelling of a pinned folder"},
        {folder(dir.path("A") + "/"), false, "a trailing slash"},
        {folder(dir.path("linkToA") + "/inner"), true, "a folder reached through a link, kept as its target"},
    };
    // A running total checked after every row, so a notification posted for a refused pin fails at
    // the row that caused it.
    int expectedPosts = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(store->pin(c.url), c.added) << c.what;
        if (c.added) ++expectedPosts;
        EXPECT_EQ(posts.count, expectedPosts) << c.what << ": one notification per pin that was added";
    }
    // The second pin was given as linkToA/inner but is written with the link resolved, so later
    // comparisons need not know about the link.
    EXPECT_EQ(stored(), QStringList({dir.path("A"), dir.path("A/inner")}));
    EXPECT_TRUE(store->contains(folder(dir.path("linkToA"))));
}

TEST_F(PinnedStoreTest, ReadingDropsRepeatsAndStraysButKeepsMissingFolders) {
    ASSERT_TRUE(QFile::link(dir.path("B"), dir.path("linkToB")));
    // Of these thirteen entries seven survive the first read: A/ folds into A and the repeated
    // location=x into one, while the relative path, the empty string, the malformed URL and the
    // path with a null character are dropped. The very long path stays, losing just its trailing
    // slash.
    auto store = storeWith({dir.path("A"), dir.path("A/"), dir.path("linkToB"), dir.path("B"), "relative/path",
                            "android://phone/DCIM?location=x", "android://phone/DCIM?location=x",
                            "android://phone/DCIM?location=y", dir.path("gone"), "", "android://[broken",
                            dir.path("A") + QChar(0) + "x", "/" + QString("deep/").repeated(20000)});
    // A link stands as stored until its resolution, made off the main thread, has come; then it
    // is the folder it leads to, and the same pin as that folder's.
    const QStringList rest = {"android://phone/DCIM?location=x", "android://phone/DCIM?location=y", dir.path("gone"),
                              "/" + QString("deep/").repeated(20000).chopped(1)};
    EXPECT_EQ(paths(*store), QStringList({dir.path("A"), dir.path("linkToB"), dir.path("B")}) + rest);
    const QStringList resolved = QStringList({dir.path("A"), dir.path("B")}) + rest;
    // qWaitFor runs the event loop between attempts, which lets the background resolution be
    // delivered, and each attempt reloads to apply it. Once linkToB is known to be B, the two
    // entries merge and six remain. The message is cut to 300 characters because one path alone
    // has 100,000.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        store->reload();
        return paths(*store) == resolved;
    }, 5000)) << paths(*store).join(", ").left(300).toStdString();
    // A missing folder can be moved and unpinned like any other.
    EXPECT_TRUE(store->move(folder(dir.path("gone")), 0));
    EXPECT_TRUE(store->unpin(folder(dir.path("gone"))));
    EXPECT_FALSE(store->contains(folder(dir.path("gone"))));
}

TEST_F(PinnedStoreTest, MovesFollowTheSlotRule) {
    const QString a = dir.path("A"), b = dir.path("B"), c = dir.path("C");
    struct Case {
        QString pin;
        int slot;
        bool moved;
        QStringList order;
    };
    // A slot is a gap in the list as it stands before the move, from 0 to the count. Moving a to 2
    // puts it between b and c, giving b, a, c. For a at index 0, slots 0 and 1 both mean where it
    // already is, so nothing moves; -1 and 4 are out of range, and Project is not pinned.
    const Case cases[] = {
        {a, 2, true, {b, a, c}},  {c, 0, true, {c, a, b}},  {a, 3, true, {b, c, a}},
        {a, 0, false, {a, b, c}}, {a, 1, false, {a, b, c}}, {a, -1, false, {a, b, c}},
        {a, 4, false, {a, b, c}}, {dir.path("Project"), 0, false, {a, b, c}},
    };
    for (const Case& test : cases) {
        // Each row starts again from a, b, c, so no row depends on the result of another.
        auto store = storeWith({a, b, c});
        PostCounter posts(*store);
        const std::string what = test.pin.section('/', -1).toStdString() + " to " + std::to_string(test.slot);
        EXPECT_EQ(store->move(folder(test.pin), test.slot), test.moved) << what;
        EXPECT_EQ(stored(), test.order) << what;
        EXPECT_EQ(posts.count, test.moved ? 1 : 0) << what;
    }
    auto store = storeWith({a, b, c});
    // The path equals that of a pinned folder, but the scheme does not, so no pin matches.
    EXPECT_FALSE(store->move(QUrl("https://example.com" + a), 0));
}

TEST_F(PinnedStoreTest, EveryChangeStartsFromTheStoredListNotAStaleCopy) {
    const QString a = dir.path("A"), b = dir.path("B"), c = dir.path("C");
    auto stale = storeWith({a, b, c});
    PinnedStore other(defaults());
    ASSERT_TRUE(other.move(folder(c), 0));  // C, A, B
    ASSERT_TRUE(other.pin(folder(dir.path("Project"))));
    EXPECT_EQ(paths(*stale), QStringList({a, b, c})) << "nothing is re-read until a change or a reload";
    // The stored list is now C, A, B, Project, where slot 3 is the gap before Project, so A lands
    // after B. Working from the stale a, b, c would have written B, C, A and lost Project.
    EXPECT_TRUE(stale->move(folder(a), 3));
    EXPECT_EQ(stored(), QStringList({c, b, a, dir.path("Project")})) << "the other store's order and pin survive";
    PinnedStore relaunched(defaults());
    EXPECT_EQ(paths(relaunched), stored());
}

TEST_F(PinnedStoreTest, ReplaceMovesPinsOfTheFolderAndInsideItOnly) {
    // Project-old begins with the same characters as Project but is not inside it, so a plain
    // prefix comparison would wrongly move it.
    const QString project = dir.path("Project"), sub = dir.path("Project/sub"), old = dir.path("Project-old");
    auto store = storeWith({project, sub, old, dir.path("A")});
    // The folder is renamed on disk first; replace then only makes the pins follow.
    ASSERT_TRUE(QDir().rename(project, dir.path("Renamed")));
    PostCounter posts(*store);
    EXPECT_TRUE(store->replace(folder(project), folder(dir.path("Renamed"))));
    EXPECT_EQ(stored(), QStringList({dir.path("Renamed"), dir.path("Renamed/sub"), old, dir.path("A")}));
    EXPECT_FALSE(store->contains(folder(project)));
    EXPECT_EQ(posts.count, 1);

    // Renaming onto a pinned location leaves one pin there.
    EXPECT_TRUE(store->replace(folder(dir.path("Renamed")), folder(dir.path("A"))));
    // Renamed becomes A in first position and the older A entry at the end goes away as a repeat.
    // A/sub is kept although no such folder exists, because replacing does not demand existing
    // folders.
    EXPECT_EQ(stored(), QStringList({dir.path("A"), dir.path("A/sub"), old}));

    EXPECT_FALSE(store->replace(folder(dir.path("C")), folder(dir.path("B")))) << "no pin involved";
    // Both spellings name the same folder, so there is nothing to change and nothing is posted.
    EXPECT_FALSE(store->replace(folder(dir.path("A")), folder(dir.path("A/."))));
    EXPECT_FALSE(store->replace(QUrl("android://phone/A"), folder(dir.path("B"))));
    EXPECT_EQ(posts.count, 2);
}

TEST_F(PinnedStoreTest, APhonePinAndALocalPinWithTheSamePathAreDifferentPins) {
    QDir().mkpath(dir.path("DCIM"));
    // A local folder and a phone folder with the same path: stored as they always are.
    const QString local = dir.path("DCIM");
    // Scheme and host are all that separate this path from the local one; the query holds extra
    // data that matching ignores below.
    const QUrl phone("android://phone" + local + "?location=e30");
    auto store = storeWith({});
    EXPECT_TRUE(store->pin(phone));
    EXPECT_FALSE(store->contains(folder(local)));
    EXPECT_TRUE(store->pin(folder(local)));
    EXPECT_FALSE(store->pin(QUrl("android://phone" + local))) << "a phone folder is found by its path";
    EXPECT_EQ(stored(), QStringList({phone.toString(), local}));

    ASSERT_TRUE(QDir().rename(local, dir.path("Photos")));
    EXPECT_TRUE(store->replace(folder(local), folder(dir.path("Photos"))));
    EXPECT_EQ(stored(), QStringList({phone.toString(), dir.path("Photos")})) << "the phone pin stays";

    // Unpinning also finds the phone folder without its query, and leaves the local pin alone.
    EXPECT_TRUE(store->unpin(QUrl("android://phone" + local)));
    EXPECT_EQ(stored(), QStringList({dir.path("Photos")}));
    // The only pin is already at slot 0, so the move reports no change.
    EXPECT_TRUE(store->move(folder(dir.path("Photos")), 0) == false);
}

TEST_F(PinnedStoreTest, CanonicalFormResolvesTheExistingPartOfAMissingPath) {
    ASSERT_TRUE(QFile::link(dir.path("A"), dir.path("linkToA")));
    struct Case {
        QString given;
        QString canonical;
    };
    // In the second row linkToA exists and resolves to A, then the missing gone/deeper is appended
    // unchanged. Dot segments, doubled slashes and the trailing slash disappear even where the
    // parts do not exist, and climbing above the root stays at the root.
    const Case cases[] = {
        {dir.path("linkToA"), dir.path("A")},
        {dir.path("linkToA/gone/deeper"), dir.path("A/gone/deeper")},
        {dir.path("B//./x/../gone/"), dir.path("B/gone")},
        {"/", "/"},
        {"/../..", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinnedStore::canonical(folder(c.given)).path(), c.canonical) << c.given.toStdString();
    // Phone URLs come back exactly as given, even with a parent segment, since no local file
    // system could resolve them.
    const QUrl phone("android://phone/a/../b");
    EXPECT_EQ(PinnedStore::canonical(phone), phone);
}

// Two running instances pin at the same moment; every pin of both must be kept. The instances
// are this test program run twice more, each running the child test below.
TEST_F(PinnedStoreTest, TwoInstancesPinningAtOnceKeepEveryPin) {
    constexpr int perInstance = 40;
    QStringList everyFolder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child copies this into its own XDG_CONFIG_HOME, so both instances work on the settings
    // of this test.
    environment.insert("PIN_TEST_CONFIG", qEnvironmentVariable("XDG_CONFIG_HOME"));
    environment.insert("PIN_TEST_START", dir.path("start"));
    // An empty list is written up front so that neither child seeds the home folders, which would
    // spoil the final count.
    defaults().setStringList(key, {});
    std::vector<std::unique_ptr<QProcess>> instances;
    for (int instance = 0; instance < 2; ++instance) {
        QStringList folders;
        for (int i = 0; i < perInstance; ++i) folders.append(dir.path(QStringLiteral("race/%1-%2").arg(instance).arg(i)));
        // The folders must exist before the children start, because pinning refuses missing ones.
        for (const QString& path : folders) ASSERT_TRUE(QDir().mkpath(path));
        everyFolder += folders;
        environment.insert("PIN_TEST_FOLDERS", folders.join('\n'));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child test has the DISABLED_ prefix to keep it out of ordinary runs, so the extra
        // flag is needed besides the filter that selects it.
        process->start(QCoreApplication::applicationFilePath(),
                       {"--gtest_also_run_disabled_tests", "--gtest_filter=PinnedStoreInstance.DISABLED_PinsTheGivenFolders"});
        ASSERT_TRUE(process->waitForStarted(10000));
        instances.push_back(std::move(process));
    }
    // Created only after both processes have been launched, so that neither starts pinning before
    // the other has been launched and their writes are likely to overlap.
    QFile start(dir.path("start"));
    ASSERT_TRUE(start.open(QIODevice::WriteOnly));
    start.close();
    for (auto& process : instances) {
        ASSERT_TRUE(process->waitForFinished(120000));
        const QByteArray output = process->readAllStandardOutput();
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0) << output.constData();
        // The exit code alone is not enough: a run whose filter matches no test also ends with 0.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    }
    const QStringList kept = stored();
    QStringList lost;
    for (const QString& path : everyFolder)
        if (!kept.contains(path)) lost.append(path);
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " pins lost, such as " << lost.value(0).toStdString();
    // Two instances with 40 folders each must leave exactly 80 entries. Together with the check
    // for lost pins, this catches repeats and strangers in the list.
    EXPECT_EQ(kept.size(), everyFolder.size());
}

// The child of the test above: waits for the start, then pins each folder it was given into the
// settings folder it was given, every pin answered true.
TEST(PinnedStoreInstance, DISABLED_PinsTheGivenFolders) {
    ASSERT_TRUE(qEnvironmentVariableIsSet("PIN_TEST_CONFIG")) << "run only by TwoInstancesPinningAtOnceKeepEveryPin";
    // Has to come before the reset and before the suite is opened, so that the store is built on
    // the parent's settings.
    qputenv("XDG_CONFIG_HOME", qgetenv("PIN_TEST_CONFIG"));
    Defaults::resetForTesting();
    // Built before the wait, so its copy of the list predates the other instance's pins. Each pin
    // below must therefore add to what is stored by then, not write this early copy back.
    PinnedStore store(Defaults::suite("pins.test"));
    ASSERT_TRUE(QTest::qWaitFor([] { return QFile::exists(qEnvironmentVariable("PIN_TEST_START")); }, 30000));
    for (const QString& path : qEnvironmentVariable("PIN_TEST_FOLDERS").split('\n'))
        EXPECT_TRUE(store.pin(folder(path))) << path.toStdString();
}

}  // namespace
