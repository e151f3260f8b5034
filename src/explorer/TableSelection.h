#pragma once

#include <QItemSelection>
#include <QItemSelectionModel>

#include <optional>
#include <set>
#include <vector>

class QAbstractItemView;

// A table's selected rows, read from and written as the selection's ranges. The selection model
// compares ranges with each other: asking it row by row, walking every selected cell, or handing
// it one range per row grows with the square of the selection, and a hundred thousand rows took
// minutes.

// A run of neighbouring rows, both ends included.
struct RowRun {
    int first = 0;
    int last = 0;
};
// The selected rows as runs, lowest first, each row in one run only.
std::vector<RowRun> selectedRuns(const QAbstractItemView* table);
// Those of `rows` (lowest first) that lie in one of `runs` (as selectedRuns gives them), lowest
// first: one walk along both, where asking the selection model row by row weighs every row
// against every range.
QList<qsizetype> rowsInRuns(const QList<qsizetype>& rows, const std::vector<RowRun>& runs);
// The selected rows, lowest first, each once.
std::set<int> selectedRows(const QAbstractItemView* table);
// The lowest selected row, none when nothing is selected.
std::optional<int> lowestSelectedRow(const QAbstractItemView* table);
// The rows as whole-row ranges (every column), one per run of neighbouring rows.
QItemSelection rowRanges(const QAbstractItemModel* model, const std::set<int>& rows);
// The runs as whole-row ranges, one each.
QItemSelection rowRanges(const QAbstractItemModel* model, const std::vector<RowRun>& runs);
// Exactly `rows` become the table's selection, as one range per run: every row selected is one
// range.
void selectExactly(QAbstractItemView* table, const std::set<int>& rows);
void selectExactly(QAbstractItemView* table, const std::vector<RowRun>& runs);

// Makes the selection one range per run of rows again, the same rows selected: rows taken out
// between two selected runs leave their ranges as neighbours, and rows selected again beside a
// run add ranges of their own, so a selection that changes come and go under would grow range
// by range.
void joinNeighbouringRanges(QAbstractItemView* table);

// A selection model that replaces a selection of many ranges without weighing each old range
// against every new one: Qt works out what changed range by range, and a selection that a sort
// had scattered into thousands of runs held the window for seconds at a Ctrl+A or a Shift+click.
// Replacing many ranges, it reports the whole old selection as deselected and the whole new one
// as selected, which is as true and costs one pass.
class RangeSelectionModel : public QItemSelectionModel {
public:
    using QItemSelectionModel::QItemSelectionModel;
    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
};
// Gives `table` a RangeSelectionModel over its model, in place of the one it made.
void useRangeSelection(QAbstractItemView* table);
