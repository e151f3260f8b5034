/*
 * Drives a whole Explorer window over temporary folders and checks where it ends up: the folder
 * shown, the tab's history and index, the stored "lastFolder" and the list's scroll position. A
 * move made with navigate(url, true) adds to the history; one made with false expects the tab's
 * index to be set first and leaves the list of folders as it is. The last folder is saved late, so
 * a test calls Explorer::finishRememberingLastFolder() before it reads the stored value. Tests
 * that scroll or click show the window first, because rows and scroll ranges need a real layout.
 */
#include "common/Waiting.h"
#include <gtest/gtest.h>

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <QLineEdit>
#include <QTest>

#include "ExplorerFixture.h"
#include "chrome/SmoothScrolling.h"
#include "platform/FileSystem.h"
#include "platform/FirstFrame.h"
#include "views/ExplorerIconView.h"

namespace {

// Asks for the home folder at each call, so a table that uses it has to be built after
// usePrivateHome() has run.
QString home() { return fm.homePath(); }

// A given folder decides alone: when it is missing or is a file the window opens at home, even if
// lastFolder is good. lastFolder counts only when nothing was given, and it too must be an
// existing folder.
TEST(StartFolder, GivenThenLastFolderThenHome) {
    TestDir dir({"given/", "last/", "file.txt"});
    usePrivateHome();
    Defaults::resetForTesting();
    struct Case {
        const char* what;
        std::optional<QString> given;
        std::optional<QString> lastFolder;
        QString expected;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, home()},
        {"given wins over lastFolder", dir.path("given"), dir.path("last"), dir.path("given")},
        {"lastFolder without a given folder", std::nullopt, dir.path("last"), dir.path("last")},
        {"a missing given folder goes home, not to lastFolder", dir.path("gone"), dir.path("last"), home()},
        {"a deleted lastFolder goes home", std::nullopt, dir.path("gone"), home()},
        {"a given file is no folder", dir.path("file.txt"), dir.path("last"), home()},
        {"a lastFolder that is a file is no folder", std::nullopt, dir.path("file.txt"), home()},
    };
    for (const Case& c : cases) {
        // The stored value outlives each window, so a case without a lastFolder has to remove the
        // one set by the case before it.
        if (c.lastFolder) Defaults::standard().setString("lastFolder", *c.lastFolder);
        else Defaults::standard().remove("lastFolder");
        Explorer window(c.given ? std::optional<QUrl>(QUrl::fromLocalFile(*c.given)) : std::nullopt);
        EXPECT_EQ(window.current().toLocalFile(), c.expected) << c.what;
        ASSERT_EQ(window.tabs.size(), 1) << c.what;
        EXPECT_EQ(window.tabs[0].history.size(), 1) << c.what;
        EXPECT_EQ(window.tabs[0].index, 0) << c.what;
        // An unusable lastFolder stays stored as well: with the deleted folder "gone" the window
        // shows home, yet the key still holds the path of "gone".
        EXPECT_EQ(Defaults::standard().stringValue("lastFolder"), c.lastFolder) << c.what << ": construction writes nothing";
    }
}

// Follows one tab's list through new folders, a move back and a new branch. The start folder is
// the first entry, so opening a and b gives [root, a, b] with index 2.
TEST(Navigation, RecordsHistoryAndDropsTheForwardPart) {
    ExplorerFixture f({"a/", "b/", "c/", "a/inside.txt"});
    Explorer& w = *f.window;
    const QUrl root = QUrl::fromLocalFile(f.dir.path());
    w.navigate(QUrl::fromLocalFile(f.dir.path("a")), true);
    w.navigate(QUrl::fromLocalFile(f.dir.path("b")), true);
    EXPECT_EQ(w.tabs[0].history.size(), 3);
    EXPECT_EQ(w.tabs[0].index, 2);
    // b is empty while a holds inside.txt, so a name left over from the previous folder would show
    // up here.
    EXPECT_EQ(f.shownNames(), QStringList());

    // Two steps back, the way the history commands do it, then a new folder.
    w.tabs[0].index = 0;
    // The index is already 0, and false tells navigate to show that entry without recording it;
    // with true, the entries for a and b would be dropped here.
    w.navigate(w.tabs[0].history[0], false);
    EXPECT_EQ(w.current(), root);
    EXPECT_EQ(w.tabs[0].history.size(), 3) << "a move without history keeps the list";
    // From index 0 of [root, a, b] a recorded move first cuts everything after the index, then
    // appends: [root, c], index 1.
    w.navigate(QUrl::fromLocalFile(f.dir.path("c")), true);
    EXPECT_EQ(w.tabs[0].history,
              QList<QUrl>({root, QUrl::fromLocalFile(f.dir.path("c"))}));
    EXPECT_EQ(w.tabs[0].index, 1);

    // The folder already shown is recorded again.
    w.navigate(QUrl::fromLocalFile(f.dir.path("c")), true);
    // There is no check for duplicates: opening c while c is shown turns [root, c] into [root, c,
    // c].
    EXPECT_EQ(w.tabs[0].history.size(), 3);
    Explorer::finishRememberingLastFolder();
    EXPECT_EQ(Defaults::standard().stringValue("lastFolder"), f.dir.path("c"));
}

