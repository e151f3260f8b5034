/*
 * Checks that the window keeps its table, icon canvas, size slider, View menu and wheel handling
 * in agreement. The tests drive one of them and read the others. The table's selection model holds
 * the selection in every mode and the canvas mirrors it, while slider, menu, shortcut and wheel
 * all end in a change of viewMode. Tests that look at visibility or focus show the window first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSlider>
#include <QWheelEvent>

#include "explorer/ExplorerFixture.h"
#include "navpane/PlacesTable.h"
#include "views/ExplorerIconView.h"

namespace {

QStringList numberedFiles(int count) {
    QStringList names;
    // Padding to two digits makes name order equal number order, so file-04.txt is row 4 and
    // file-39.txt is row 39.
    for (int index = 0; index < count; ++index) names.append(QStringLiteral("file-%1.txt").arg(index, 2, 10, QChar('0')));
    return names;
}

IndexSet tableSelection(const Explorer& window) {
    IndexSet rows;
    // Plain row numbers in a set can be compared directly with the canvas's selection, whatever
    // order the rows were selected in.
    for (const QModelIndex& index : window.table->selectionModel()->selectedRows()) rows.insert(index.row());
    return rows;
}

// A wheel event over the middle of `over`, as the window's pointer monitor hands it on.
bool controlWheel(Explorer& window, QWidget* over, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    const QPointF middle(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent event(middle, over->mapToGlobal(middle), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    // The handler is called directly and the widget never receives the event. True means that the
    // window took the wheel; false leaves it for ordinary scrolling.
    return window.handleViewSizeWheel(&event);
}

TEST(ViewModeWindow, TheFirstSwitchToIconsShowsTheTablesSelection) {
    ExplorerFixture f(numberedFiles(40));
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    f.select({"file-04.txt", "file-39.txt"});
    w.setViewMode(2);
    EXPECT_TRUE(w.table->isHidden());
    EXPECT_TRUE(w.iconView->isVisible());
    const ExplorerIconCanvas& canvas = *w.iconView->fileCanvas;
    EXPECT_EQ(canvas.entries.size(), 40);
    EXPECT_EQ(canvas.selection, IndexSet({4, 39}));
    // Of the selected rows 4 and 39, the lowest becomes both focus and anchor.
    EXPECT_EQ(canvas.focusIndex, 4);
    EXPECT_EQ(canvas.anchorIndex, 4);
    EXPECT_TRUE(canvas.visibleRect().intersects(canvas.itemFrame(4))) << "the lowest selected tile is in view";
    EXPECT_TRUE(w.fileListFocused()) << "the list takes the keyboard focus";
    // repaint() draws at once, where update() would only queue the drawing, so the painting is
    // done before the sharing is checked.
    w.iconView->fileCanvas->repaint();
    w.syncIconView();
    // Qt lists share their data until one of them is accessed for writing. A single non-const
    // access during layout or painting would copy all the rows and fail this check.
    EXPECT_TRUE(canvas.entries.isSharedWith(w.entries))
        << "laid out, drawn and handed the same rows again, the tiles still share the window's rows";

    w.setViewMode(6);
    EXPECT_TRUE(w.table->isVisible());
    EXPECT_TRUE(w.iconView->isHidden());
    // focusWidget() is the window's own record of its focused child, so it does not depend on the
    // window being active on the desktop.
    EXPECT_EQ(w.focusWidget(), w.table);
}

TEST(ViewModeWindow, SelectionStaysInStepBothWays) {
    ExplorerFixture f(numberedFiles(6));
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    w.setViewMode(3);
    ExplorerIconCanvas& canvas = *w.iconView->fileCanvas;

    // commitSelection takes the selection and the focus but no anchor, so the anchor is set
    // beforehand. The commit changes the table, and the table's change comes back to the canvas.
    // Treated as a new selection, it could move both to the lowest row, 1, instead of leaving them
    // at 3.
    canvas.anchorIndex = 3;
    canvas.commitSelection({1, 3}, 3);
    EXPECT_EQ(tableSelection(w), IndexSet({1, 3})) << "the table holds the selection in every mode";
    EXPECT_TRUE(w.countLabel->text().startsWith("2 selected"));
    EXPECT_EQ(canvas.anchorIndex, 3) << "the round trip through the table keeps focus and anchor";
    EXPECT_EQ(canvas.focusIndex, 3);

    f.select({"file-05.txt"});
    EXPECT_EQ(canvas.selection, IndexSet({5}));
    EXPECT_EQ(canvas.focusIndex, 5);
}

TEST(ViewModeWindow, OnlyModesOneToEightSwitch) {
    ExplorerFixture f({"a.txt"});
    Explorer& w = *f.window;
    // Rejected values leave the window in its starting mode, 6, whose slider position is 0.
    for (const int mode : {0, 9, -2}) {
        w.setViewMode(mode);
        EXPECT_EQ(w.viewMode, 6);
        EXPECT_EQ(w.viewSizeSlider->value(), 0);
    }
}

TEST(ViewModeWindow, TheSliderSetsModesAndSizesWithoutTakingTheFocus) {
    ExplorerFixture f({"a.txt", "b.txt"});
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    QSlider* slider = w.viewSizeSlider;
    EXPECT_EQ(slider->accessibleName(), "File view and icon size");
    EXPECT_EQ(slider->toolTip(), "Details");
    // The focus is parked in the search field, so that the later check would notice the slider
    // taking it.
    w.search->setFocus();

    // Positions and modes are numbered differently: position 6 is mode 2, while mode 6 sits at
    // position 0.
    slider->setValue(6);
    EXPECT_EQ(w.viewMode, 2);
    EXPECT_EQ(slider->toolTip(), "Large icons");
    // Three positions share mode 1 and differ only in icon size.
    for (const auto& [position, size] : {std::pair{7, 160.0}, {8, 256.0}, {9, 320.0}}) {
        slider->setValue(position);
        EXPECT_EQ(w.viewMode, 1);
        EXPECT_EQ(w.extraLargeIconSize, size);
        EXPECT_EQ(w.iconView->fileCanvas->extraLargeSize, size) << "the canvas lays out at the new size";
        EXPECT_EQ(slider->toolTip(), QStringLiteral("Icons · %1 pt").arg(size));
    }
    EXPECT_EQ(w.focusWidget(), w.search) << "the slider leaves the keyboard focus where it was";

    // Now the other direction: the size is written straight to the field, and switching to mode 1
    // must place the slider by it, 256 giving position 8.
    w.extraLargeIconSize = 256;
    w.setViewMode(1);
    EXPECT_EQ(slider->value(), 8);
    w.chooseViewMode(2);
    EXPECT_EQ(slider->value(), 6);
    slider->setValue(7);
    EXPECT_EQ(w.viewMode, 1);
    EXPECT_EQ(w.extraLargeIconSize, 160);
}

TEST(ViewModeWindow, ViewMenuAndShortcutsChooseModes) {
    ExplorerFixture f({"a.txt"});
    Explorer& w = *f.window;
    // The mode is set before the menu is filled, so that the check mark can be expected at index
    // 6, the item of mode 7.
    w.setViewMode(7);
    QMenu menu;
    w.populateViewMenu(&menu);
    const QList<QAction*> items = menu.actions();
    // Eight modes, a separator, Columns and another separator. The count is asserted because the
    // lines below index up to 10.
    ASSERT_EQ(items.size(), 11);
    QStringList titles;
    int checked = 0;
    for (int mode = 1; mode <= 8; ++mode) {
        QAction* item = items[mode - 1];
        titles.append(item->text());
        EXPECT_EQ(item->data().toInt(), mode);
        EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+%1").arg(mode)));
        checked += item->isChecked();
    }
    EXPECT_EQ(titles, QStringList({"Extra large icons", "Large icons", "Medium icons", "Small icons", "List", "Details",
                                   "Tiles", "Content"}));
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(items[6]->isChecked());
    EXPECT_TRUE(items[8]->isSeparator() && items[10]->isSeparator());
    ASSERT_TRUE(items[9]->menu());
    EXPECT_EQ(items[9]->text(), "Columns");

    items[4]->trigger();
    EXPECT_EQ(w.viewMode, 5);
    // On a US keyboard Shift+4 arrives as the dollar key, so the handler has to recognise it as
    // the shortcut of mode 4.
    QKeyEvent shortcut(QEvent::KeyPress, Qt::Key_Dollar, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w.handle(&shortcut));
    EXPECT_EQ(w.viewMode, 4);
    EXPECT_EQ(w.viewSizeSlider->value(), 4);
}

TEST(ViewModeWindow, ControlWheelOverTheFileListStepsIconSizes) {
    ExplorerFixture f({"a.txt", "b.txt"});
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    EXPECT_TRUE(controlWheel(w, w.table, {0, 120}));
    EXPECT_EQ(w.viewMode, 3) << "from details, up goes to medium icons";
    // Starting from mode 3, these three steps give 2, then 1, then 1 again.
    EXPECT_TRUE(controlWheel(w, w.iconView, {0, 120}));
    EXPECT_TRUE(controlWheel(w, w.iconView, {0, 120}));
    EXPECT_TRUE(controlWheel(w, w.iconView, {0, 120}));
    EXPECT_EQ(w.viewMode, 1) << "stays at the largest, still taking the wheel";
    EXPECT_TRUE(controlWheel(w, w.iconView, {0, 1}));
    EXPECT_EQ(w.viewMode, 1) << "a tiny delta is swallowed without a step";
    w.setViewMode(6);
    // From details a step down enters at small icons, mode 4, which is also the smallest, so the
    // next step down stays there.
    EXPECT_TRUE(controlWheel(w, w.table, {0, -120}));
    EXPECT_EQ(w.viewMode, 4);
    EXPECT_TRUE(controlWheel(w, w.iconView, {0, -120}));
    EXPECT_EQ(w.viewMode, 4);

    EXPECT_FALSE(controlWheel(w, w.iconView, {0, 120}, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_FALSE(controlWheel(w, w.iconView, {0, 120}, Qt::MetaModifier | Qt::AltModifier));
    EXPECT_FALSE(controlWheel(w, w.iconView, {0, 120}, Qt::NoModifier));
    EXPECT_FALSE(controlWheel(w, w.sidebar, {0, 120})) << "over the navigation pane the wheel scrolls";
    EXPECT_EQ(w.viewMode, 4);

    // Meta stands in for Ctrl, over the table and the icon view alike.
    w.setViewMode(6);
    EXPECT_TRUE(controlWheel(w, w.table, {0, 120}, Qt::MetaModifier));
    EXPECT_EQ(w.viewMode, 3);
    // An additional Shift does not stop the step, unlike Alt in the checks above.
    EXPECT_TRUE(controlWheel(w, w.iconView, {0, -120}, Qt::MetaModifier | Qt::ShiftModifier));
    EXPECT_EQ(w.viewMode, 4);
}

TEST(ViewModeWindow, APhoneTabKeepsTheModeForTheWindowsOwnListLater) {
    ExplorerFixture f({"a.txt"});
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    const QUrl local = w.current();
    // Only the tab's address is swapped, without navigating, so the window takes its location for
    // a phone while no device is needed.
    w.tabs[w.active].url = QUrl(QStringLiteral("android://phone/Internal storage"));
    w.setViewMode(7);
    EXPECT_EQ(w.viewMode, 7);
    EXPECT_TRUE(w.table->isHidden());
    EXPECT_TRUE(w.iconView->isHidden());
    w.tabs[w.active].url = local;
    // The refresh applies the mode remembered while both views were hidden, and the canvas
    // receives mode and entries together.
    w.refresh();
    EXPECT_TRUE(w.iconView->isVisible());
    EXPECT_EQ(w.iconView->fileCanvas->mode, 7);
    EXPECT_EQ(w.iconView->fileCanvas->entries.size(), 1);
}

}  // namespace
