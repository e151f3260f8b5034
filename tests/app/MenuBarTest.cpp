// The menu bar and its Edit routing, with the delegate of a launched application.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "app/AppDelegate.h"
#include "app/AppUpdates.h"
#include "app/KeyPresses.h"
#include "chrome/MotionSupport.h"
#include "common/AppShell.h"
#include "common/Waiting.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "platform/Dialogs.h"

namespace {

// Launches the application's delegate with a main window over a folder of two files, then
// exercises the menus in three ways: by reading their actions, by calling routeEdit with an item's
// number, and by pressing keys. Every test starts with the main window active and its file list
// focused; a test then moves the focus to the address field or to a secondary window where the
// outcome should differ. Results are read from the selection, the field's text, the clipboard, the
// tabs and the delegate's window list.
struct Menus : ::testing::Test, AppShell {
    TestDir dir{{"a.txt", "b.txt"}};
    ReducedMotion motion{true};

    // Makes `secondary` the active window, with the focus on a plain widget that takes no text.
    static bool focusInside(QWidget* secondary) {
        // The layout belongs to `secondary`, which also becomes the parent of the inner widget, so
        // both go when the caller's window leaves its scope.
        auto* layout = new QVBoxLayout(secondary);
        auto* button = new QWidget;
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(button);
        // Activation comes first, because a widget gets the keyboard focus only once its window is
        // active.
        if (!activate(secondary)) return false;
        button->setFocus();
        return true;
    }

    void SetUp() override {
        openShell(QUrl::fromLocalFile(dir.path()));
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a
        // window that is not active.
        ASSERT_TRUE(activate(window));
        window->focusFileList();
    }
    void TearDown() override { closeShell(); }