// At launch the save of the folder waits for the window's first picture; a program that ends
// before that still saves the folder it opened last, and the held save, once let go, puts back
// nothing older.
TEST(Navigation, LastFolderHeldAtLaunchIsSavedOnTheWayOut) {
    ExplorerFixture f({"a/", "b/"});
    Explorer& w = *f.window;
    FirstFrame::hold();
    w.navigate(QUrl::fromLocalFile(f.dir.path("a")), true);
    w.navigate(QUrl::fromLocalFile(f.dir.path("b")), true);
    // Gives a save that was merely late the time to run, and the next call flushes what is queued,
    // so a missing key shows that the save is held back and not just slow.
    QTest::qWait(20);
    Defaults::finishSavesQueued();
    EXPECT_FALSE(Defaults::standard().contains("lastFolder")) << "nothing is saved before the first picture";

    // Does not wait for the first picture: the folder opened last, b, is written while the hold is
    // still on.
    Explorer::finishRememberingLastFolder();
    EXPECT_EQ(Defaults(Defaults::standardSuite).stringValue("lastFolder"), f.dir.path("b"));

    ASSERT_TRUE(f.showOnScreen());
    // Showing the window lets the hold go. The short wait after it gives the held save its chance
    // to run, and the value must still be b, not the earlier a.
    ASSERT_TRUE(waitUntil([&] { return !FirstFrame::holding(); }));
    QTest::qWait(20);
    Explorer::finishRememberingLastFolder();
    EXPECT_EQ(Defaults(Defaults::standardSuite).stringValue("lastFolder"), f.dir.path("b"));
}

// A move to another folder starts clean: the path is tidied before it is stored anywhere, and the
// search text, the tab's query and the selection of the old folder are all dropped.
TEST(Navigation, StandardizesPathsAndClearsSearchAndSelection) {
    ExplorerFixture f({"a/", "a/x.txt", "b/", "b/y.txt", "b/z.txt"});
    Explorer& w = *f.window;
    w.navigate(QUrl::fromLocalFile(f.dir.path("a")), true);
    f.select({"x.txt"});
    w.search->setText("y");
    // The field and the tab's query are both filled by hand, so that the clearing of each is
    // checked for itself.
    w.tabs[0].query = "y";
    // "a/../b/./" is reduced to "b" before it reaches the history, the address field, the title
    // and lastFolder.
    w.navigate(QUrl::fromLocalFile(f.dir.path("a") + "/../b/./"), true);
    EXPECT_EQ(w.current(), QUrl::fromLocalFile(f.dir.path("b")));
    EXPECT_EQ(w.tabs[0].history.last(), QUrl::fromLocalFile(f.dir.path("b")));
    Explorer::finishRememberingLastFolder();
    EXPECT_EQ(Defaults::standard().stringValue("lastFolder"), f.dir.path("b"));
    EXPECT_EQ(w.search->text(), "");
    EXPECT_EQ(w.tabs[0].query, "");
    // Had the query "y" survived the move, z.txt would be filtered out of this list.
    EXPECT_EQ(f.shownNames(), QStringList({"y.txt", "z.txt"})) << "listed unfiltered";
    EXPECT_TRUE(w.selected().isEmpty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("b \u2014 Tarnwell"));
    EXPECT_EQ(w.address->text(), f.dir.path("b"));
    EXPECT_EQ(w.search->placeholderText(), "Search b");
}

