/*
 * Checks file-name search from the bottom up: the matcher and the tree walk on their own, then
 * ExplorerSearch, which runs a search in the background, and last the query of a plocate index.
 * Engine tests go through startSearch, whose callbacks write into a shared Outcome. Nothing
 * arrives until the event loop runs, so a test must call waitUntil or spin between starting a
 * search and reading its outcome. Expected results are compared as sets of relative paths in a
 * folder tree made for the test, so the order of rows is not checked.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSet>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "common/TestDir.h"
#include "explorer/ExplorerSearch.h"
#include "platform/FileSystem.h"
#include "platform/IndexedSearch.h"
#include "platform/NameSearch.h"
#include "common/Waiting.h"

namespace {

// Held by shared_ptr from both the test and the engine's callbacks, so it stays readable after the
// engine is destroyed. A count rather than a flag for completions lets a test tell none, one and a
// repeated one apart.
struct Outcome {
    int completions = 0;
    // Replaced whole by each completion, while `batched` below grows with each batch delivered
    // along the way.
    QList<Entry> rows;
    QString note;
    QList<Entry> batched;
};

// Relative paths of the rows below `root`, for comparing against a listed expectation.
QSet<QString> relativePaths(const QList<Entry>& rows, const QString& root) {
    // A set drops order and also duplicates: two rows for one path would look like one here. Tests
    // that care about the number of rows check the list's size as well.
    QSet<QString> paths;
    for (const Entry& row : rows) paths.insert(QDir(root).relativeFilePath(row.url.toLocalFile()));
    return paths;
}

// Returns at once with an outcome that is still empty. The caller keeps `engine` alive and runs
// the event loop until the callbacks have filled it.
std::shared_ptr<Outcome> startSearch(ExplorerSearch& engine, const QString& text, const QString& folder,
                                     bool hidden, bool wholeComputer = false) {
    // The lambdas below capture this pointer by value, so each holds its own share and may outlive
    // this function.
    auto outcome = std::make_shared<Outcome>();
    engine.start(
        text, QUrl::fromLocalFile(folder), wholeComputer, hidden,
        [outcome](const QList<Entry>& rows, const QString& note) {
            ++outcome->completions;
            outcome->rows = rows;
            outcome->note = note;
        },
        [outcome](const QList<Entry>& rows) { outcome->batched += rows; });
    return outcome;
}

// For tests that need only the final result. The engine is local and dies on return, which the
// outcome survives. A search that does not complete within waitUntil's default 5 seconds records a
// failure but still returns, with empty rows, so callers that take the first row must assert the
// size before.
std::shared_ptr<Outcome> searchAndWait(const QString& text, const QString& folder, bool hidden,
                                       bool wholeComputer = false) {
    ExplorerSearch engine;
    auto outcome = startSearch(engine, text, folder, hidden, wholeComputer);
    EXPECT_TRUE(waitUntil([&] { return outcome->completions > 0; })) << "no completion for " << text.toStdString();
    return outcome;
}

}  // namespace

namespace {

// `text` is what the user would type and `name` the candidate file name, both in UTF-8.
struct MatcherCase {
    const char* text;
    const char* name;
    bool expected;
};

// Both ways of asking a matcher, a name as the file system's bytes and as text, answer alike.
void expectMatches(std::initializer_list<MatcherCase> cases, NameSearch::Diacritics diacritics) {
    // A fresh matcher per case, since the text and the accent rule are fixed when it is built.
    for (const MatcherCase& c : cases) {
        const NameSearch::Matcher matcher(QString::fromUtf8(c.text), diacritics);
        const QByteArray bytes = QByteArray(c.name);
        EXPECT_EQ(matcher.matches(bytes.constData(), size_t(bytes.size())), c.expected)
            << "text " << c.text << " name " << c.name;
        EXPECT_EQ(matcher.matches(QString::fromUtf8(c.name)), c.expected) << "text " << c.text << " name " << c.name;
    }
}

}  // namespace

// Folding covers more than ASCII: "k" finds the Kelvin sign U+212A, whose lower case is a plain k,
// but "ß" is not widened to "ss". An accent stored as a separate mark (e followed by U+0301)
// counts as part of its letter. So "cafe" must not find that form of café.txt although its bytes
// are a prefix of the name, while "café" finds it in either form.
TEST(NameMatcher, FoldsCaseButNotAccents) {
    expectMatches(
        {
            {"CAFE", "Cafeteria.txt", true},  {"cafe", "café.txt", false},   {"rep", "Prep", true},
            {"REP", "report.txt", true},      {"txt", "notes.TXT", true},    {"é", "CAFÉ", true},
            {"k", "\u212Aelvin", true},       {"abc", "ab", false},          {".tx", "a.txt", true},
            {"ß", "STRASSE", false},          {"x", "", false},
            {"café", "cafe\xcc\x81.txt", true}, {"cafe", "cafe\xcc\x81.txt", false}, {"cafe\xcc\x81", "CAFÉ", true},
        },
        NameSearch::Diacritics::distinguished);
}

// The whole-computer search ignores accents as well as case; names stored decomposed match alike.
TEST(NameMatcher, IgnoresAccentsWhenAsked) {
    // Accents are dropped on both sides, so "café" finds CAFE.txt just as "cafe" finds Café
    // menu.txt. "ss" still does not find "ß": ignoring marks does not turn one letter into two.
    expectMatches(
        {
            {"cafe", "Caf\xc3\xa9 menu.txt", true}, {"CAFE", "caf\xc3\xa9", true},  {"caf\xc3\xa9", "CAFE.txt", true},
            {"cafe", "cafe\xcc\x81.txt", true},    {"resume", "R\xc3\xa9sum\xc3\xa9.pdf", true},
            {"naive", "NA\xc3\x8fVE", true},      {"ss", "\xc3\x9f", false},     {"cafe", "caff", false},
        },
        NameSearch::Diacritics::ignored);
}

// Only components after the root are looked at, the last one included, so /home/u/.profile is
// hidden below "/". The last case guards the boundary: "/home/u/.config" is a string prefix of
// "/home/u/.configx/a" but not a parent folder of it, so a plain prefix comparison would skip the
// dot and answer false.
TEST(NameMatcher, HiddenComponentsCountOnlyBelowTheSearchedPlace) {
    struct Case {
        const char* path;
        const char* root;
        bool hidden;
    } cases[] = {
        {"/home/u/.config/app/settings.json", "/home/u/.config", false},
        {"/home/u/.config/app/.cache/x", "/home/u/.config", true},
        {"/home/u/project/.git/HEAD", "/home/u/project", true},
        {"/home/u/.profile", "/", true},
        {"/home/u/a.txt", "/", false},
        {"/home/u/.configx/a", "/home/u/.config", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameSearch::hasHiddenComponentBelow(c.path, c.root), c.hidden) << c.path << " below " << c.root;
}

TEST(NameWalk, StopsAtTheNextItemOnceCancelled) {
    TestDir dir;
    QStringList names;
    // One argument fills both %1 marks, giving sub0/match0.txt and so on. Only the files match, as
    // "sub" does not contain the text.
    for (int i = 0; i < 50; ++i) names << QString("sub%1/match%1.txt").arg(i);
    dir.create(names);
    int asked = 0;
    int found = 0;
    // The predicate says no ten times and yes on the eleventh call. An exact 11 afterwards shows
    // that the walk asks no further once told to stop, and at most ten items can have been
    // reported by then.
    const auto outcome = NameSearch::walk(
        dir.path(), NameSearch::Matcher("match"), {}, [&] { return ++asked > 10; }, [&](const QString&) { ++found; });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(asked, 11);
    EXPECT_LE(found, 10);
}

// A matching folder, package or link is a row itself, and only the descent differs. Plain folders
// are entered at any depth, but Thing.app is not, so inside-match.txt stays out. The link "link"
// is not followed into the outside folder either.
TEST(SearchEngine, WalksEveryLevelButNotIntoPackagesOrLinks) {
    TestDir dir({"top-match.txt", "other.txt", "a/b/c/deep-MATCH.txt", "match folder/", "Thing.app/inside-match.txt",
                 "match.app/Contents/x.txt"});
    TestDir outside({"outside-match.txt", "linked/"});
    ASSERT_TRUE(QFile::link(outside.path(), dir.path("link")));
    // This link's own name matches, so it is expected under its own path in the tree and not under
    // its target's.
    ASSERT_TRUE(QFile::link(outside.path("outside-match.txt"), dir.path("a/link-match")));
    const auto outcome = searchAndWait("match", dir.path(), false);
    EXPECT_EQ(relativePaths(outcome->rows, dir.path()),
              (QSet<QString>{"top-match.txt", "a/b/c/deep-MATCH.txt", "match folder", "match.app", "a/link-match"}));
    EXPECT_EQ(outcome->note, "Folder + subfolders");
    // The wait ends at the first completion, so this sees a second one only if it came in the same
    // round of events.
    EXPECT_EQ(outcome->completions, 1);
}

// With the switch off, match-pack is left out because of the .git folder above it, though its own
// name has no dot.
TEST(SearchEngine, HiddenItemsFollowTheSwitch) {
    TestDir dir({".profile-match", ".git/objects/match-pack", "visible-match.txt"});
    EXPECT_EQ(relativePaths(searchAndWait("match", dir.path(), false)->rows, dir.path()),
              QSet<QString>{"visible-match.txt"});
    EXPECT_EQ(relativePaths(searchAndWait("match", dir.path(), true)->rows, dir.path()),
              (QSet<QString>{".profile-match", ".git/objects/match-pack", "visible-match.txt"}));
}

// Searching inside a dot-named folder (~/.config) finds what lies in it: only the folders
// below the searched one count as hidden.
TEST(SearchEngine, SearchesInsideADotNamedFolder) {
    // The root's own dot is forgiven, so settings-match.json is found, but .cache lies below the
    // root and still hides old-match.
    TestDir dir({".config/app/settings-match.json", ".config/app/.cache/old-match"});
    const auto outcome = searchAndWait("match", dir.path(".config"), false);
    EXPECT_EQ(relativePaths(outcome->rows, dir.path(".config")), QSet<QString>{"app/settings-match.json"});
}

// Failure is reported through the note and not by silence: the completion still comes, so a
// waiting window is not left searching.
TEST(SearchEngine, AFolderThatCannotBeReadGivesNoRowsAndSaysSo) {
    TestDir dir;
    const auto outcome = searchAndWait("match", dir.path("missing"), false);
    EXPECT_TRUE(outcome->rows.isEmpty());
    EXPECT_EQ(outcome->note, "Folder + subfolders · some locations unavailable");
}

TEST(SearchEngine, NoMatchStillCompletesWithTheNote) {
    TestDir dir({"a.txt"});
    const auto outcome = searchAndWait("zzz", dir.path(), false);
    EXPECT_TRUE(outcome->rows.isEmpty());
    // The bare note is what sets a search that found nothing apart from one that could not read a
    // place.
    EXPECT_EQ(outcome->note, "Folder + subfolders");
}

TEST(SearchEngine, RowsCarryTheirFacts) {
    TestDir dir({"sub/match.txt", "match-dir/"});
    const auto outcome = searchAndWait("match", dir.path(), false);
    ASSERT_EQ(outcome->rows.size(), 2);
    for (const Entry& row : outcome->rows) {
        if (row.name() == "match.txt") {
            EXPECT_FALSE(row.directory);
            // The expected size is the length of the path passed to TestDir, 13 bytes for
            // sub/match.txt, so the check depends on that helper filling a file with as many
            // bytes.
            EXPECT_EQ(row.size, qint64(QByteArray("sub/match.txt").size()));
        } else {
            EXPECT_TRUE(row.directory);
            EXPECT_EQ(row.kind, "Folder");
        }
    }
}

// One engine runs one search at a time: starting the second replaces the first, whose callback
// must then stay silent for good.
TEST(SearchEngine, OnlyTheLastOfQuickStartsCompletes) {
    TestDir dir({"alpha.txt", "beta.txt"});
    ExplorerSearch engine;
    auto first = startSearch(engine, "alpha", dir.path(), false);
    auto second = startSearch(engine, "beta", dir.path(), false);
    ASSERT_TRUE(waitUntil([&] { return second->completions > 0; }));
    // The wait above ends as soon as the second search is done. This extra time gives a late
    // delivery from the first a chance to show up.
    spin(400);
    EXPECT_EQ(first->completions, 0);
    EXPECT_EQ(second->completions, 1);
    EXPECT_EQ(relativePaths(second->rows, dir.path()), QSet<QString>{"beta.txt"});
}

TEST(SearchEngine, ACancelledSearchNeverCompletes) {
    TestDir dir({"alpha.txt"});
    ExplorerSearch engine;
    auto outcome = startSearch(engine, "alpha", dir.path(), false);
    engine.cancel();
    // That nothing happens can only be shown by waiting, so the loop runs on well after the
    // cancel.
    spin(700);
    EXPECT_EQ(outcome->completions, 0);
    engine.cancel();  // harmless when nothing runs
}

// The window closing mid-search: the engine goes, and nothing is delivered afterwards.
TEST(SearchEngine, AReleasedEngineDeliversNothing) {
    TestDir dir;
    QStringList names;
    // 40 folders of 50 files each, enough that the walk is likely still busy when the engine goes.
    for (int i = 0; i < 2000; ++i) names << QString("d%1/f%2-match.txt").arg(i % 40).arg(i);
    dir.create(names);
    auto engine = std::make_unique<ExplorerSearch>();
    auto outcome = startSearch(*engine, "match", dir.path(), false);
    // Runs just past the engine's initial pause, so the engine is destroyed around the start of
    // the walk and not while still waiting to begin.
    spin(ExplorerSearch::pauseMilliseconds + 5);
    engine.reset();
    spin(700);
    EXPECT_EQ(outcome->completions, 0);
}

TEST(SearchEngine, RowsArriveInBatchesWhileTheWalkRuns) {
    TestDir dir;
    QStringList names;
    for (int i = 0; i < 300; ++i) names << QString("d%1/f%2-match.txt").arg(i % 10).arg(i);
    dir.create(names);
    ExplorerSearch engine;
    // Set before the start, so that even a walk over 300 small files hands over rows before it
    // completes.
    engine.batchMilliseconds = 0;
    auto outcome = startSearch(engine, "match", dir.path(), false);
    ASSERT_TRUE(waitUntil([&] { return outcome->completions > 0; }));
    EXPECT_EQ(outcome->rows.size(), 300);
    EXPECT_FALSE(outcome->batched.isEmpty());
    // Every batched row is among the final rows, which hold them all.
    EXPECT_TRUE(relativePaths(outcome->rows, dir.path()).contains(relativePaths(outcome->batched, dir.path())));
}

// Runs only where no index is present. The folder passed is an empty scratch one, so a hit in the
// home folder shows that the whole-computer flag overrides it.
TEST(SearchEngine, WholeComputerFindsNamesInTheHomeFolder) {
    if (!IndexedSearch::databasePath().isEmpty()) GTEST_SKIP() << "a plocate index exists; it does not hold the test home";
    const QString home = fm.homePath();
    TestDir scratch;
    QDir().mkpath(home + "/Documents/.secret");
    // The temporary QFile creates an empty file, and its destructor closes it at the end of the
    // statement.
    QFile(home + "/Documents/Cafeteria-plan-7731.txt").open(QIODevice::WriteOnly);
    QFile(home + "/Documents/Caf\u00e9teria-menu-7731.txt").open(QIODevice::WriteOnly);
    QFile(home + "/Documents/.secret/cafeteria-hidden-7731.txt").open(QIODevice::WriteOnly);
    const auto outcome = searchAndWait("CAFETERIA-PLAN-7731", scratch.path(), false, true);
    EXPECT_EQ(outcome->note, "This Computer · indexed locations");
    ASSERT_EQ(outcome->rows.size(), 1);
    EXPECT_EQ(outcome->rows.first().url.toLocalFile(), home + "/Documents/Cafeteria-plan-7731.txt");
    const auto accented = searchAndWait("cafeteria-menu-7731", scratch.path(), false, true);
    ASSERT_EQ(accented->rows.size(), 1) << "accents do not count";
    EXPECT_EQ(accented->rows.first().name(), "Caf\u00e9teria-menu-7731.txt");
    // The same name is asked for twice: the .secret folder above it hides it until hidden items
    // are included.
    EXPECT_EQ(searchAndWait("cafeteria-hidden-7731", scratch.path(), false, true)->rows.size(), 0);
    EXPECT_EQ(searchAndWait("cafeteria-hidden-7731", scratch.path(), true, true)->rows.size(), 1);
}

// The index stand-in, against a plocate database made of a test folder.
TEST(IndexedSearch, AsksThePlocateIndexForNamesContainingTheText) {
    const QString updatedb = QStandardPaths::findExecutable("updatedb");
    if (updatedb.isEmpty() || QStandardPaths::findExecutable("plocate").isEmpty()) GTEST_SKIP() << "no plocate";
    TestDir dir({"a/Cafe*Menu.txt", "a/cafeteria.txt", "a/CafeX.txt", "a/gone-cafe.txt", "a/other.txt",
                 "a/Caf\u00e9 menu.txt", "a/re\u0301sume\u0301.txt", "a/R\u00c9SUM\u00c9 2.txt", "a/rs.txt",
                 "a/a(b).txt", "a/x[1].txt", "a/back\\slash.txt", "a/^$.txt", "a/a|b.txt"});
    // A name that is not UTF-8 (Latin-1 "café"), as old archives leave them.
    const QByteArray latin1 = QFile::encodeName(dir.path("a")) + "/caf\xe9-latin.txt";
    // Made with the raw system call because a QString path would be encoded as UTF-8 and could not
    // carry the single byte 0xE9.
    const int made = ::open(latin1.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    ::close(made);
    QProcess index;
    // The index covers the test folder only. Turning visibility off lets plocate report entries
    // without checking that the parent folders are readable.
    index.start(updatedb, {"--require-visibility", "0", "--database-root", dir.path(), "--output", dir.path("index.db")});
    ASSERT_TRUE(index.waitForFinished(30000));
    ASSERT_EQ(index.exitCode(), 0) << index.readAllStandardError().toStdString();
    QFile::remove(dir.path("a/gone-cafe.txt"));  // the index lags behind the disk

    // Collects bare file names for a query and checks each time that the query could be started,
    // so an empty set means no hits and not a failed run.
    auto ask = [&](const QString& text) {
        QSet<QString> names;
        const auto outcome = IndexedSearch::searchDatabase(dir.path("index.db"), text, {}, [&](const QString& path) {
            names.insert(QFileInfo(path).fileName());
        });
        EXPECT_TRUE(outcome.started);
        return names;
    };
    // gone-cafe.txt is still in the index but no longer on disk, so it must be filtered out. The
    // Latin-1 name is absent too, as its lone byte is not read as an accented e.
    EXPECT_EQ(ask("CAFE"), (QSet<QString>{"Cafe*Menu.txt", "cafeteria.txt", "CafeX.txt", "Caf\u00e9 menu.txt"}));
    EXPECT_EQ(ask("e*m"), QSet<QString>{"Cafe*Menu.txt"});  // a star is a character, not a wildcard
    // Accents do not count, whether a name holds them composed or stored decomposed.
    EXPECT_EQ(ask("r\u00e9sum\u00e9"), (QSet<QString>{"re\u0301sume\u0301.txt", "R\u00c9SUM\u00c9 2.txt"}));
    EXPECT_EQ(ask("resume 2"), QSet<QString>{"R\u00c9SUM\u00c9 2.txt"});
    // Characters the pattern language would read are characters here.
    for (const auto& [text, name] : {std::pair{"(b)", "a(b).txt"}, {"[1]", "x[1].txt"}, {"k\\s", "back\\slash.txt"},
                                     {"^$", "^$.txt"}, {"a|b", "a|b.txt"}})
        EXPECT_EQ(ask(text), QSet<QString>{name}) << text;
    // Only the count is checked, because the name's invalid byte has no exact text form to compare
    // with.
    EXPECT_EQ(ask("-latin").size(), 1);
    EXPECT_EQ(ask("nothing-here"), QSet<QString>{});
    // A missing database shows as `started` being false, which lets a caller tell it from an index
    // without hits.
    EXPECT_FALSE(IndexedSearch::searchDatabase(dir.path("missing.db"), "cafe", {}, [](const QString&) {}).started);
}
