/*
 * Checks the window that lists the keyboard shortcuts, opened from an explorer window by F1 or by
 * helpAction(). Its content is read back from the visible labels in reading order and compared
 * with explorerShortcutRows(), the same rows the test takes its expectations from. Other tests
 * cover its lifetime beside the owning window, its layout at the smallest width, and scrolling.
 * The guide is to be fetched only after it has been opened once.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "app/KeyPresses.h"
#include "app/ShortcutGuide.h"
#include "chrome/MotionSupport.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerFixture.h"

namespace {

// The texts of the guide's labels, top to bottom.
QStringList shownTexts(QWidget* guide) {
    QList<QLabel*> labels = guide->findChildren<QLabel*>();
    // isVisible() stays true for a label that is merely scrolled out of the viewport, so the whole
    // list is read and not just the part on screen.
    labels.removeIf([](QLabel* label) { return label->text().isEmpty() || !label->isVisible(); });
    // findChildren() follows the object tree, not the layout, so the labels are sorted by
    // position. Labels whose tops are equal go left to right, which puts a row's keys before its
    // action; this relies on both having exactly the same y.
    std::stable_sort(labels.begin(), labels.end(), [guide](QLabel* a, QLabel* b) {
        const QPoint pa = a->mapTo(guide, QPoint()), pb = b->mapTo(guide, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QStringList texts;
    for (QLabel* label : labels) texts.append(label->text());
    return texts;
}

// Returns the first label whose whole text matches, or null, so callers assert the result before
// measuring it.
QLabel* labelWithText(QWidget* guide, const QString& text) {
    for (QLabel* label : guide->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

struct Guide : ::testing::Test {
    ExplorerFixture f{{"a.txt"}};
    void SetUp() override {
        ASSERT_TRUE(activate(f.window.get()));
        f.window->focusFileList();
    }
    QWidget* guide() const { return f.window->shortcutsWindow.data(); }
};

TEST_F(Guide, F1ShowsOneGuideAndEscapeHidesIt) {
    pressKey(f.window.get(), Qt::Key_F1);
    // A QPointer turns null if the window is deleted. A new guide that happened to get the same
    // address could therefore not pass for the old one further down.
    QPointer<QWidget> first = guide();
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    EXPECT_EQ(first->windowTitle(), "Keyboard shortcuts — Tarnwell");

    // Keys typed in the guide are the guide's: the main window's Ctrl+T opens no tab.
    pressKey(first, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(f.window->tabs.size(), 1);

    pressKey(first, Qt::Key_Escape);
    EXPECT_FALSE(first->isVisible());
    // The guide was the active window, so the main window has to be active again before it gets
    // the next key.
    ASSERT_TRUE(activate(f.window.get()));
    f.window->focusFileList();
    pressKey(f.window.get(), Qt::Key_F1);
    EXPECT_EQ(guide(), first.data()) << "the same guide comes back";
    EXPECT_TRUE(first->isVisible());
    pressKey(f.window.get(), Qt::Key_F1);
    // Pressing F1 while the guide is already shown must not add a second one among the window's
    // children.
    EXPECT_EQ(f.window->findChildren<ShortcutGuideWindow*>().size(), 1);
}

TEST_F(Guide, EachWindowHasItsOwnAndClosingTheWindowClosesIt) {
    ExplorerFixture other({"b.txt"});
    f.window->helpAction();
    other.window->helpAction();
    QPointer<QWidget> mine = guide();
    ASSERT_TRUE(mine && other.window->shortcutsWindow);
    EXPECT_NE(mine.data(), other.window->shortcutsWindow.data());
    f.window->close();
    // Closing may hide the guide or delete it; the QPointer is null in the second case, and both
    // outcomes pass.
    EXPECT_FALSE(mine && mine->isVisible());
    EXPECT_TRUE(other.window->shortcutsWindow->isVisible());
}

TEST_F(Guide, ListsTheNoteThenFiveSectionsOfShortcuts) {
    f.window->helpAction();
    const QStringList texts = shownTexts(guide());
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), "Meta (the Super or Windows key) works as Ctrl in the keyboard shortcuts below, except "
                             "Ctrl + Alt + arrows. Shortcuts act inside Tarnwell.");
    // The note speaks the guide's words: Ctrl, and the one Ctrl + Alt + arrows row it excepts.
    EXPECT_FALSE(texts.mid(1).join('\n').contains("Command"));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.startsWith("Ctrl + Alt + \u2190");
    }));

    // A row with an empty action is a heading and gives one text, any other row gives two. Five
    // headings and 49 rows make 5 + 2 * 49 = 103 texts after the note.
    QStringList expected;
    int headings = 0;
    for (const ShortcutRow& row : explorerShortcutRows()) {
        expected.append(row.keys);
        if (row.action.isEmpty()) ++headings;
        else expected.append(row.action);
    }
    EXPECT_EQ(headings, 5);
    // The rows of the menus' own keys (Quit, the default file browser) are listed too.
    EXPECT_EQ(explorerShortcutRows().size() - headings, 49);
    EXPECT_TRUE(expected.contains("Ctrl + Q") && expected.contains("Ctrl + ,"));
    EXPECT_EQ(texts.mid(1), expected) << "each heading, then each row's keys beside its action";
    EXPECT_EQ(texts.value(1), "BROWSING");
    EXPECT_EQ(texts.last(), "This guide");
}

// The guide names what the keys do here: Space shows the preview panel, and no row names a
// service or key of another system.
TEST_F(Guide, SpeaksOfThisDesktopsOwnPanels) {
    f.window->helpAction();
    const QStringList texts = shownTexts(guide());
    // The search is for a whole text, so "Space" does not match a longer combination. The action
    // is the next text, which depends on the order shownTexts gives.
    const qsizetype space = texts.indexOf("Space"), escape = texts.indexOf("Escape");
    ASSERT_GE(space, 0);
    ASSERT_GE(escape, 0);
    EXPECT_EQ(texts.value(space + 1), "Preview panel (unless choosing individual items)");
    EXPECT_EQ(texts.value(escape + 1), "Cancel path editing, clear filter or dismiss the preview panel");
    // An Alt drop makes a symbolic link, and hidden items go with Ctrl+H, as in the desktop's
    // other file managers.
    EXPECT_EQ(texts.value(texts.indexOf("Alt + drag") + 1), "Create a link");
    // No assert is needed here: a missing row gives index -1, and -1 + 1 picks the note, which
    // fails the comparison.
    EXPECT_EQ(texts.value(texts.indexOf("Ctrl + H · Ctrl + Shift + H") + 1), "Toggle hidden items");
    for (const char* foreign : {"Quick Look", "Finder", "macOS", "Mac ", "Option", "⌘", "⌥", "alias"})
        EXPECT_FALSE(texts.join('\n').contains(QString::fromUtf8(foreign))) << foreign;
}

TEST_F(Guide, AtItsNarrowestTheKeysKeepTheirWidthAndLongActionsWrap) {
    f.window->helpAction();
    QWidget* window = guide();
    EXPECT_EQ(window->minimumSize(), QSize(590, 380));
    window->resize(590, 500);
    // Lets the pending layout work run, so the sizes below belong to the narrow window.
    QCoreApplication::processEvents();
    QLabel* keys = labelWithText(window, "Drag a tab");
    QLabel* action = labelWithText(window, "Reorder, detach, or drop onto another window's tab strip");
    ASSERT_TRUE(keys && action);
    EXPECT_EQ(keys->width(), 272);
    // Two lines with 4 pixels of slack. With a line height of 16 the label must be taller than 28,
    // which a single line is not.
    EXPECT_GT(action->height(), 2 * action->fontMetrics().height() - 4) << "the action wraps to a second line";
    // The label's right edge in window coordinates: at a width of 590 it may reach 570 at most.
    EXPECT_LE(action->mapTo(window, QPoint(action->width(), 0)).x(), window->width() - 20) << "inside the insets";
}

TEST_F(Guide, ScrollsWithTheWheelWithoutAVisibleScroller) {
    ReducedMotion motion(true);
    f.window->helpAction();
    auto* scroll = guide()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    QWheelEvent down = wheel(QPointF(100, 100), QPoint(0, -3));
    QCoreApplication::sendEvent(scroll->viewport(), &down);
    // Hiding the bar must not take away its range. sendEvent() returns after delivery and the
    // value is read at once, so the scroll may not need any waiting.
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
}

}  // namespace