// A refused move leaves one dialog and no other trace: the folder, the history, the search text
// and the stored lastFolder stay as they were.
TEST(Navigation, MissingFolderOrFileShowsFolderNotFoundAndChangesNothing) {
    ExplorerFixture f({"file.txt", "sub/"});
    Explorer& w = *f.window;
    const QUrl before = w.current();
    Defaults::standard().setString("lastFolder", "/kept");
    // The first target does not exist and also needs tidying, "gone/../gone" to "gone", which the
    // dialog's text must show; the second exists but is a file.
    for (const QString& target : {f.dir.path("gone") + "/../gone", f.dir.path("file.txt")}) {
        // Records pile up over the loop, so they are emptied for the count of one to speak of this
        // target alone.
        Dialogs::clearRecords();
        w.search->setText("fi");
        w.navigate(QUrl::fromLocalFile(target), true);
        ASSERT_EQ(Dialogs::records().size(), 1) << target.toStdString();
        EXPECT_EQ(Dialogs::records()[0].title, "Folder not found");
        EXPECT_EQ(Dialogs::records()[0].text, standardizedPath(target));
        EXPECT_EQ(w.current(), before);
        EXPECT_EQ(w.tabs[0].history.size(), 1);
        EXPECT_EQ(w.search->text(), "fi") << "the search field is left alone";
    }
    // Flushes a save that may be waiting, so that finding "/kept" proves none was queued by the
    // refused moves.
    Explorer::finishRememberingLastFolder();
    EXPECT_EQ(Defaults::standard().stringValue("lastFolder"), QString("/kept"));
}

// Tidying a path must not resolve links: the window stays at "alias" while the names listed come
// from "real".
TEST(Navigation, SymbolicLinkToAFolderKeepsItsOwnPath) {
    ExplorerFixture f({"real/", "real/in.txt"});
    ASSERT_TRUE(QFile::link(f.dir.path("real"), f.dir.path("alias")));
    f.window->navigate(QUrl::fromLocalFile(f.dir.path("alias")), true);
    EXPECT_EQ(f.window->current(), QUrl::fromLocalFile(f.dir.path("alias")));
    EXPECT_EQ(f.shownNames(), QStringList({"in.txt"}));
}

