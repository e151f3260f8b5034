/*
 * Checks what the window tells the user about its folder: the item count, the message for an empty
 * or unreadable one, the count and size of the selection, the formats of the table's cells, and
 * the sort menu with the order it brings. The tests make an ExplorerFixture from a list of names,
 * in which a trailing slash makes a folder, then change files or window state and read the widgets
 * back. Where files change on disk, a refresh or a new sort comes before the rows are read. The
 * two tests that measure widths show the window first, as a label has a meaningful width only once
 * it is laid out.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

#include "ExplorerFixture.h"
#include "chrome/ControlBuilders.h"
#include "explorer/ByteCount.h"
#include "platform/TypeInfo.h"

namespace {

// What the count label shows while nothing is selected; a selection puts its own text in this
// place.
const QString hint = QStringLiteral("Ctrl+L  Path    \u2022    F1  Shortcuts");

TEST(StatusLine, CountsItemsInTheSingularForOne) {
    struct Case {
        QStringList names;
        QString status;
        QString empty;
        bool emptyShown;
    };
    const Case cases[] = {
        {{}, "0 items", "This folder is empty", true},
        {{"one.txt"}, "1 item", "This folder is empty", false},
        {{"a.txt", "b.txt", "c/"}, "3 items", "This folder is empty", false},
    };
    for (const Case& c : cases) {
        ExplorerFixture f(c.names);
        EXPECT_EQ(f.window->status->text(), c.status);
        // The label holds its text even while it is hidden, so text and visibility are checked
        // apart.
        EXPECT_EQ(f.window->emptyLabel->text(), c.empty);
        // Asks whether the label would show if the window did, which can be answered without
        // putting the window on screen.
        EXPECT_EQ(f.window->emptyLabel->isVisibleTo(f.window.get()), c.emptyShown) << c.status.toStdString();
        EXPECT_EQ(f.window->countLabel->text(), hint);
    }
}

// Offscreen tests read texts; this one checks the label has room to show its text.
TEST(StatusLine, TextIsVisibleAtItsFullWidth) {
    ExplorerFixture f({"a.txt", "b.txt"});
    ASSERT_TRUE(f.showOnScreen());
    for (int width : {640, 900, 1400}) {
        for (const QString& text : {QStringLiteral("2 items"), QStringLiteral("Searching\u2026"),
                                    QStringLiteral("12 results \u00B7 Folder + subfolders")}) {
            f.window->resize(width, 500);
            f.window->status->setText(text);
            // A new size or text reaches the label's geometry only when the layout runs. Without
            // this and the event pass after it, width() could still be the one from the round
            // before.
            f.window->layout()->activate();
            QCoreApplication::processEvents();
            EXPECT_TRUE(f.window->status->isVisible());
            EXPECT_GE(f.window->status->width(), f.window->status->fontMetrics().horizontalAdvance(text))
                << text.toStdString() << " at " << width;
        }
    }
}

// A status longer than its row ends after a whole word with an ellipsis, never inside a word,
// and shows whole in its tool tip.
TEST(StatusLine, ALongStatusIsCutAfterAWholeWord) {
    ExplorerFixture f({"a.txt"});
    ASSERT_TRUE(f.showOnScreen());
    TextLabel* status = qobject_cast<TextLabel*>(f.window->status);
    ASSERT_TRUE(status);
    const QString text = QStringLiteral("24 results \u00B7 Folder + subfolders \u00B7 some locations unavailable");
    // Keeps the test from passing on nothing: if the whole text fitted at each width, the checks
    // on the cut would never run.
    bool cutSomewhere = false;
    for (int width : {600, 720, 900, 1440}) {
        f.window->resize(width, 500);
        status->setText(text);
        f.window->layout()->activate();
        QCoreApplication::processEvents();
        const QString shown = status->shownText();
        EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->width()) << width;
        if (shown == text) continue;
        cutSomewhere = true;
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        const QString kept = shown.chopped(1);
        EXPECT_TRUE(text.startsWith(kept) && text.at(kept.size()) == ' ' && !kept.endsWith(QChar(0x00B7)))
            << shown.toStdString() << " at " << width;

        // Sending the help event asks for the tool tip at once, where a user would rest the
        // pointer on the label.
        QHelpEvent ask(QEvent::ToolTip, QPoint(4, 4), status->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(status, &ask);
        EXPECT_EQ(QToolTip::text(), text) << width;
        // The application has one tool tip for all widgets, so it is taken down before the next
        // width asks for its own.
        QToolTip::hideText();
    }
    EXPECT_TRUE(cutSomewhere) << "the narrowest window has no room for the whole status";
}

TEST(StatusLine, FilterWithoutMatchesSaysSo) {
    ExplorerFixture f({"report.txt", "Prep", "zz"});
    // "REP" finds "Prep" as well as "report.txt": the filter matches anywhere in a name and
    // ignores case.
    f.window->search->setText("REP");
    f.window->refresh();
    EXPECT_EQ(f.shownNames(), QStringList({"Prep", "report.txt"}));
    f.window->search->setText("nothing");
    f.window->refresh();
    EXPECT_EQ(f.window->emptyLabel->text(), "No matching items in this folder");
    EXPECT_EQ(f.window->status->text(), "0 items");
}

TEST(StatusLine, SelectionShowsCountAndTotalSize) {
    ExplorerFixture f({"a.bin", "b.bin", "sub/"});
    // Units count in thousands: 1,500,000 bytes read as 1.5 MB. With the 700 bytes of b.bin the
    // sum is 1,500,700, which rounds to the same text, so only the count changes.
    QFile::resize(f.dir.path("a.bin"), 1500000);
    QFile::resize(f.dir.path("b.bin"), 700);
    f.window->refresh();
    f.select({"a.bin"});
    EXPECT_EQ(f.window->countLabel->text(), QStringLiteral("1 selected  \u00B7  1.5 MB"));
    f.select({"a.bin", "b.bin"});
    EXPECT_EQ(f.window->countLabel->text(), QStringLiteral("2 selected  \u00B7  1.5 MB"));
    f.select({"sub"});
    EXPECT_EQ(f.window->countLabel->text(), QStringLiteral("1 selected  \u00B7  0 bytes")) << "a folder's own size";
    f.select({});
    EXPECT_EQ(f.window->countLabel->text(), hint);
}

TEST(Refresh, KeepsTheSelectionByPathAndDropsRenamedItems) {
    ExplorerFixture f({"a.txt", "b.txt", "c.txt"});
    f.select({"a.txt", "c.txt"});
    f.window->reverseSort();  // re-sorts through a refresh
    EXPECT_EQ(f.shownNames(), QStringList({"c.txt", "b.txt", "a.txt"}));
    EXPECT_EQ(f.selectedNames(), QStringList({"c.txt", "a.txt"}));
    // d.txt is the same file under a new path. As the selection is kept by path, the row does not
    // inherit it, and c.txt alone stays selected.
    ASSERT_TRUE(QFile::rename(f.dir.path("a.txt"), f.dir.path("d.txt")));
    f.window->refresh();
    EXPECT_EQ(f.selectedNames(), QStringList({"c.txt"}));
}

TEST(Refresh, UnreadableFolderEmptiesTheListAndKeepsTheChrome) {
    ExplorerFixture f({"sub/", "sub/x.txt"});
    f.window->navigate(QUrl::fromLocalFile(f.dir.path("sub")), true);
    ASSERT_EQ(f.shownNames(), QStringList({"x.txt"}));
    // The refresh follows the removal directly, with no event loop run by the test in between, so
    // the window is still on "sub" when it finds the folder unreadable, and its title still names
    // it.
    ASSERT_TRUE(QDir(f.dir.path("sub")).removeRecursively());
    f.window->refresh();
    EXPECT_TRUE(f.window->entries.isEmpty());
    EXPECT_EQ(f.window->emptyLabel->text(), "Cannot read this folder");
    EXPECT_EQ(f.window->windowTitle(), QStringLiteral("sub \u2014 Tarnwell"));
}

TEST(Table, ShowsNamesDatesKindsAndSizesInTheirFormats) {
    ExplorerFixture f({"notes.txt", "sub/"});
    QFile::resize(f.dir.path("notes.txt"), 2048);
    {
        QFile file(f.dir.path("notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Set after the resize, since changing the size gives the file a new modification time.
        // The enclosing block closes the file before the refresh reads it.
        file.setFileTime(QDateTime(QDate(2024, 3, 7), QTime(21, 5)), QFileDevice::FileModificationTime);
    }
    f.window->refresh();
    FileTableModel* rows = f.window->table->rows();
    // Finds the cell by file name and column key, so the checks do not depend on the order of rows
    // or columns.
    const auto text = [&](const QString& name, const QString& key) {
        return rows->index(f.rowOf(name), FileTableModel::columnOf(key)).data().toString();
    };
    EXPECT_EQ(text("notes.txt", "name"), "notes.txt");
    EXPECT_EQ(text("notes.txt", "modified"), "3/7/2024 9:05 PM");
    // The expected text is whatever TypeInfo answers, not a fixed one. The next check rules out
    // that both sides agree on a bare "File".
    EXPECT_EQ(text("notes.txt", "kind"), TypeInfo::kindForFile("notes.txt"));
    EXPECT_NE(text("notes.txt", "kind"), "File");
    EXPECT_EQ(text("notes.txt", "size"), "2 KB");
    EXPECT_EQ(text("sub", "size"), "") << "folders show no size";
    EXPECT_EQ(text("sub", "kind"), "Folder");
    const QModelIndex size = rows->index(0, FileTableModel::columnOf("size"));
    // The role holds horizontal and vertical flags in one number, so the right-align bit is tested
    // on its own.
    EXPECT_TRUE(size.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_EQ(f.window->table->rowHeight(), 32);
    f.window->compact = true;
    EXPECT_EQ(f.window->table->rowHeight(), 24);
}

TEST(Sorting, MenuCommandsAndHeaderClicks) {
    ExplorerFixture f({"x10.txt", "x2.txt", "big.png"});
    QFile::resize(f.dir.path("big.png"), 5000);
    Explorer& w = *f.window;
    EXPECT_EQ(f.shownNames(), QStringList({"big.png", "x2.txt", "x10.txt"}));

    // The caller owns the menu it gets, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(w.makeSortMenu());
    QStringList titles;
    for (QAction* item : menu->actions()) titles.append(item->isSeparator() ? "-" : item->text());
    // The seventh item names the direction not in force: "Descending" while the sort ascends,
    // "Ascending" once it has been reversed.
    EXPECT_EQ(titles, QStringList({"Name", "Date modified", "Type", "Size", "Date created", "-", "Descending", "-",
                                   "Group by"}));
    EXPECT_TRUE(menu->actions()[0]->isChecked());

    // Takes the same numbers as sortKeyForTag, where 3 is the size. At 5000 bytes big.png is the
    // largest file, so it comes last ascending and first descending.
    w.sortChoice(3);
    EXPECT_EQ(w.sortKey, "size");
    EXPECT_TRUE(w.ascending);
    EXPECT_EQ(f.shownNames().last(), "big.png");
    w.sortChoice(3);
    EXPECT_TRUE(w.ascending) << "choosing the same key keeps the direction";
    w.reverseSort();
    EXPECT_FALSE(w.ascending);
    EXPECT_EQ(f.shownNames().first(), "big.png");
    // A menu's texts are those of the moment it was made, so a new one is built to see the changed
    // direction.
    menu.reset(w.makeSortMenu());
    EXPECT_EQ(menu->actions()[6]->text(), "Ascending");

    // A header click on the name column sorts by name ascending.
    w.table->header()->setSortIndicator(FileTableModel::columnOf("name"), Qt::AscendingOrder);
    EXPECT_EQ(w.sortKey, "name");
    EXPECT_TRUE(w.ascending);
    EXPECT_EQ(f.shownNames(), QStringList({"big.png", "x2.txt", "x10.txt"}));

    // Turns grouping on and also stores it in Defaults, from where the second window made below
    // picks it up. Inside each group the order by name stays.
    w.groupChoice(1);
    EXPECT_TRUE(w.groupByType);
    EXPECT_EQ(Defaults::standard().boolValue("sort.groupByType.v1"), true);
    EXPECT_EQ(f.shownNames(), QStringList({"x2.txt", "x10.txt", "big.png"})) << "Plain text before PNG image";
    Explorer later(QUrl::fromLocalFile(f.dir.path()));
    EXPECT_TRUE(later.groupByType) << "a new window reads the grouping";
}

}  // namespace
