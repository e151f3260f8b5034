/*
 * Checks the order of file rows without needing files on disk: the tests make Entry rows by hand,
 * sort them with sortEntries under a SortOptions, and compare the outcome with a written list or
 * with rules tested pair by pair. Small tables of cases state the wanted order directly. Longer
 * generated lists test what such tables cannot: kind groups that stay whole, one result from
 * differing start orders, and insertionPoints agreeing with a full sort. In the longest list
 * compareNames serves as the measure of name order, so its own consistency is tested as well.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>

#include "explorer/SortOrder.h"
#include "platform/NativePath.h"

namespace {

// A row made by hand: name (the last path component), kind, size and an optional date.
Entry row(const QString& path, const QString& kind = QStringLiteral("Plain text document"), qint64 size = 0,
          std::optional<qint64> modifiedSeconds = std::nullopt) {
    Entry entry;
    entry.url = QUrl::fromLocalFile(path);
    entry.kind = kind;
    entry.size = size;
    // The folder flag follows the kind text: a test gets a folder by passing "Folder", and a file
    // with other texts.
    entry.directory = kind == QLatin1String("Folder");
    // Without a date both fields stay unset, which is how a test makes a row whose dates are
    // missing. Given one, both get the same second, so the row can serve under either date key.
    if (modifiedSeconds) entry.modified = QDateTime::fromSecsSinceEpoch(*modifiedSeconds);
    if (modifiedSeconds) entry.created = QDateTime::fromSecsSinceEpoch(*modifiedSeconds);
    return entry;
}

// Takes the rows by value because sortEntries reorders the list it is given: the caller's rows
// keep their order and can be sorted again. It returns paths, not names, so that rows of one name
// in different folders can be told apart.
QStringList order(QList<Entry> entries, const SortOptions& options) {
    sortEntries(entries, options);
    QStringList result;
    for (const Entry& entry : entries) result.append(entry.url.path());
    return result;
}

struct Case {
    const char* what;
    QList<Entry> rows;
    // Written in the tables as key, ascending, groupByType: {"size", false, false} is by size,
    // descending, ungrouped.
    SortOptions options;
    QStringList expected;
};

TEST(SortOrder, OrdersRowsAsTheFileBrowserDoes) {
    const QString png = QStringLiteral("PNG image");
    const QString text = QStringLiteral("Plain text document");
    const QString folder = QStringLiteral("Folder");
    // The direction holds for the tie-break too: with b and a at 5 bytes and c at 1, descending by
    // size gives b, a, c. Grouping ignores it, and the kinds are ordered with case aside: Archive,
    // Folder, Plain text document, PNG image, since "pl" comes before "pn".
    const QList<Case> cases = {
        {"numbers in names compare by value, case ignored",
         {row("/d/x10"), row("/d/X2"), row("/d/x1")},
         {"name", true, false},
         {"/d/x1", "/d/X2", "/d/x10"}},
        {"descending by name",
         {row("/d/a"), row("/d/c"), row("/d/b")},
         {"name", false, false},
         {"/d/c", "/d/b", "/d/a"}},
        {"equal sizes fall back to the name, in the chosen direction",
         {row("/d/b", text, 5), row("/d/a", text, 5), row("/d/c", text, 1)},
         {"size", false, false},
         {"/d/b", "/d/a", "/d/c"}},
        {"a missing modified date is the distant past: first ascending",
         {row("/d/new", text, 0, 2000), row("/d/none"), row("/d/old", text, 0, 1000)},
         {"modified", true, false},
         {"/d/none", "/d/old", "/d/new"}},
        {"a missing modified date is the distant past: last descending",
         {row("/d/new", text, 0, 2000), row("/d/none"), row("/d/old", text, 0, 1000)},
         {"modified", false, false},
         {"/d/new", "/d/old", "/d/none"}},
        {"a missing created date counts the same way",
         {row("/d/b", text, 0, 5), row("/d/a")},
         {"created", true, false},
         {"/d/a", "/d/b"}},
        {"by kind, ties by name",
         {row("/d/b.txt", text), row("/d/a.png", png), row("/d/a.txt", text)},
         {"kind", true, false},
         {"/d/a.txt", "/d/b.txt", "/d/a.png"}},
        {"same names in different folders are ordered by their full paths",
         {row("/z/report"), row("/a/report"), row("/m/Report")},
         {"name", true, false},
         {"/a/report", "/m/Report", "/z/report"}},
        {"grouped: a folder sorts in its group among the kinds, not first",
         {row("/d/zz.txt", text), row("/d/sub", folder), row("/d/a.png", png), row("/d/b.zip", "Archive")},
         {"name", true, true},
         {"/d/b.zip", "/d/sub", "/d/zz.txt", "/d/a.png"}},
        {"grouped and descending: groups keep ascending order, rows inside reverse",
         {row("/d/a.txt", text), row("/d/b.png", png), row("/d/b.txt", text), row("/d/a.png", png)},
         {"name", false, true},
         {"/d/b.txt", "/d/a.txt", "/d/b.png", "/d/a.png"}},
        {"an unknown key sorts by name",
         {row("/d/b", text, 1), row("/d/a", text, 2)},
         {"dimensions", true, false},
         {"/d/a", "/d/b"}},
    };
    // EXPECT_EQ does not end the test, so the cases after a failing one still run, and the text in
    // what names the one that failed.
    for (const Case& c : cases) EXPECT_EQ(order(c.rows, c.options), c.expected) << c.what;
}

// Kind texts that the collator finds equal but that differ must still form two whole groups;
// a comparison that calls neither group "before" the other is no strict weak order.
TEST(SortOrder, KindsEqualUnderCollationButDifferentStayTwoGroups) {
    // The two kind texts alternate, so the unsorted list changes kind 39 times. Two whole groups
    // change it once, and a row left in the wrong group raises the count.
    QList<Entry> rows;
    for (int i = 0; i < 40; ++i)
        rows.append(row(QStringLiteral("/d/item%1").arg(i), i % 2 ? QStringLiteral("PNG image") : QStringLiteral("png image")));
    for (bool ascending : {true, false}) {
        QList<Entry> sorted = rows;
        sortEntries(sorted, {"name", ascending, true});
        int changes = 0;
        for (int i = 1; i < sorted.size(); ++i)
            if (sorted[i].kind != sorted[i - 1].kind) ++changes;
        EXPECT_EQ(changes, 1) << "ascending " << ascending;
        // The same group comes first in both directions, as only the rows inside a group follow
        // the direction. In plain order "P" (U+0050) is before "p" (U+0070).
        EXPECT_EQ(sorted.first().kind, QStringLiteral("PNG image")) << "plain order of the texts breaks the tie";
    }
}

// The tags count the keys from 0 in the order the sort menu lists them. A tag with no key, such as
// 9, gives the name key instead of an empty one.
TEST(SortOrder, MenuTagsMapToKeys) {
    EXPECT_EQ(sortKeyForTag(0), "name");
    EXPECT_EQ(sortKeyForTag(1), "modified");
    EXPECT_EQ(sortKeyForTag(2), "kind");
    EXPECT_EQ(sortKeyForTag(3), "size");
    EXPECT_EQ(sortKeyForTag(4), "created");
    EXPECT_EQ(sortKeyForTag(9), "name");
    // A negative result puts the first name before the second: 2 is less than 10 by value, though
    // as text "1" would come before "2".
    EXPECT_LT(compareNames("file2", "file10"), 0);
}

// Digits outside the Basic Multilingual Plane once made the name comparison intransitive, and a
// sort over it undefined: every order of the same rows must sort to one result.
TEST(SortOrder, NamesWithWideDigitsSortTheSameFromAnyStart) {
    // The mathematical digits take two UTF-16 units each, so looking at one QChar at a time does
    // not show a digit. The plain names add pairs of equal value but different length, such as "0"
    // and "00".
    const QStringList names = {QString::fromUtf8("\xef\xbc\x90"),                      // fullwidth 0
                               QString::fromUtf8("\xf0\x9d\x9f\x8e \xf0\x9d\x9f\x8e"),  // math 0, space, math 0
                               QString::fromUtf8("\xf0\x9d\x9f\x8e\xf0\x9d\x9f\x8e\xf0\x9d\x9f\x8e"),
                               "0", "00", "a1", "a01"};
    // All 343 triples of the 7 names are tried, because a break in the chain may need three
    // particular names to show.
    for (const QString& a : names)
        for (const QString& b : names)
            for (const QString& c : names)
                if (compareNames(a, b) < 0 && compareNames(b, c) < 0)
                    EXPECT_LT(compareNames(a, c), 0) << a.toStdString() << " " << b.toStdString() << " " << c.toStdString();
    QList<Entry> rows;
    for (const QString& name : names) rows.append(row("/t/" + name, "Plain text document"));
    // Both read as U+FFFD: only their bytes tell them apart.
    for (const char* name : {"/t/\xff", "/t/\xfe"}) {
        rows.append(row("/t/x"));
        rows.last().url = urlFromNativePath(name);
    }
    for (const SortOptions& options : {SortOptions{}, SortOptions{"kind", false, true}}) {
        const QStringList first = order(rows, options);
        QList<Entry> turned = rows;
        // Each turn goes on from the order the last one left: moved along by one and, on turns 0,
        // 3, 6 and so on, reversed as well. The sort so meets the same 9 rows from changing
        // starts.
        for (int i = 0; i < 20; ++i) {
            std::rotate(turned.begin(), turned.begin() + 1, turned.end());
            if (i % 3 == 0) std::reverse(turned.begin(), turned.end());
            EXPECT_EQ(order(turned, options), first);
        }
    }
}

// A long list has its keys made in parts on several threads: each row must still be placed by
// its own name, and the kind groups must stay whole and in order.
TEST(SortOrder, LongListsAreOrderedRowByRow) {
    const QStringList kinds = {"PNG image", "Plain text document", "File", "png image", "Folder"};
    const QStringList stems = {"Report", "report", "photo", "IMG_", "x", "\u00e9t\u00e9 ", "\u00c9t\u00e9 ", "a-b", "a b"};
    QList<Entry> rows;
    // No path occurs twice: two equal ones would need the same i modulo 9 and modulo 1700, so be
    // 15300 apart, and there are only 5000 rows. That lets the check below demand a strict order
    // between neighbours.
    for (int i = 0; i < 5000; ++i)
        rows.append(row(QStringLiteral("/d%1/").arg(i % 3) + stems[i % stems.size()] + QString::number(i % 1700),
                        kinds[(i / 7) % kinds.size()], i % 13));
    std::reverse(rows.begin(), rows.end());
    // The order expected inside a group: by name, then by full path where compareNames finds two
    // names equal, as it may for spellings that differ in case.
    const auto byName = [](const Entry& a, const Entry& b) {
        const int order = compareNames(a.name(), b.name());
        return order != 0 ? order : a.url.path().compare(b.url.path());
    };
    for (const SortOptions& options : {SortOptions{}, SortOptions{"name", false, false}, SortOptions{"name", true, true}}) {
        QList<Entry> sorted = rows;
        sortEntries(sorted, options);
        ASSERT_EQ(sorted.size(), rows.size());
        // Holds the kind that ends at each boundary. The last group has no boundary after it, so
        // five kinds leave four entries, and the one not listed is "png image", which follows "PNG
        // image".
        QStringList groups;
        for (qsizetype i = 1; i < sorted.size(); ++i) {
            const Entry& a = sorted[i - 1];
            const Entry& b = sorted[i];
            // Name order starts afresh in a new group, so a pair across a boundary is not compared
            // by name.
            if (options.groupByType && a.kind != b.kind) {
                groups.append(a.kind);
                continue;
            }
            const int order = byName(a, b);
            EXPECT_TRUE(options.ascending ? order < 0 : order > 0)
                << a.url.path().toStdString() << " then " << b.url.path().toStdString();
        }
        if (options.groupByType)
            EXPECT_EQ(groups, QStringList({"File", "Folder", "Plain text document", "PNG image"}));
    }
}

// Rows added to a sorted list at the places insertionPoints gives end in the order a sort of all
// the rows gives, under every key, in both directions, grouped or not: ties of every key, kinds
// the collator finds equal, names that differ only in case or only in bytes that are not UTF-8.
TEST(SortOrder, InsertionPointsAgreeWithASortOfEveryRow) {
    const QStringList kinds = {"PNG image", "png image", "Plain text document", "File", "Folder"};
    const QStringList stems = {"Report", "report", "photo", "x", "\u00e9t\u00e9", "\u00c9t\u00e9", "a b", "a2", "a10"};
    QList<Entry> rows;
    // 600 rows share five sizes, five kinds and nine dates, and every sixth row has no date, so
    // ties are frequent under the keys other than the name and the fallback order has work to do.
    for (int i = 0; i < 600; ++i)
        rows.append(row(QStringLiteral("/d/") + stems[(i * 7) % stems.size()] + QString::number(i % 97) +
                            (i % 4 ? QStringLiteral(".txt") : QString()),
                        kinds[(i / 3) % kinds.size()], (i * 31) % 5, i % 6 ? std::optional<qint64>(1600000000 + i % 9) : std::nullopt));
    for (const char* name : {"/d/\xff", "/d/\xfe"}) {
        rows.append(row("/d/x"));
        rows.last().url = urlFromNativePath(name);
    }
    for (const char* key : {"name", "modified", "kind", "size", "created"})
        for (const bool ascending : {true, false})
            for (const bool grouped : {false, true}) {
                const SortOptions options{key, ascending, grouped};
                QList<Entry> kept, added;
                // Rows 2, 7, 12 and so on are held back as the newcomers: 120 of the 602, spread
                // over the whole list.
                for (qsizetype i = 0; i < rows.size(); ++i) (i % 5 == 2 ? added : kept).append(rows[i]);
                // Both lists are sorted under the same options first. The merge below passes over
                // each just once, so the places must not go backwards from one added row to the
                // next.
                sortEntries(kept, options);
                sortEntries(added, options);
                // Each place is an index into kept as it stands before anything is added, and the
                // new row goes in front of that row. With places 2 and 2, kept[0] and kept[1] come
                // first, then both new rows, then kept[2].
                const QList<qsizetype> places = insertionPoints(kept, added, options);
                ASSERT_EQ(places.size(), added.size());
                QList<Entry> merged;
                qsizetype next = 0;
                for (qsizetype i = 0; i < added.size(); ++i) {
                    while (next < places[i]) merged.append(kept[next++]);
                    merged.append(added[i]);
                }
                while (next < kept.size()) merged.append(kept[next++]);
                QStringList got;
                // Compared in encoded form, where the bytes 0xFF and 0xFE stay distinct. As
                // decoded text the two names are alike, and a swap of them would go unnoticed.
                for (const Entry& entry : merged) got.append(QString::fromLatin1(entry.url.toEncoded()));
                QStringList expected;
                QList<Entry> all = rows;
                sortEntries(all, options);
                for (const Entry& entry : all) expected.append(QString::fromLatin1(entry.url.toEncoded()));
                EXPECT_EQ(got, expected) << key << " ascending " << ascending << " grouped " << grouped;
            }
}

}  // namespace