TEST(Navigation, DoubleClickEntersAFolder) {
    ExplorerFixture f({"sub/", "sub/inner.txt", "top.txt"});
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    const int row = f.rowOf("sub");
    // A row that was not found would give an index without a cell, and the clicks below would land
    // nowhere useful.
    ASSERT_GE(row, 0);
    const QRect cell = w.table->visualRect(w.table->rows()->index(row, 0));
    // As with a real mouse, a single click on the row comes before the double-click.
    QTest::mouseClick(w.table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(w.current(), QUrl::fromLocalFile(f.dir.path("sub")));
    EXPECT_EQ(f.shownNames(), QStringList({"inner.txt"}));
    EXPECT_EQ(w.tabs[0].history.size(), 2);
}

TEST(Navigation, ButtonsFollowTheHistoryAndTheRoot) {
    ExplorerFixture f({"a/"});
    Explorer& w = *f.window;
    // Brings the buttons up to date for a history of one entry: nothing behind, nothing ahead, but
    // a parent folder above.
    w.refresh();
    EXPECT_FALSE(w.backButton->isEnabled());
    EXPECT_FALSE(w.forwardButton->isEnabled());
    EXPECT_TRUE(w.upButton->isEnabled());
    w.navigate(QUrl::fromLocalFile(f.dir.path("a")), true);
    w.navigate(QUrl::fromLocalFile("/"), true);
    EXPECT_TRUE(w.backButton->isEnabled());
    EXPECT_FALSE(w.upButton->isEnabled()) << "up stops at the root only";
    EXPECT_EQ(w.windowTitle(), QStringLiteral("File System \u2014 Tarnwell"));
    // The history is now [start, a, /]. Stepping to index 1 leaves "/" ahead, which enables
    // Forward, and a has a parent, which enables Up again.
    w.tabs[0].index = 1;
    w.navigate(w.tabs[0].history[1], false);
    EXPECT_TRUE(w.forwardButton->isEnabled());
    EXPECT_TRUE(w.upButton->isEnabled());
}

// A phone address takes part in the history like a folder, but skips the local checks: no tidying,
// no "Folder not found" dialog, no watcher and no saving as lastFolder.
TEST(Navigation, PhoneAddressIsStoredUnchangedAndNotRemembered) {
    ExplorerFixture f({"a.txt"});
    Explorer& w = *f.window;
    Defaults::standard().setString("lastFolder", "/kept");
    // The query ends in an encoded "=", which has to come back in the same form, since the address
    // is compared as a whole.
    const QUrl phone("android://phone/DCIM?location=W10%3D");
    w.navigate(phone, true);
    EXPECT_EQ(w.current(), phone);
    EXPECT_EQ(w.tabs[0].history.size(), 2);
    EXPECT_TRUE(w.entries.isEmpty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Android USB \u2014 Tarnwell"));
    EXPECT_EQ(w.search->placeholderText(), "Search phone");
    EXPECT_FALSE(w.watcher) << "phone folders are not watched";
    Explorer::finishRememberingLastFolder();
    EXPECT_EQ(Defaults::standard().stringValue("lastFolder"), QString("/kept"));
    EXPECT_TRUE(Dialogs::records().isEmpty());
}

// The phone browser shows details of its own; the window's pane comes back on a local folder.
TEST(Navigation, DetailsPaneHidesOnAPhoneTabAndReturns) {
    ExplorerFixture f({"a.txt"});
    f.window->toggleDetails();
    // isHidden() reads the pane's own flag, so the check does not depend on the window being on
    // screen.
    ASSERT_FALSE(f.window->detailsScroll->isHidden());
    f.window->navigate(QUrl("android://phone"), true);
    EXPECT_TRUE(f.window->detailsScroll->isHidden());
    f.window->back();
    EXPECT_EQ(f.window->current().toLocalFile(), f.dir.path());
    EXPECT_FALSE(f.window->detailsScroll->isHidden());
    // detailsVisible holds the wish to see the pane and outlasts the phone tab; it is what allows
    // the pane to return without another toggle.
    EXPECT_TRUE(f.window->detailsVisible);
}

// Typing ".." at the root stays at the root: the history, title and last folder never hold "/..".
TEST(Navigation, UpFromTheRootStaysThere) {
    ExplorerFixture f({});
    f.window->navigate(QUrl::fromLocalFile("/"), true);
    f.window->address->setText("..");
    // ".." is taken relative to the folder shown, so from "/" it makes "/..", which must be
    // reduced to "/" before it is recorded.
    f.window->addressGo();
    EXPECT_EQ(f.window->current(), QUrl::fromLocalFile("/"));
    EXPECT_EQ(f.window->tabs[f.window->active].history.last(), QUrl::fromLocalFile("/"));
    Explorer::finishRememberingLastFolder();
    EXPECT_EQ(Defaults::standard().stringValue("lastFolder"), QString("/"));
    EXPECT_TRUE(Dialogs::records().isEmpty());
}



// Three folders of 300 files each: "one" holds "deep", "two" lies beside it.
QStringList longFolders() {
    QStringList names;
    // Numbers are padded to three digits, file-000.txt to file-299.txt, so that order by name is
    // order by number.
    for (const char* folder : {"one/", "one/deep/", "two/"})
        for (int i = 0; i < 300; ++i) names << QString::fromLatin1(folder) + QStringLiteral("file-%1.txt").arg(i, 3, 10, QLatin1Char('0'));
    return names;
}

// Where the list stands: the details table's rows, or the icon view's tiles.
int listTop(const Explorer& w) {
    // The two views count differently: rows for the table, pixels for the icon view, with a
    // fraction cut off.
    return w.viewMode == 6 ? w.table->verticalScrollBar()->value() : int(w.iconView->scrollView->contentOffset().y());
}

void scrollListTo(Explorer& w, int y) {
    if (w.viewMode == 6) w.table->verticalScrollBar()->setValue(y);
    else w.iconView->scrollView->scrollContentTo(QPointF(0, y));
    // Scroll bars clamp a value beyond their range, so this catches a list too short for y. A
    // failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_EQ(listTop(w), y);
}

// The position belongs to the visit, not to the folder: a folder opened anew starts at 0 even if
// it was scrolled before, while Back and Forward restore what that history entry had when it was
// left.
TEST(Navigation, AFolderOpenedAnewShowsItsTopAndTheHistoryReturnsWhereTheListStood) {
    for (const int mode : {6, 2}) {
        const std::string view = mode == 6 ? "details" : "large icons";
        // The table scrolls a row at a time, the icon view a pixel at a time.
        const int unit = mode == 6 ? 1 : 10;
        ExplorerFixture f(longFolders());
        Explorer& w = *f.window;
        ASSERT_TRUE(f.showOnScreen());
        w.setViewMode(mode);
        w.address->setText(f.dir.path("one"));
        w.addressGo();
        scrollListTo(w, 100 * unit);

        // Listed again, the same folder stays where it stands: F5, and a change seen by the watcher.
        QKeyEvent refresh(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        w.handle(&refresh);
        EXPECT_EQ(listTop(w), 100 * unit) << view << ": F5";
        QFile added(f.dir.path("one/file-100a.txt"));
        ASSERT_TRUE(added.open(QIODevice::WriteOnly));
        added.close();
        // 300 files, the folder "deep" and the added file make 302 entries; reaching that count
        // shows the watcher has listed the folder again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.entries.size() == 302; }, 5000)) << view;
        EXPECT_EQ(listTop(w), 100 * unit) << view << ": a new item";

        // A typed path, a double-click and Up open their folders at the top.
        w.address->setText(f.dir.path("two"));
        w.addressGo();
        EXPECT_EQ(listTop(w), 0) << view << ": a typed path";
        scrollListTo(w, 60 * unit);
        // "two" is left at 60 units just before this, which is the position Forward has to bring
        // back below.
        w.back();
        EXPECT_EQ(w.current(), QUrl::fromLocalFile(f.dir.path("one")));
        EXPECT_EQ(listTop(w), 100 * unit) << view << ": back";
        w.forward();
        EXPECT_EQ(listTop(w), 60 * unit) << view << ": forward";
        w.back();
        f.select({"deep"});
        w.openSelected();
        EXPECT_EQ(w.current(), QUrl::fromLocalFile(f.dir.path("one/deep")));
        EXPECT_EQ(listTop(w), 0) << view << ": a double-click";
        scrollListTo(w, 80 * unit);
        // "one" was left at 100 units, but Up is a new visit to it and not a step in the history,
        // so it opens at the top.
        w.up();
        EXPECT_EQ(listTop(w), 0) << view << ": up";
    }
}

TEST(Navigation, AGlideUnderWayEndsWithTheFolderItWasMovingThrough) {
    ExplorerFixture f(longFolders());
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    w.setViewMode(2);
    w.navigate(QUrl::fromLocalFile(f.dir.path("one")), true);
    SmoothExplorerScrollView* scroll = w.iconView->scrollView;
    // With an hour between ticks the timer cannot move the list during the test; the one
    // glideTick() below starts the movement by hand and leaves the glide unfinished.
    scroll->setTickInterval(std::chrono::hours(1));
    scroll->smoothScroll(0, 2000);
    scroll->glideTick();
    ASSERT_TRUE(scroll->isGliding());
    w.navigate(QUrl::fromLocalFile(f.dir.path("two")), true);
    // A glide that lived on would keep scrolling the new folder toward a target meant for the old
    // one.
    EXPECT_FALSE(scroll->isGliding());
    EXPECT_EQ(listTop(w), 0);
}

// Scroll positions are kept per tab: switching away stores the list's place and switching back
// restores it, here 100 for the first tab and 60 for the second.
TEST(Navigation, EachTabsListStandsWhereThatTabLeftIt) {
    ExplorerFixture f(longFolders());
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    w.navigate(QUrl::fromLocalFile(f.dir.path("one")), true);
    scrollListTo(w, 100);
    w.newTab();
    EXPECT_EQ(listTop(w), 0) << "a new tab";
    w.navigate(QUrl::fromLocalFile(f.dir.path("two")), true);
    scrollListTo(w, 60);
    w.activateTab(0);
    EXPECT_EQ(listTop(w), 100);
    w.activateTab(1);
    EXPECT_EQ(listTop(w), 60);
    // Tab 1 is the active one, so closing it brings tab 0 forward, and its place has to be
    // restored just as when it is activated.
    w.closeTab(1);
    EXPECT_EQ(listTop(w), 100) << "the tab left shows again where it stood";
}

}  // namespace
