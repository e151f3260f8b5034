// The dispatcher on a real window: key presses delivered through the application's key filter to
// the focused widget, in a given focus and state, and what the user then sees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>

#include <functional>

#include "app/KeyPresses.h"
#include "chrome/MotionSupport.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerFixture.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"

namespace {

// These are the arguments of one pressPhysicalKey call. The defaults let a case name only what it
// needs: {Qt::Key_F3} means no modifier, scan code 0 and empty text.
struct Press {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    quint32 scanCode = 0;  // 0: the event carries none (Qt's US meaning of the key)
    QString text = {};
};

// One row of the table below. setup may be null, which leaves the window as the loop prepared it,
// with the file list focused. check is called without a null test, so a row must have one.
struct Case {
    const char* name;
    std::function<void(ExplorerFixture&)> setup;
    Press press;
    // Compared with what pressPhysicalKey returns: true when the key went on to the focused
    // widget, false when the window used it.
    bool reachesFocusedWidget;
    std::function<void(ExplorerFixture&)> check;
};

// The folder that each table case starts in. While hidden items are off, four of these are rows at
// the top level: a.txt, b.txt, c.txt and sub. The name .hidden is held back and inner.txt lies one
// folder down, so checks that count every row expect 4. Adding a name here changes those counts.
const QStringList files = {"a.txt", "b.txt", "c.txt", ".hidden", "sub/", "sub/inner.txt"};

// The names keep the order in which selected() gives the entries. The Shift+End case compares them
// with a slice of shownNames(), so there the order matters as well as the set.
QStringList rowsSelected(ExplorerFixture& f) {
    QStringList names;
    for (const Entry& entry : f.window->selected()) names.append(entry.name());
    return names;
}

// Navigating from the fixture's folder into sub gives Backspace a step to go back and Alt+Up a
// parent to open. The focus is set last, so the key under test starts from the list whatever
// navigating did to it.
void inSub(ExplorerFixture& f) {
    f.window->navigate(QUrl::fromLocalFile(f.dir.path("sub")), true);
    f.window->focusFileList();
}

// A window starts with one tab, so two more make indexes 0 to 2. Going back to 0 gives each case a
// known start: Ctrl+Shift+Tab must wrap to 2, Ctrl+2 must reach 1, and Ctrl+9 must leave 0 alone.
void threeTabsOnTheFirst(ExplorerFixture& f) {
    f.window->newTab();
    f.window->newTab();
    f.window->activateTab(0);
}

// The focus stays in the search field afterwards. A case that wants its key to meet the list must
// call focusFileList() after this, as the one for Escape in the list does.
void typeInSearch(ExplorerFixture& f, const QString& text) {
    f.window->focusSearch();
    QTest::keyClicks(f.window->search, text);
}

// The third value of a press is the scan code, which stays the same when the layout changes: both
// Ctrl+T rows carry 28, though one arrives as Qt::Key_T and the other as the Arabic letter 0x0641.
// Shifted keys are written as Qt reports them, Backtab for Shift+Tab and Exclam for Shift+1 on a
// US layout.
const Case cases[] = {
    {"Ctrl+T opens a tab", nullptr, {Qt::Key_T, Qt::ControlModifier, 28}, false,
     [](ExplorerFixture& f) { EXPECT_EQ(f.window->tabs.size(), 2); }},
    {"Ctrl+T on an Arabic layout opens a tab", nullptr, {0x0641, Qt::ControlModifier, 28, QString(QChar(0x0641))},
     false, [](ExplorerFixture& f) { EXPECT_EQ(f.window->tabs.size(), 2); }},
    {"Meta+W closes the active tab, not the window", [](ExplorerFixture& f) { f.window->newTab(); },
     {Qt::Key_W, Qt::MetaModifier, 25}, false,
     [](ExplorerFixture& f) {
         // Two tabs must become one while the window stays open, so a press that closed the window
         // instead would be noticed.
         EXPECT_EQ(f.window->tabs.size(), 1);
         EXPECT_TRUE(f.window->isVisible());
     }},
    {"Ctrl+Shift+Tab wraps to the last tab", threeTabsOnTheFirst,
     {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 23}, false,
     [](ExplorerFixture& f) { EXPECT_EQ(f.window->active, 2); }},
    {"Ctrl+2 selects the second tab", threeTabsOnTheFirst, {Qt::Key_2, Qt::ControlModifier, 11}, false,
     [](ExplorerFixture& f) { EXPECT_EQ(f.window->active, 1); }},
    {"Ctrl+9 with three tabs is used and changes nothing", threeTabsOnTheFirst, {Qt::Key_9, Qt::ControlModifier, 18},
     false, [](ExplorerFixture& f) { EXPECT_EQ(f.window->active, 0); }},
    {"Ctrl+Shift+1, arriving as !, shows extra large icons", nullptr,
     {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, 10, "!"}, false,
     [](ExplorerFixture& f) { EXPECT_EQ(f.window->viewMode, 1); }},
    {"Ctrl+Shift+9 goes on to the list", nullptr, {Qt::Key_ParenLeft, Qt::ControlModifier | Qt::ShiftModifier, 18, "("},
     true, [](ExplorerFixture& f) { EXPECT_EQ(f.window->viewMode, 6); }},
    {"Ctrl+L edits the path", nullptr, {Qt::Key_L, Qt::ControlModifier, 46}, false,
     [](ExplorerFixture& f) {
         EXPECT_TRUE(f.window->address->isVisible());
         EXPECT_TRUE(f.window->focusIsInside(f.window->address));
     }},
    {"F3 focuses the search field", nullptr, {Qt::Key_F3}, false,
     [](ExplorerFixture& f) { EXPECT_TRUE(f.window->focusIsInside(f.window->search)); }},
    {"Alt+Up opens the parent folder", inSub, {Qt::Key_Up, Qt::AltModifier}, false,
     [](ExplorerFixture& f) { EXPECT_EQ(f.window->current().toLocalFile(), f.dir.path()); }},
    {"Backspace goes back", inSub, {Qt::Key_Backspace}, false,
     [](ExplorerFixture& f) { EXPECT_EQ(f.window->current().toLocalFile(), f.dir.path()); }},
    {"Backspace in the search field deletes a character and stays",
     [](ExplorerFixture& f) {
         // Entering sub first leaves somewhere to go back to. Without that step, still being in
         // the same folder afterwards would prove nothing.
         inSub(f);
         typeInSearch(f, "in");
     },
     {Qt::Key_Backspace}, true,
     [](ExplorerFixture& f) {
         EXPECT_EQ(f.window->search->text(), "i");
         EXPECT_EQ(f.window->current().toLocalFile(), f.dir.path("sub"));
     }},
    {"Escape in the address field brings back the path bar and the list's focus",
     [](ExplorerFixture& f) {
         // The typed characters make the field differ from the folder's path, so the check can
         // tell that Escape put the path back.
         f.window->focusAddress();
         QTest::keyClicks(f.window->address, "/typed");
     },
     {Qt::Key_Escape}, false,
     [](ExplorerFixture& f) {
         EXPECT_FALSE(f.window->address->isVisible());
         EXPECT_TRUE(f.window->pathBar->isVisible());
         EXPECT_EQ(f.window->address->text(), f.dir.path());
         EXPECT_TRUE(f.window->fileListFocused());
     }},
    {"Escape in the search field keeps the text and focuses the list", [](ExplorerFixture& f) { typeInSearch(f, "b"); },
     {Qt::Key_Escape}, false,
     [](ExplorerFixture& f) {
         EXPECT_EQ(f.window->search->text(), "b");
         EXPECT_TRUE(f.window->fileListFocused());
     }},
    {"Escape in the list clears the filter, the tab's query and the cut marks",
     [](ExplorerFixture& f) {
         typeInSearch(f, "b");
         f.window->setCutURLs({QUrl::fromLocalFile(f.dir.path("a.txt"))});
         // This must come last: with the focus still in the search field, Escape would keep the
         // text, as the case above expects.
         f.window->focusFileList();
     },
     {Qt::Key_Escape}, false,
     [](ExplorerFixture& f) {
         EXPECT_TRUE(f.window->search->text().isEmpty());
         EXPECT_TRUE(f.window->tabs[f.window->active].query.isEmpty());
         EXPECT_TRUE(f.window->cutURLs().isEmpty());
         EXPECT_EQ(f.shownNames().size(), 4) << "every item is listed again";
     }},
    {"Ctrl+A in the list selects every row", nullptr, {Qt::Key_A, Qt::ControlModifier, 38}, false,
     [](ExplorerFixture& f) { EXPECT_EQ(rowsSelected(f).size(), 4); }},
    {"Ctrl+A in the address selects its text, not the rows",
     [](ExplorerFixture& f) {
         f.window->focusAddress();
         // Drops any selection that focusing may have made, so the selection found afterwards is
         // the work of Ctrl+A.
         f.window->address->deselect();
     },
     {Qt::Key_A, Qt::ControlModifier, 38}, false,
     [](ExplorerFixture& f) {
         EXPECT_EQ(f.window->address->selectedText(), f.window->address->text());
         EXPECT_TRUE(rowsSelected(f).isEmpty());
     }},
    {"Ctrl+Backspace in the search field deletes a word", [](ExplorerFixture& f) { typeInSearch(f, "zz yy"); },
     {Qt::Key_Backspace, Qt::ControlModifier, 22}, false,
     [](ExplorerFixture& f) { EXPECT_EQ(f.window->search->text(), "zz "); }},
    {"Ctrl+C in the list is the window's copy, not the list's own text copy",
     [](ExplorerFixture& f) {
         // The clipboard belongs to the application and outlives each fixture, so a known text
         // replaces whatever an earlier case left. A Qt item view's own copy would put the current
         // cell's text there, which is what the check rules out.
         QApplication::clipboard()->setText("before");
         f.select({"a.txt"});
     },
     {Qt::Key_C, Qt::ControlModifier, 54}, false,
     [](ExplorerFixture&) { EXPECT_NE(QApplication::clipboard()->text(), "a.txt"); }},
    {"Ctrl+Shift+H shows hidden items", nullptr, {Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier, 43}, false,
     [](ExplorerFixture& f) {
         EXPECT_TRUE(f.window->showHidden);
         EXPECT_TRUE(f.shownNames().contains(".hidden"));
     }},
    {"Ctrl+H shows hidden items, and again hides them", nullptr, {Qt::Key_H, Qt::ControlModifier, 43}, false,
     [](ExplorerFixture& f) {
         // The loop has already made the first press when this runs. The second is made below, and
         // it must also return false, since the window uses the key both times.
         EXPECT_TRUE(f.window->showHidden);
         EXPECT_TRUE(f.shownNames().contains(".hidden"));
         EXPECT_FALSE(pressPhysicalKey(f.window.get(), Qt::Key_H, Qt::ControlModifier, 43));
         EXPECT_FALSE(f.shownNames().contains(".hidden"));
     }},
    {"Alt+P shows the preview pane and hides the details pane", [](ExplorerFixture& f) { f.window->toggleDetails(); },
     {Qt::Key_P, Qt::AltModifier, 33}, false,
     [](ExplorerFixture& f) {
         EXPECT_TRUE(f.window->previewVisible);
         EXPECT_FALSE(f.window->detailsVisible);
     }},
    {"Ctrl+Down marks the first row without selecting it", nullptr, {Qt::Key_Down, Qt::ControlModifier}, false,
     [](ExplorerFixture& f) {
         // The marked row is kept apart from the selection: the mark is on row 0 while no row is
         // selected.
         EXPECT_EQ(f.window->keyboardFocusRow(), 0);
         EXPECT_TRUE(rowsSelected(f).isEmpty());
     }},
    {"Ctrl+Down in an icon mode goes on to the view", [](ExplorerFixture& f) { f.window->setViewMode(2, true); },
     {Qt::Key_Down, Qt::ControlModifier}, true,
     [](ExplorerFixture& f) { EXPECT_FALSE(f.window->keyboardFocusRow()); }},
    {"Shift+End selects from the selected row to the last", [](ExplorerFixture& f) { f.select({"b.txt"}); },
     {Qt::Key_End, Qt::ShiftModifier}, false,
     [](ExplorerFixture& f) { EXPECT_EQ(rowsSelected(f), f.shownNames().mid(f.rowOf("b.txt"))); }},
    {"F5 lists an item that just appeared",
     [](ExplorerFixture& f) {
         // The window has listed the folder before this file exists. The QFile closes when the
         // lambda ends, ahead of the key press.
         QFile made(f.dir.path("d.txt"));
         // A failed ASSERT leaves only this lambda, so the loop would still press F5 and run the
         // check.
         ASSERT_TRUE(made.open(QIODevice::WriteOnly));
     },
     {Qt::Key_F5}, false, [](ExplorerFixture& f) { EXPECT_TRUE(f.shownNames().contains("d.txt")); }},
    {"a plain letter goes on to the list, which selects by name", nullptr, {Qt::Key_B, Qt::NoModifier, 56, "b"}, true,
     [](ExplorerFixture& f) { EXPECT_EQ(rowsSelected(f), QStringList({"b.txt"})); }},
};

TEST(ShortcutDispatch, KeysThroughTheApplicationFilter) {
    ReducedMotion motion(true);
    for (const Case& c : cases) {
        // Adds the case's name to failures raised inside the setup and check lambdas too, whose
        // own lines do not tell which row was running.
        SCOPED_TRACE(c.name);
        // A new folder and window for each row, so tabs, history, view mode and hidden items do
        // not carry over.
        ExplorerFixture f(files);
        // Keyboard focus needs an active window. A failure here ends the whole test, and the
        // remaining rows are not run.
        ASSERT_TRUE(activate(f.window.get()));
        // The common starting point. It has to precede setup, which may move the focus elsewhere.
        f.window->focusFileList();
        if (c.setup) c.setup(f);
        const bool reached =
            pressPhysicalKey(f.window.get(), c.press.key, c.press.modifiers, c.press.scanCode, c.press.text);
        EXPECT_EQ(reached, c.reachesFocusedWidget) << (reached ? "the key went on" : "the window used the key");
        c.check(f);
    }
}

// Qt's item views search for typed letters in the current cell's column by default, so with the
// size column current a plain "c" would be held against sizes and not names.
TEST(ShortcutDispatch, TypeSelectMatchesNamesWhicheverColumnIsCurrent) {
    ExplorerFixture f({"apple.txt", "banana.txt", "cherry.txt"});
    ASSERT_TRUE(activate(f.window.get()));
    f.window->focusFileList();
    FileTable* table = f.window->table;
    const int sizeColumn = FileTableModel::columnOf("size");
    // A negative column names no cell, and the test would then no longer start from another
    // column.
    ASSERT_GE(sizeColumn, 0);
    // NoUpdate moves the current cell without selecting anything, so the row selected at the end
    // comes from the typed letter.
    table->selectionModel()->setCurrentIndex(table->model()->index(0, sizeColumn), QItemSelectionModel::NoUpdate);
    pressPhysicalKey(f.window.get(), Qt::Key_C, Qt::NoModifier, 54, "c");
    EXPECT_EQ(rowsSelected(f), QStringList({"cherry.txt"}));
}

}  // namespace
