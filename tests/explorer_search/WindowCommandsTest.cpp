/*
 * Drives real Explorer windows through their methods, menus and widgets, and reads the outcome
 * from public fields and labels. A scoped search sets the status to "Searching…" at once and
 * replaces it with a results line when the engine completes, so the search tests poll that label
 * while the event loop runs. Menus are built anew on each request and owned by the test; to see
 * changed state, a test asks for another one. The rest covers the details pane, closing during a
 * transfer, and edit commands.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "chrome/SmoothScrolling.h"
#include "explorer/ExplorerDetailsPane.h"
#include "explorer/ExplorerSearch.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "common/Waiting.h"

namespace {

// Separators come out as "-", so an unexpected one makes an exact list comparison fail.
QStringList titles(const QMenu& menu) {
    QStringList result;
    for (QAction* item : menu.actions()) result.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    return result;
}

// Takes the first action whose title is exactly this, or null if there is none. Callers trigger
// the result directly, so the title must be one the menu holds.
QAction* item(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions())
        if (action->text() == title) return action;
    return nullptr;
}

// Joined in menu order. Comparing the whole string therefore also proves that nothing else is
// checked.
QString checkedTitles(QMenu& menu) {
    QStringList on;
    for (QAction* action : menu.actions())
        if (action->isChecked()) on.append(action->text());
    return on.join(", ");
}

}  // namespace

TEST(SearchBox, ScopeMenuShowsTheThreeScopesWithOneCheckMark) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    std::unique_ptr<QMenu> menu(window.makeSearchScopeMenu());
    EXPECT_EQ(titles(*menu), (QStringList{"This folder only", "This folder and subfolders", "This Computer (indexed locations)"}));
    EXPECT_EQ(checkedTitles(*menu), "This folder only");
    // Triggering the entry goes through the same path as a click, so this checks the wiring from
    // menu to scope as well as the labels.
    item(*menu, "This Computer (indexed locations)")->trigger();
    EXPECT_EQ(window.searchScope, 2);
    EXPECT_EQ(window.searchScopeButton->toolTip(), "Search: this computer (indexed locations)");
    EXPECT_EQ(window.searchScopeButton->accessibleName(), "Search: this computer (indexed locations)");
    window.changeSearchScope(1);
    EXPECT_EQ(window.searchScopeButton->toolTip(), "Search: folder and subfolders");
    // The scope was changed without the menu this time, and a newly built one must show it.
    std::unique_ptr<QMenu> again(window.makeSearchScopeMenu());
    EXPECT_EQ(checkedTitles(*again), "This folder and subfolders");
}

TEST(SearchBox, AScopedSearchShowsSearchingThenTheResultsLine) {
    TestDir dir({"Projects/report.txt", "Projects/deep/sub/Report-2.txt", "Projects/other.txt"});
    Explorer window(QUrl::fromLocalFile(dir.path("Projects")));
    // Assigned directly, so nothing is searched until the text is set and the search is started
    // below.
    window.searchScope = 1;
    window.search->setText("REPORT");
    window.startScopedSearch();
    // Read before the event loop runs: status, title and the emptied list must all change within
    // the call itself.
    EXPECT_EQ(window.status->text(), "Searching…");
    EXPECT_EQ(window.windowTitle(), "Search — Projects");
    EXPECT_TRUE(window.entries.isEmpty());
    // The list is empty here only because the answer is pending, so the "No matching items" label
    // must not show yet.
    EXPECT_TRUE(window.emptyLabel->isHidden());
    ASSERT_TRUE(waitUntil([&] { return window.status->text() != "Searching…"; }));
    // "REPORT" matches report.txt and deep/sub/Report-2.txt regardless of case, and other.txt does
    // not count.
    EXPECT_EQ(window.status->text(), "2 results · Folder + subfolders");
    EXPECT_EQ(window.entries.size(), 2);
    EXPECT_TRUE(window.emptyLabel->isHidden());

    window.search->setText("nothing-like-this");
    // This puts "Searching…" back at once. Without that, the wait below would be satisfied by the
    // previous results line.
    window.startScopedSearch();
    ASSERT_TRUE(waitUntil([&] { return window.status->text() != "Searching…"; }));
    EXPECT_EQ(window.status->text(), "0 results · Folder + subfolders");
    EXPECT_EQ(window.emptyLabel->text(), "No matching items");
    EXPECT_FALSE(window.emptyLabel->isHidden());
}

TEST(SearchBox, AWholeComputerSearchIsTitledForTheComputer) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    window.searchScope = 2;
    window.search->setText("no-such-name-anywhere-5521");
    window.startScopedSearch();
    // The title names the computer and not the open folder, because the folder does not bound this
    // scope.
    EXPECT_EQ(window.windowTitle(), "Search — This Computer");
    // Allows 20 seconds instead of the default 5, as this scope reaches far beyond the small test
    // folder.
    ASSERT_TRUE(waitUntil([&] { return window.status->text() != "Searching…"; }, 20000));
    EXPECT_EQ(window.status->text(), "0 results · This Computer · indexed locations");
}

// Results of an earlier text never replace those of a later one.
TEST(SearchBox, OnlyTheLatestTextsResultsAreShown) {
    TestDir dir({"alpha-1.txt", "alpha-2.txt", "beta.txt"});
    Explorer window(QUrl::fromLocalFile(dir.path()));
    window.searchScope = 1;
    window.search->setText("alpha");
    window.startScopedSearch();
    // Stops 100 ms short of the engine's pause, so the second text replaces the first while that
    // search is still waiting to begin.
    spin(ExplorerSearch::pauseMilliseconds - 100);
    window.search->setText("beta");
    window.startScopedSearch();
    ASSERT_TRUE(waitUntil([&] { return window.status->text() != "Searching…"; }));
    // Leaves time for a late "alpha" result, which would turn the single row into two.
    spin(500);
    ASSERT_EQ(window.entries.size(), 1);
    EXPECT_EQ(window.entries.first().name(), "beta.txt");
    EXPECT_EQ(window.status->text(), "1 result · Folder + subfolders");
}

// A search still running when the window lists something else never lands on that listing.
TEST(SearchBox, AStaleScopedSearchNeverReplacesTheNextListing) {
    TestDir dir({"A/sub/match-a.txt", "B/one.txt", "B/two.txt"});
    // `leave` is the action that abandons the search, while `shown` and `status` are what the
    // window must display afterwards. Folder A holds only "sub" at its top level, so clearing must
    // give that one item, and a stale result would show match-a.txt instead.
    struct Case {
        const char* what;
        std::function<void(Explorer&)> leave;
        QStringList shown;
        QString status;
    } cases[] = {
        {"going to another folder", [&](Explorer& w) { w.navigate(QUrl::fromLocalFile(dir.path("B")), true); },
         {"one.txt", "two.txt"}, "2 items"},
        {"clearing the search", [](Explorer& w) { w.clearSearch(); }, {"sub"}, "1 item"},
    };
    for (const Case& c : cases) {
        Explorer window(QUrl::fromLocalFile(dir.path("A")));
        window.changeSearchScope(1);
        // Setting the text is enough to start a search once the scope is set: the status already
        // reads "Searching…" without a further call.
        window.search->setText("match");
        EXPECT_EQ(window.status->text(), "Searching…") << c.what;
        c.leave(window);
        // Runs past the engine's pause with 400 ms to spare, by which time an uncancelled search
        // would have delivered its row.
        spin(ExplorerSearch::pauseMilliseconds + 400);
        QStringList shown;
        for (const Entry& entry : window.entries) shown.append(entry.name());
        // Sorted so that the comparison does not depend on the window's own order.
        shown.sort();
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(window.status->text(), c.status) << c.what;
    }
}

// Return in the search field searches again: the results pick up items made since, here in a
// subfolder, where the watch of the shown folder does not look.
TEST(SearchBox, ReturnSearchesAgain) {
    TestDir dir({"Projects/sub/match-1.txt"});
    Explorer window(QUrl::fromLocalFile(dir.path("Projects")));
    window.resize(900, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.changeSearchScope(1);
    window.focusSearch();
    QTest::keyClicks(window.search, "match");
    // Waits for the complete results line, so that the single match is settled before the second
    // file appears.
    ASSERT_TRUE(waitUntil([&] { return window.status->text() == "1 result · Folder + subfolders"; }));
    dir.create({"Projects/sub/match-2.txt"});
    // Return does not change the text, so the new search can only come from the key itself.
    QTest::keyClick(window.search, Qt::Key_Return);
    EXPECT_EQ(window.status->text(), "Searching…");
    ASSERT_TRUE(waitUntil([&] { return window.status->text() != "Searching…"; }));
    EXPECT_EQ(window.status->text(), "2 results · Folder + subfolders");
    EXPECT_EQ(window.search->text(), "match");
}

// The text lives in two places, the field and the active tab's query, and clearing must empty both
// or they would disagree.
TEST(SearchBox, ClearingEmptiesTheFieldAndTheTabsQuery) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    window.search->setText("abc");
    window.searchChanged();
    EXPECT_EQ(window.tabs[window.active].query, "abc");
    window.clearSearch();
    EXPECT_TRUE(window.search->text().isEmpty());
    EXPECT_TRUE(window.tabs[window.active].query.isEmpty());
}

TEST(ToolbarMenus, ViewMenuCarriesTheWindowsState) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    std::unique_ptr<QMenu> menu(window.makeViewMenu());
    const QStringList all = titles(*menu);
    // Only the last five titles and the first are compared, which leaves the view modes in between
    // free to change.
    EXPECT_EQ(all.mid(all.size() - 5),
              (QStringList{"Standard rows", "Compact view", "Details pane", "Preview pane", "Hidden items"}));
    EXPECT_EQ(all.first(), "Extra large icons");
    EXPECT_EQ(checkedTitles(*menu), "Details, Standard rows");

    // Moves away from mode 6, the one checked as "Details", so that the return to it below is the
    // work of "Compact view" alone.
    window.setViewMode(7);
    item(*menu, "Compact view")->trigger();
    EXPECT_EQ(window.viewMode, 6);
    EXPECT_TRUE(window.compact);
    EXPECT_EQ(window.fileRowHeight(), 23);
    std::unique_ptr<QMenu> after(window.makeViewMenu());
    EXPECT_EQ(checkedTitles(*after), "Details, Compact view");

    // The entry is a toggle: the second trigger goes back to standard rows and a height of 30
    // instead of 23.
    item(*after, "Compact view")->trigger();
    EXPECT_FALSE(window.compact);
    EXPECT_EQ(window.fileRowHeight(), 30);
    // Unlike the toggle above, this may be repeated: with standard rows already on, it changes
    // nothing.
    window.standardRows();
    EXPECT_FALSE(window.compact);
    EXPECT_EQ(window.viewMode, 6);

    item(*after, "Hidden items")->trigger();
    EXPECT_TRUE(window.showHidden);
}

TEST(ToolbarMenus, MoreAndNewMenusListTheirCommands) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    std::unique_ptr<QMenu> more(window.makeMoreMenu());
    EXPECT_EQ(titles(*more), (QStringList{"Copy path", "Show in Folder", "Keyboard shortcuts"}));
    std::unique_ptr<QMenu> made(window.makeNewMenu());
    EXPECT_EQ(titles(*made), (QStringList{"Folder", "Text document"}));
    // Commands in this menu must stay available while a transfer runs, so it is built again in the
    // busy state.
    window.beginBusy();
    std::unique_ptr<QMenu> busyMore(window.makeMoreMenu());
    for (QAction* action : busyMore->actions()) EXPECT_TRUE(action->isEnabled());
}

TEST(DetailsPane, DescribesNothingOneOrManyItems) {
    // The size format is passed in, so the expected texts do not depend on how the window words
    // sizes.
    auto bytes = [](qint64 size) { return QString::number(size) + " bytes"; };
    Entry folder;
    folder.url = QUrl::fromLocalFile("/home/u/Projects");
    folder.directory = true;
    folder.kind = "Folder";
    // 14:07 on 5 March appears as "3/5/2024 2:07 PM": month first, no leading zeros, 12-hour
    // clock. The folder's text ends there, with no size section.
    folder.modified = QDateTime(QDate(2024, 3, 5), QTime(14, 7));
    DetailsTexts texts = detailsTexts({folder}, "/home/u", bytes);
    EXPECT_EQ(texts.title, "Projects");
    EXPECT_EQ(texts.path, "/home/u/Projects");
    EXPECT_EQ(texts.meta, "Type\nFolder\n\nModified\n3/5/2024 2:07 PM");
    EXPECT_EQ(texts.image, DetailsTexts::Image::FolderGlyph);

    // No modification time is set, so the text shows a dash in its place and keeps the heading.
    Entry file;
    file.url = QUrl::fromLocalFile("/home/u/a.txt");
    file.size = 1000;
    file.kind = "Plain text document";
    texts = detailsTexts({file}, "/home/u", bytes);
    EXPECT_EQ(texts.meta, "Type\nPlain text document\n\nModified\n—\n\nSize\n1000 bytes");
    EXPECT_EQ(texts.image, DetailsTexts::Image::FileIcon);

    Entry other = file;
    other.url = QUrl::fromLocalFile("/home/u/b.txt");
    other.size = 2000;
    // Sizes are summed over files only: 1000 + 2000 gives 3000, and the folder adds nothing. The
    // path line shows the folder passed in and not that of an item.
    texts = detailsTexts({file, other, folder}, "/home/u", bytes);
    EXPECT_EQ(texts.title, "3 items selected");
    EXPECT_EQ(texts.path, "/home/u");
    EXPECT_EQ(texts.meta, "Files total\n3000 bytes");
    EXPECT_EQ(texts.image, DetailsTexts::Image::Several);

    // With folders alone the total is still written, as zero.
    EXPECT_EQ(detailsTexts({folder, folder}, "/home/u", bytes).meta, "Files total\n0 bytes");
    // The path "/" has no last component to use as a title, so a fixed name stands in for it.
    Entry root = folder;
    root.url = QUrl::fromLocalFile("/");
    EXPECT_EQ(detailsTexts({root}, "/", bytes).title, "File System");
}

TEST(DetailsPane, OpensOnTheCurrentFolderAndClosesThePreview) {
    TestDir dir({"Music/"});
    Explorer window(QUrl::fromLocalFile(dir.path("Music")));
    window.configureDetailsPane();
    EXPECT_TRUE(window.detailsScroll->isHidden());
    // Set directly to act as an open preview. The two panes exclude each other, so opening the
    // details must switch it off.
    window.previewVisible = true;
    window.toggleDetails();
    EXPECT_TRUE(window.detailsVisible);
    EXPECT_FALSE(window.previewVisible);
    EXPECT_FALSE(window.detailsScroll->isHidden());
    // Nothing is selected, so the pane describes the folder being shown.
    EXPECT_EQ(window.detailsTitle->text(), "Music");
    EXPECT_EQ(window.detailsPath->text(), dir.path("Music"));
    // The date itself is left out of the comparison, as it depends on when the folder was made.
    EXPECT_TRUE(window.detailsMeta->text().startsWith("Type\nFolder\n\nModified\n"));
    EXPECT_FALSE(window.detailsMeta->text().contains("Size"));
    window.toggleDetails();
    EXPECT_TRUE(window.detailsScroll->isHidden());
}

TEST(WindowDelegate, ABusyWindowRefusesToClose) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    window.show();
    // Dialogs are scripted from here on, so the refusals can be read back as records. Earlier
    // records are cleared because the count matters below.
    Dialogs::startScript();
    Dialogs::clearRecords();
    // Busy states nest: two begins need two ends, so after the first endBusy the window must still
    // refuse.
    window.beginBusy();
    window.beginBusy();
    EXPECT_FALSE(window.close());
    window.endBusy();
    window.closeWindow();
    EXPECT_TRUE(window.isVisible());
    const auto records = Dialogs::records();
    // One record for close() and one for closeWindow(): both ways of closing are refused with a
    // message.
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].title, "Transfer in progress");
    EXPECT_EQ(records[0].text, "Wait for the current transfer to finish before closing this window.");
    window.endBusy();
    bool closing = false;
    QObject::connect(&window, &Explorer::windowClosing, [&] { closing = true; });
    // The last endBusy has released the window, so the same call now succeeds and announces itself
    // through windowClosing.
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(closing);
    Dialogs::stopScript();
}

TEST(WindowDelegate, EditCommandsGoToTheFocusedTextField) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    window.show();
    window.activateWindow();
    window.search->setText("typed");
    window.search->setFocus();
    // Focus is granted by the window system and may come late, hence the 30-second limit. The
    // command acts on the focused field, so going on without it would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return window.search->hasFocus(); }, 30000));
    // Focusing a field may select its text, so the selection is cleared first. What is selected
    // afterwards then comes from the command.
    window.search->deselect();
    window.editMenuAction(3);
    EXPECT_EQ(window.search->selectedText(), "typed");
}
