/*
 * Checks opening, closing and switching tabs through the window's own methods, its tab buttons and
 * its key handler. The window holds a list of tab states and the index of the active one; the
 * search field, the back button and the listed files must follow whichever tab is active. Closing
 * shifts indexes, so the tests compare the remaining folders and the files shown as well as the
 * index. Motion is reduced in the tests that open or close additional tabs.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include "MotionSupport.h"
#include "explorer/ExplorerFixture.h"
#include "explorer/FolderName.h"

namespace {

// A window with three tabs on the folders a, b and c, each holding one file named after it.
struct ThreeTabs : ExplorerFixture {
    // The base class has already made a window with one tab, which becomes a. newTab makes the new
    // tab active, so each navigate that follows acts on that tab, and c at index 2 is active at
    // the end.
    ThreeTabs() : ExplorerFixture({"a/a.txt", "b/b.txt", "c/c.txt"}), motion(true) {
        window->navigate(QUrl::fromLocalFile(dir.path("a")), true);
        for (const char* name : {"b", "c"}) {
            window->newTab();
            window->navigate(QUrl::fromLocalFile(dir.path(name)), true);
        }
    }

    QStringList tabNames() const {
        QStringList names;
        for (const TabState& tab : window->tabs) names.append(folderName(tab.url));
        return names;
    }

    ReducedMotion motion;
};

}  // namespace

TEST(TabCommands, ClosingATabLeavesTheRightOneActive) {
    // `closed` is the argument of closeTab, where no value means the active tab. `shown` is the
    // folder that must be active afterwards.
    struct Case { int active; std::optional<int> closed; QStringList remaining; QString shown; };
    const Case cases[] = {
        {1, 1, {"a", "c"}, "c"},              // the active middle tab: its right neighbour
        {2, 2, {"a", "b"}, "b"},              // the active last tab: the new last one
        {2, 0, {"b", "c"}, "c"},              // before the active one: the same tab stays active
        {0, 2, {"a", "b"}, "a"},              // after the active one: nothing changes
        {1, std::nullopt, {"a", "c"}, "c"},   // none: the active tab
        {1, 3, {"a", "b", "c"}, "b"},         // outside the list: ignored
        {1, -1, {"a", "b", "c"}, "b"},
    };
    for (const Case& c : cases) {
        // A fresh window for each case, as closing changes the list that the indexes refer to.
        ThreeTabs f;
        f.window->activateTab(c.active);
        f.window->closeTab(c.closed);
        const std::string name = "active " + std::to_string(c.active) + ", closing " +
                                 (c.closed ? std::to_string(*c.closed) : std::string("none"));
        EXPECT_EQ(f.tabNames(), c.remaining) << name;
        EXPECT_EQ(folderName(f.window->current()), c.shown) << name;
        // The index alone could be right while the list still shows the closed tab's files. Each
        // folder holds one file named after it, so the listing tells which folder was read.
        EXPECT_EQ(f.shownNames(), QStringList{c.shown + ".txt"}) << name << ": the active tab is listed";
        EXPECT_EQ(f.window->orderedTabViews().size(), c.remaining.size()) << name;
    }
}

// A tab button carries its tab's id as its object name, and selectTab and closeTabButton look the
// tab up by that name. Any QObject can therefore stand in for a button.
TEST(TabCommands, ButtonsFindTheirTabByItsId) {
    ThreeTabs f;
    QObject stray;
    // Three names that must do nothing: none, one that is not an id, and a well-formed id that
    // belongs to no tab.
    for (const QString& identifier : {QString(), QStringLiteral("not a tab"), QUuid::createUuid().toString()}) {
        stray.setObjectName(identifier);
        f.window->selectTab(&stray);
        f.window->closeTabButton(&stray);
        EXPECT_EQ(f.window->tabs.size(), 3) << identifier.toStdString();
        EXPECT_EQ(f.window->active, 2) << identifier.toStdString();
    }
    // The name holds the id without braces, the form in which the lookup succeeds.
    stray.setObjectName(f.window->tabs[0].id.toString(QUuid::WithoutBraces));
    f.window->selectTab(&stray);
    EXPECT_EQ(f.window->active, 0);
    f.window->closeTabButton(&stray);
    EXPECT_EQ(f.tabNames(), QStringList({"b", "c"}));
}

TEST(TabCommands, ClosingTheOnlyTabClosesTheWindowUnlessItIsBusy) {
    ExplorerFixture f({});
    ASSERT_TRUE(f.showOnScreen());
    QSignalSpy closing(f.window.get(), &Explorer::windowClosing);

    // While the window is busy, closing its only tab is refused with a dialog. The tab, the window
    // and the signal count must all be as before.
    f.window->beginBusy();
    f.window->closeTab(std::nullopt);
    EXPECT_TRUE(f.window->isVisible());
    EXPECT_EQ(f.window->tabs.size(), 1);
    ASSERT_FALSE(Dialogs::records().isEmpty());
    EXPECT_EQ(Dialogs::records().last().title, "Transfer in progress");
    EXPECT_EQ(closing.count(), 0);

    f.window->endBusy();
    // Not busy any more: the same request now closes the window. The tab itself stays in the list,
    // so the list does not become empty on this path.
    f.window->closeTab(0);
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(f.window->isVisible());
    EXPECT_EQ(f.window->tabs.size(), 1) << "the tab list is left as it was";
}

TEST(TabCommands, NewTabStartsFreshOnTheSameFolderAndEachTabKeepsItsSearch) {
    ExplorerFixture f({"sub/notes.txt", "sub/photo.png"});
    ReducedMotion motion(true);
    f.window->navigate(QUrl::fromLocalFile(f.dir.path("sub")), true);
    f.window->search->setText("notes");
    EXPECT_EQ(f.shownNames(), QStringList{"notes.txt"});
    f.select({"notes.txt"});

    f.window->newTab();
    ASSERT_EQ(f.window->tabs.size(), 2);
    EXPECT_EQ(f.window->active, 1);
    // A reference into the window's tab list. It must not be used once a tab has been added or
    // removed.
    const TabState& fresh = f.window->tabs[1];
    EXPECT_EQ(fresh.url, QUrl::fromLocalFile(f.dir.path("sub")));
    // The history starts with the current folder alone. The first tab's earlier steps are not
    // copied, which is why Back is disabled.
    EXPECT_EQ(fresh.history, QList<QUrl>{fresh.url});
    EXPECT_NE(fresh.id, f.window->tabs[0].id);
    EXPECT_FALSE(f.window->backButton->isEnabled()) << "a new tab has nowhere to go back to";
    EXPECT_EQ(f.window->search->text(), "");
    // Both files are listed, since the first tab's search for "notes" does not carry over.
    EXPECT_EQ(f.shownNames().size(), 2);
    EXPECT_TRUE(f.selectedNames().isEmpty());

    f.window->activateTab(0);
    EXPECT_EQ(f.window->search->text(), "notes") << "each tab keeps its own search";
    EXPECT_EQ(f.shownNames(), QStringList{"notes.txt"});
    EXPECT_TRUE(f.window->backButton->isEnabled());
    EXPECT_TRUE(f.selectedNames().isEmpty()) << "switching tabs clears the selection";

    // Showing the active tab again lists its folder afresh.
    QFile added(f.dir.path("sub/notes 2.txt"));
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.close();
    // Tab 0 is already active, yet the call must read the folder again. The new file matches the
    // tab's search and brings the count to 2, while photo.png stays filtered out.
    f.window->activateTab(0);
    EXPECT_EQ(f.shownNames().size(), 2);
}

TEST(TabCommands, CtrlTAndCtrlWOpenAndCloseTabs) {
    ExplorerFixture f({});
    ReducedMotion motion(true);
    QKeyEvent newTab(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier, "t");
    QKeyEvent closeTab(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, "w");
    QKeyEvent plainT(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier, "t");
    // handle returns true when it has used the key. Plain T returns false and opens nothing, so
    // the one tab at the start and two presses of Ctrl+T make three.
    EXPECT_TRUE(f.window->handle(&newTab));
    EXPECT_TRUE(f.window->handle(&newTab));
    EXPECT_FALSE(f.window->handle(&plainT));
    EXPECT_EQ(f.window->tabs.size(), 3);
    EXPECT_EQ(f.window->active, 2);
    EXPECT_TRUE(f.window->handle(&closeTab));
    EXPECT_EQ(f.window->tabs.size(), 2);
    EXPECT_EQ(f.window->active, 1);
}
