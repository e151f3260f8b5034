// The keyboard focus row of the details table, its selection moves, and the preview switch.
#include <gtest/gtest.h>

#include "explorer/Explorer.h"
#include "explorer/ExplorerFixture.h"
#include "chrome/SmoothScrolling.h"
#include "explorer/FileTable.h"
#include "panels/ExplorerPreviewPane.h"

namespace {

// Drives an Explorer window over a known folder through its focus row, selection and pane
// switches, and reads the resulting state back. The focus row is an optional row number kept apart
// from the table's selection, and a move touches the selection only when told to extend.
// selectRows sets up a selection and thereby drops a focus row, so a test sets the focus row after
// it. These six names give rows 0 to 5.
const QStringList six = {"a", "b", "c", "d", "e", "f"};

QList<int> selectedRows(const Explorer& window) {
    QList<int> rows;
    for (const QModelIndex& index : window.table->selectionModel()->selectedRows()) rows.append(index.row());
    // The selection model promises no order for its rows, so they are sorted before being compared
    // with a literal list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void selectRows(Explorer& window, const QList<int>& rows) {
    window.table->clearSelection();
    for (int row : rows)
        window.table->selectionModel()->select(window.table->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TEST(KeyboardSelection, FocusRowMovesWithoutSelectingAndStopsAtTheEnds) {
    ExplorerFixture f(six);
    Explorer& w = *f.window;
    w.moveKeyboardFocus(1);
    EXPECT_EQ(w.keyboardFocusRow(), 0) << "the first move down lands on the first row";
    w.moveKeyboardFocus(-1);
    EXPECT_EQ(w.keyboardFocusRow(), 0) << "row 0 stays row 0";
    // Without this reset the move up would start at row 0 and stay there, and the last row would
    // not be reached.
    w.setKeyboardFocusRow(std::nullopt);
    w.moveKeyboardFocus(-1);
    EXPECT_EQ(w.keyboardFocusRow(), 5) << "the first move up lands on the last row";
    w.moveKeyboardFocus(1);
    EXPECT_EQ(w.keyboardFocusRow(), 5) << "the last row stays the last";
    EXPECT_TRUE(selectedRows(w).isEmpty());

    selectRows(w, {2});
    EXPECT_FALSE(w.keyboardFocusRow()) << "a selection made elsewhere drops the focus row";
    w.moveKeyboardFocus(1);
    EXPECT_EQ(w.keyboardFocusRow(), 3) << "without a focus row the move starts at the selected row";
    EXPECT_EQ(selectedRows(w), QList<int>({2}));
}

TEST(KeyboardSelection, ExtendingAddsTheRowsPassedAndKeepsTheRest) {
    ExplorerFixture f(six);
    Explorer& w = *f.window;
    selectRows(w, {0});
    // Row 2 is not selected here. Two extending moves add 2, 3 and 4 beside row 0: the row a move
    // leaves is added as well as the row it reaches.
    w.setKeyboardFocusRow(2);
    w.moveKeyboardFocus(1, true);
    w.moveKeyboardFocus(1, true);
    EXPECT_EQ(selectedRows(w), QList<int>({0, 2, 3, 4}));
    EXPECT_EQ(w.keyboardFocusRow(), 4) << "the focus row survives its own selection changes";
}

TEST(KeyboardSelection, SpaceTogglesOnlyTheFocusRow) {
    ExplorerFixture f(six);
    Explorer& w = *f.window;
    selectRows(w, {1, 3});
    w.setKeyboardFocusRow(3);
    w.toggleKeyboardFocusSelection();
    EXPECT_EQ(selectedRows(w), QList<int>({1}));
    w.moveKeyboardFocus(1);
    w.toggleKeyboardFocusSelection();
    EXPECT_EQ(selectedRows(w), QList<int>({1, 4}));
    EXPECT_EQ(w.keyboardFocusRow(), 4);
}

TEST(KeyboardSelection, HomeAndEndSelectTheBoundaryOrTheRangeToIt) {
    ExplorerFixture f(six);
    Explorer& w = *f.window;
    selectRows(w, {0, 3});
    // NoUpdate makes row 3 current without altering the selection of rows 0 and 3.
    w.table->selectionModel()->setCurrentIndex(w.table->model()->index(3, 0), QItemSelectionModel::NoUpdate);
    // The first argument picks the last row (true) or the first (false); the second asks for the
    // whole range up to it.
    w.selectBoundary(true, true);
    EXPECT_EQ(selectedRows(w), QList<int>({3, 4, 5})) << "Shift+End: from the selected row, others dropped";
    w.selectBoundary(true, false);
    EXPECT_EQ(selectedRows(w), QList<int>({5})) << "End";
    w.selectBoundary(false, false);
    EXPECT_EQ(selectedRows(w), QList<int>({0})) << "Home";
    w.table->clearSelection();
    w.selectBoundary(true, true);
    EXPECT_EQ(selectedRows(w).size(), 6) << "Shift+End with nothing selected starts at the first row";
}

TEST(KeyboardSelection, AnEmptyFolderIgnoresEveryMove) {
    ExplorerFixture f({});
    Explorer& w = *f.window;
    w.moveKeyboardFocus(1, true);
    w.toggleKeyboardFocusSelection();
    w.selectBoundary(true, true);
    EXPECT_FALSE(w.keyboardFocusRow());
    EXPECT_TRUE(selectedRows(w).isEmpty());
}

TEST(KeyboardSelection, ThePreviewAndDetailsPanesNeverShowTogether) {
    ExplorerFixture f({"a"});
    Explorer& w = *f.window;
    // A child widget counts as visible only while its window is shown, so the pane checks below
    // need the window on screen.
    ASSERT_TRUE(f.showOnScreen());
    w.toggleDetails();
    ASSERT_TRUE(w.detailsVisible);
    w.togglePreview();
    EXPECT_TRUE(w.previewVisible);
    EXPECT_FALSE(w.detailsVisible);
    EXPECT_FALSE(w.detailsScroll->isVisible());
    EXPECT_TRUE(w.previewPane->isVisible());
    w.togglePreview();
    EXPECT_FALSE(w.previewVisible);
    EXPECT_FALSE(w.previewPane->isVisible());
    EXPECT_FALSE(w.detailsVisible) << "hiding the preview leaves the details pane hidden";
}

}  // namespace