    int selectedRows() const { return int(window->table->selectionModel()->selectedRows().size()); }
};

TEST_F(Menus, FourMenusWithTheirItemsAndKeys) {
    struct Item {
        const char* menu;
        const char* title;
        const char* keys;  // every key that runs the item, the shown one first; "" for none
    };
    // Ctrl is shown; Close Window shows Alt+F4, as Ctrl+W and Meta+W close a tab in a main window.
    // As on a Linux desktop, Quit ends the File menu, the settings the Edit menu, and About sits
    // in Help; no menu is named after the program. No item opens a settings page that cannot
    // help here (no Linux desktop grants one program every file).
    const Item items[] = {
        {"File", "New Window", "Ctrl+N; Meta+N"},
        {"File", "Close Window", "Alt+F4; Meta+W"},
        {"File", "-", ""},
        {"File", "Quit Tarnwell", "Ctrl+Q; Meta+Q"},
        {"Edit", "Cut", "Ctrl+X; Meta+X"},
        {"Edit", "Copy", "Ctrl+C; Meta+C"},
        {"Edit", "Paste", "Ctrl+V; Meta+V"},
        {"Edit", "Select All", "Ctrl+A; Meta+A"},
        {"Edit", "Undo File Operation", "Ctrl+Z; Meta+Z"},
        {"Edit", "-", ""},
        {"Edit", "Default File Browser…", "Ctrl+,; Meta+,"},
        {"Window", "Left half", ""},
        {"Window", "Right half", ""},
        {"Window", "Maximize", ""},
        {"Window", "Restore size", ""},
        {"Window", "Top left quarter", ""},
        {"Window", "Top right quarter", ""},
        {"Window", "Bottom left quarter", ""},
        {"Window", "Bottom right quarter", ""},
        {"Help", "Check for Updates…", ""},
        {"Help", "-", ""},
        {"Help", "About Tarnwell", ""},
    };
    QStringList titles;
    for (QMenu* menu : delegate->menus) titles.append(menu->title());
    EXPECT_EQ(titles, QStringList({"File", "Edit", "Window", "Help"}));

    // Each menu is filled as it first opens, once; the items with keys are there before that.
    for (QMenu* menu : delegate->menus) EXPECT_TRUE(menu->actions().isEmpty()) << menu->title().toStdString();
    // menuKeys has an order of its own, with the settings item and Quit ahead of the others, so
    // this list differs from the order in the menus.
    QStringList keyed;
    for (const QAction* action : delegate->menuKeys) keyed.append(action->text());
    EXPECT_EQ(keyed, QStringList({"Default File Browser…", "Quit Tarnwell", "New Window", "Close Window", "Cut", "Copy",
                                  "Paste", "Select All", "Undo File Operation"}));
    // The signal is emitted by hand, as no menu is really opened. A menu filled again in the
    // second round would hold its items twice, and the walk below would no longer match the 22
    // rows of the table.
    for (int opening = 0; opening < 2; ++opening)
        for (QMenu* menu : delegate->menus) Q_EMIT menu->aboutToShow();

    // These point into `items`, which outlives them. The one flat list is walked in step with the
    // menus and their actions.
    QList<const Item*> expected;
    for (const Item& item : items) expected.append(&item);
    int index = 0;
    for (QMenu* menu : delegate->menus) {
        for (QAction* action : menu->actions()) {
            // Ends the test before a surplus action could index past the list; the check after the
            // loops finds the opposite case, an action too few.
            ASSERT_LT(index, expected.size());
            const Item& item = *expected[index++];
            EXPECT_EQ(menu->title(), item.menu) << item.title;
            // A separator is compared as the "-" that the table uses for it.
            EXPECT_EQ(action->isSeparator() ? QStringLiteral("-") : action->text(), item.title);
            // listToString joins the keys with "; " in their order, so this also checks which key
            // comes first.
            EXPECT_EQ(QKeySequence::listToString(action->shortcuts()), item.keys) << item.title;
        }
    }
    EXPECT_EQ(index, expected.size());
    ASSERT_TRUE(window->findChild<QMenuBar*>()) << "the window shows the menu bar";
    EXPECT_TRUE(window->findChild<QMenuBar*>()->isVisible());
}

TEST_F(Menus, CheckForUpdatesWithoutAFeedSaysWhyItCannot) {
    ASSERT_FALSE(AppUpdates::shared().configured()) << "a test build names no update feed";
    QMenu* help = delegate->menus.last();
    // The menu has no actions until it first opens, so the search below would find nothing without
    // this signal.
    Q_EMIT help->aboutToShow();
    QAction* check = nullptr;
    for (QAction* action : help->actions())
        if (action->text() == "Check for Updates…") check = action;
    ASSERT_TRUE(check);
    // Drops earlier records, so that a count of 1 means the trigger raised one alert.
    Dialogs::clearRecords();
    check->trigger();
    ASSERT_EQ(Dialogs::records().size(), 1);
    EXPECT_EQ(Dialogs::records().first().kind, "alert");
    EXPECT_EQ(Dialogs::records().first().title, "The update server is not configured.");
    EXPECT_EQ(AppUpdates::shared().status, "The update server is not configured.") << "the settings window says so too";
}

TEST_F(Menus, EditItemsGoToTheTextFieldBeingEditedElseToTheFiles) {
    // routeEdit takes the place of the item in the Edit menu, counted from 0: 3 is Select All and
    // 4 is Undo File Operation.
    delegate->routeEdit(3);
    EXPECT_EQ(selectedRows(), 2) << "Select All with the list focused selects every row";

    window->table->clearSelection();
    window->focusAddress();
    // Starts with no text selected, so that the selection checked next can only come from
    // routeEdit.
    window->address->deselect();
    delegate->routeEdit(3);
    EXPECT_EQ(window->address->selectedText(), window->address->text()) << "Select All selects the field's text";
    EXPECT_EQ(selectedRows(), 0) << "... and not the rows";

    // Moves to the end without selecting, so the typing is appended instead of replacing the path,
    // and one undo gives the bare path again.
    window->address->end(false);
    QTest::keyClicks(window->address, "/typed");
    delegate->routeEdit(4);
    EXPECT_EQ(window->address->text(), dir.path()) << "Undo File Operation undoes the typing";
}

TEST_F(Menus, EditItemsDoNothingInASecondaryWindowWithoutText) {
    QWidget secondary;
    ASSERT_TRUE(focusInside(&secondary));
    // The main window lists two files, so a count of 0 shows that Select All did not fall through
    // to it.
    delegate->routeEdit(3);
    EXPECT_EQ(selectedRows(), 0);
}

TEST_F(Menus, AKeyTheWindowUsesNeverAlsoFiresTheMenuItem) {
    // With two tabs, one run of the close command leaves one tab in an open window; a second run
    // through the menu would show in the checks below.
    window->newTab();
    pressKey(window, Qt::Key_W, Qt::MetaModifier);
    EXPECT_EQ(window->tabs.size(), 1) << "Meta+W closes the tab";
    EXPECT_TRUE(window->isVisible()) << "... and not, through Close Window, the window";

    pressKey(window, Qt::Key_N, Qt::MetaModifier);
    EXPECT_EQ(delegate->windows.size(), 2) << "Meta+N opens exactly one window";

    // The Ctrl forms the menus show: the window's own command runs once.
    ASSERT_TRUE(activate(window));
    window->focusFileList();
    window->newTab();
    pressKey(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(window->tabs.size(), 1) << "Ctrl+W closes the tab";
    EXPECT_TRUE(window->isVisible());
    // The count goes to 3: the first window, the one Meta+N opened, and this one.
    pressKey(window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(delegate->windows.size(), 3) << "Ctrl+N opens exactly one window";
}

// Each item's shown key does in a main window what the item says; Close Window's closes the
// window, not its tab.
TEST_F(Menus, TheKeyAnItemShowsDoesWhatItSays) {
    QAction* closeItem = nullptr;
    for (QAction* action : delegate->menuKeys)
        if (action->text() == "Close Window") closeItem = action;
    ASSERT_TRUE(closeItem);
    // shortcut() is the first of the action's keys. Taking it from the action keeps the test tied
    // to what the menu shows.
    const QKeyCombination shown = closeItem->shortcut()[0];

    Explorer* other = delegate->newWindow();  // so that closing one is not quitting
    ASSERT_TRUE(activate(window));
    window->focusFileList();
    window->newTab();
    ASSERT_EQ(window->tabs.size(), 2);
    // A QPointer turns null when its window is deleted, so the wait below ends whether closing
    // hides the window or destroys it.
    QPointer<Explorer> shownIn(window);
    pressKey(window, shown.key(), shown.keyboardModifiers());
    ASSERT_TRUE(waitUntil([&] { return !shownIn || !shownIn->isVisible(); }))
        << closeItem->shortcut().toString().toStdString() << " left the window open";
    EXPECT_TRUE(other->isVisible()) << "one key closes one window";
    // The old window may be deleted by now, so the fixture is pointed at the open one before
    // TearDown runs.
    window = other;
}

TEST_F(Menus, TheCtrlFormsRunTheItemsOutsideTheMainWindows) {
    QWidget secondary;
    ASSERT_TRUE(focusInside(&secondary));
    pressKey(&secondary, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(delegate->windows.size(), 2) << "Ctrl+N in a window without keys of its own reaches New Window";
}

TEST_F(Menus, KeysTheWindowLeavesReachTheMenu) {
    window->focusAddress();
    // Emptied first, so that the path found afterwards must come from this key press.
    QApplication::clipboard()->clear();
    window->address->selectAll();
    pressKey(window, Qt::Key_C, Qt::MetaModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), dir.path()) << "Meta+C in a text field copies through the Edit menu";

    window->address->end(false);
    QTest::keyClicks(window->address, "/more");
    pressKey(window, Qt::Key_Z, Qt::MetaModifier);
    EXPECT_EQ(window->address->text(), dir.path()) << "Meta+Z undoes the typing through the Edit menu";
}

TEST_F(Menus, WindowItemsNeedAMainWindow) {
    // Place 2 in File, Edit, Window, Help; the title check catches a changed order.
    QMenu* arrange = delegate->menus.at(2);
    ASSERT_EQ(arrange->title(), "Window");
    Q_EMIT arrange->aboutToShow();
    EXPECT_TRUE(arrange->actions().first()->isEnabled());

    QWidget secondary;
    ASSERT_TRUE(activate(&secondary));
    // The items are enabled or disabled as the menu opens, so the signal is sent again once
    // another window is active.
    Q_EMIT arrange->aboutToShow();
    EXPECT_FALSE(arrange->actions().first()->isEnabled());
}

}  // namespace
