// A selection of many rows kept across what lists the rows again: it stays one range for each
// run of neighbouring rows, so selecting every row is one range, however many rows there are.
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "ExplorerFixture.h"
#include "common/Waiting.h"
#include "explorer/ByteCount.h"
#include "explorer/KeptSelection.h"
#include "explorer/TableSelection.h"
#include "platform/NativePath.h"

namespace {

constexpr int itemCount = 20000;

// A window on a folder of `itemCount` empty files, "item 0.txt" and on.
struct LargeFolder : ExplorerFixture {
    LargeFolder() : ExplorerFixture({}) {
        for (int i = 0; i < itemCount; ++i) {
            const QByteArray path = QFile::encodeName(dir.path(QStringLiteral("item %1.txt").arg(i)));
            const int fd = open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
        window->refresh();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        window->handle(&event);
    }

    qsizetype ranges() const { return window->table->selectionModel()->selection().size(); }
};

TEST(LargeSelection, EveryRowSelectedStaysOneRangeThroughWhatListsTheRowsAgain) {
    struct Case {
        const char* what;
        std::function<void(LargeFolder&)> act;
    };
    const Case cases[] = {
        {"refresh (F5)", [](LargeFolder& f) { f.press(Qt::Key_F5); }},
        {"Escape", [](LargeFolder& f) { f.press(Qt::Key_Escape); }},
        {"a click on the Size header",
         [](LargeFolder& f) {
             f.window->table->header()->setSortIndicator(FileTableModel::columnOf("size"), Qt::DescendingOrder);
         }},
        {"a search text every name matches", [](LargeFolder& f) { f.window->search->setText("item"); }},
    };
    LargeFolder f;
    ASSERT_EQ(f.window->entries.size(), itemCount);
    f.press(Qt::Key_A, Qt::ControlModifier);
    for (const Case& c : cases) {
        c.act(f);
        EXPECT_EQ(f.window->entries.size(), itemCount) << c.what;
        EXPECT_EQ(f.window->selectedCount(), itemCount) << c.what;
        EXPECT_EQ(f.ranges(), 1) << c.what;
        EXPECT_TRUE(f.window->countLabel->text().startsWith(QStringLiteral("20,000 selected"))) << c.what;
    }
    EXPECT_EQ(f.window->sortKey, "size") << "the header click sorted";
}

TEST(LargeSelection, ARefreshKeepsOneRangeForEachRunOfSelectedRows) {
    LargeFolder f;
    const std::set<int> chosen = [] {
        std::set<int> rows;
        for (int row = 0; row < 5000; ++row) rows.insert(row);
        for (int row = 9000; row < 15000; ++row) rows.insert(row);
        rows.insert(17000);
        return rows;
    }();
    selectExactly(f.window->table, chosen);
    const QStringList before = f.selectedNames();
    ASSERT_EQ(f.ranges(), 3);

    // A new item lands inside the second run and is not selected: it splits that run in two.
    const int fd = open(QFile::encodeName(f.dir.path("item 10000a.txt")).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    f.window->refresh();
    EXPECT_EQ(f.selectedNames(), before);
    EXPECT_EQ(f.ranges(), 4);
}

TEST(LargeSelection, AScatteredSelectionChangesWholeAndTheWindowFollows) {
    LargeFolder f;
    std::set<int> everyOther;
    for (int row = 0; row < itemCount; row += 2) everyOther.insert(row);
    selectExactly(f.window->table, everyOther);
    ASSERT_EQ(f.ranges(), itemCount / 2);
    QItemSelectionModel* selection = f.window->table->selectionModel();
    const QAbstractItemModel* rows = f.window->table->model();

    selection->select(rows->index(1, 0), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    EXPECT_EQ(f.window->selectedCount(), itemCount / 2 + 1) << "a Ctrl+click adds its row";
    EXPECT_TRUE(selection->isRowSelected(1));
    EXPECT_TRUE(f.window->countLabel->text().startsWith(QStringLiteral("10,001 selected")));
    selection->select(rows->index(0, 0), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    EXPECT_FALSE(selection->isRowSelected(0)) << "and takes one away";
    EXPECT_EQ(f.window->selectedCount(), itemCount / 2);

    f.press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.window->selectedCount(), itemCount);
    EXPECT_EQ(f.ranges(), 1);
    EXPECT_TRUE(f.window->countLabel->text().startsWith(QStringLiteral("20,000 selected")));

    selectExactly(f.window->table, everyOther);
    selection->select(rows->index(7, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(f.window->selectedCount(), 1) << "a plain click leaves its row alone selected";
    EXPECT_TRUE(selection->isRowSelected(7));
    EXPECT_TRUE(f.window->countLabel->text().startsWith(QStringLiteral("1 selected")));
}

// Items removed, rewritten and made by another program while a selection lies scattered over
// thousands of runs: the window takes the changes in, and the selection is exactly the items
// selected before that are still there (a rewritten one included), one range per run of rows.
TEST(LargeSelection, ChangesTakenInUnderAScatteredSelectionKeepExactlyWhatIsStillThere) {
    struct Case {
        const char* what;
        int removedEvery;  // every so many items by number is removed
        int removedCount;  // up to so many of them
    };
    const Case cases[] = {
        {"a tenth of the items removed (the table starts again)", 10, itemCount},
        {"a few removed (rows taken out where they are)", 997, 12},
    };
    for (const Case& c : cases) {
        LargeFolder f;
        // Chosen so that runs of every length from one row up come and go.
        std::set<int> chosen;
        for (int row = 0; row < itemCount; ++row)
            if ((row * 7919) % 13 < 5) chosen.insert(row);
        selectExactly(f.window->table, chosen);
        ASSERT_GT(f.ranges(), 1000) << c.what;
        QSet<QString> selectedBefore;
        for (const QString& name : f.selectedNames()) selectedBefore.insert(name);

        QSet<QString> removed;
        for (int i = 3, n = 0; i < itemCount && n < c.removedCount; i += c.removedEvery, ++n) {
            const QString name = QStringLiteral("item %1.txt").arg(i);
            ASSERT_EQ(unlink(QFile::encodeName(f.dir.path(name)).constData()), 0) << qPrintable(name);
            removed.insert(name);
        }
        // Written into: their rows go and come back with the new size.
        QStringList rewritten;
        for (int i = 5; rewritten.size() < 3; i += 10)
            if (selectedBefore.contains(QStringLiteral("item %1.txt").arg(i)))
                rewritten.append(QStringLiteral("item %1.txt").arg(i));
        for (const QString& name : rewritten) {
            const int fd = open(QFile::encodeName(f.dir.path(name)).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, "more", 4), 4);
            close(fd);
        }
        const int made = open(QFile::encodeName(f.dir.path("item 4a.txt")).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(made, 0);
        close(made);

        // More names than one take-in holds come in parts, the rest with the watcher's next reports.
        f.window->takeInChanges();
        ASSERT_TRUE(waitUntilEqual([&] { return f.window->entries.size(); }, itemCount - removed.size() + 1)) << c.what;
        std::set<int> expected;
        for (int row = 0; row < f.window->entries.size(); ++row) {
            const QString name = f.window->entries[row].name();
            if (selectedBefore.contains(name) && !removed.contains(name)) expected.insert(row);
        }
        EXPECT_EQ(selectedRows(f.window->table), expected) << c.what;
        for (const QString& name : rewritten)
            EXPECT_EQ(f.window->entries[f.rowOf(name)].size, 4) << c.what << ": " << qPrintable(name);
        EXPECT_EQ(f.ranges(), rowRanges(f.window->table->model(), expected).size()) << c.what;
        EXPECT_TRUE(f.window->countLabel->text().startsWith(formatGroupedNumber(qint64(expected.size())) + " selected")) << c.what;
    }
}

// The rows of a change found in the selection's runs with one walk along both.
TEST(TableSelection, RowsInRunsAreThoseInsideARun) {
    struct Case {
        const char* what;
        QList<qsizetype> rows;
        std::vector<RowRun> runs;
        QList<qsizetype> expected;
    };
    const Case cases[] = {
        {"no runs", {0, 5, 9}, {}, {}},
        {"no rows", {}, {{0, 4}}, {}},
        {"ends of runs count", {2, 4, 5, 6, 8, 10}, {{2, 4}, {8, 8}}, {2, 4, 8}},
        {"rows before, between and after the runs", {0, 3, 7, 12, 20}, {{1, 2}, {5, 6}, {9, 11}}, {}},
        {"several runs passed between two rows", {0, 30}, {{1, 1}, {3, 3}, {5, 5}, {30, 31}}, {30}},
        {"many rows in one run", {10, 11, 12, 13, 14}, {{0, 100}}, {10, 11, 12, 13, 14}},
        {"a run beyond the last row", {1, 2}, {{0, 0}, {50, 60}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(rowsInRuns(c.rows, c.runs), c.expected) << c.what;
}

TEST(KeptSelection, FindsTheSameItemsByPath) {
    const auto at = [](const QByteArray& path) { return urlFromNativePath(path); };
    const auto rows = [](const QList<QUrl>& urls) {
        QList<Entry> entries;
        for (const QUrl& url : urls) entries.append(Entry(url, std::nullopt, QString()));
        return entries;
    };
    struct Case {
        const char* what;
        QList<QUrl> kept;
        QList<QUrl> listed;
        std::set<int> expected;
    };
    const Case cases[] = {
        {"in another order", {at("/d/a"), at("/d/c")}, {at("/d/c"), at("/d/b"), at("/d/a")}, {0, 2}},
        {"an item gone and one new", {at("/d/a"), at("/d/gone")}, {at("/d/new"), at("/d/a")}, {1}},
        {"a URL written another way", {QUrl(QStringLiteral("file:///d/%61%20b"))}, {at("/d/x"), at("/d/a b")}, {1}},
        {"names apart only in bytes that are not UTF-8", {at("/d/\xe9")}, {at("/d/\xe8"), at("/d/\xe9")}, {1}},
        {"nothing kept", {}, {at("/d/a")}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeptSelection(c.kept).rowsIn(rows(c.listed)), c.expected) << c.what;
}

}  // namespace
