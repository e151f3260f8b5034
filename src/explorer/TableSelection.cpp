/*
 * Converts a view's selection into sorted runs of rows and back into whole-row ranges, so the cost
 * follows the number of ranges, not of cells. Changes are written as one ClearAndSelect call,
 * which lands in RangeSelectionModel::select once useRangeSelection has installed that model. The
 * selection model holds the only lasting state; without one, the readers return empty results and
 * the writers do nothing.
 */
#include "explorer/TableSelection.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QSignalBlocker>

#include <algorithm>

std::vector<RowRun> selectedRuns(const QAbstractItemView* table) {
    std::vector<RowRun> runs;
    if (!table->selectionModel()) return runs;
    for (const QItemSelectionRange& range : table->selectionModel()->selection())
        runs.push_back({range.top(), range.bottom()});
    std::sort(runs.begin(), runs.end(), [](const RowRun& a, const RowRun& b) { return a.first < b.first; });
    // Ranges of other columns of the same rows overlap; they become one run.
    std::vector<RowRun> merged;
    // Sorting by first row lets each run be compared with the last merged one alone. The + 1 joins
    // runs that merely touch, and max keeps the longer end when one run lies inside another:
    // {2,9}, {3,4}, {10,12} become {2,12}.
    for (const RowRun& run : runs) {
        if (!merged.empty() && run.first <= merged.back().last + 1) merged.back().last = std::max(merged.back().last, run.last);
        else merged.push_back(run);
    }
    return merged;
}

QList<qsizetype> rowsInRuns(const QList<qsizetype>& rows, const std::vector<RowRun>& runs) {
    QList<qsizetype> inside;
    // This iterator never moves back, so both lists must be ascending. With rows 1, 5, 9 and the
    // run {4,6}, 1 is skipped, 5 is kept, and 9 uses up the runs and ends the loop.
    auto run = runs.begin();
    for (const qsizetype row : rows) {
        while (run != runs.end() && run->last < row) ++run;
        if (run == runs.end()) break;
        if (run->first <= row) inside.append(row);
    }
    return inside;
}

std::set<int> selectedRows(const QAbstractItemView* table) {
    std::set<int> rows;
    for (const RowRun& run : selectedRuns(table))
        for (int row = run.first; row <= run.last; ++row) rows.insert(rows.end(), row);
    return rows;
}

std::optional<int> lowestSelectedRow(const QAbstractItemView* table) {
    std::optional<int> lowest;
    if (!table->selectionModel()) return lowest;
    // The ranges are in no promised row order, so every top is compared; this needs neither the
    // sort nor the merge of selectedRuns.
    for (const QItemSelectionRange& range : table->selectionModel()->selection())
        if (!lowest || range.top() < *lowest) lowest = range.top();
    return lowest;
}

QItemSelection rowRanges(const QAbstractItemModel* model, const std::vector<RowRun>& runs) {
    QItemSelection ranges;
    const int lastColumn = model->columnCount() - 1;
    for (const RowRun& run : runs) {
        const QModelIndex first = model->index(run.first, 0), last = model->index(run.last, lastColumn);
        // A run with an end outside the model is dropped whole, not clipped; a model without
        // columns yields no ranges.
        if (first.isValid() && last.isValid()) ranges.append(QItemSelectionRange(first, last));
    }
    return ranges;
}

QItemSelection rowRanges(const QAbstractItemModel* model, const std::set<int>& rows) {
    std::vector<RowRun> runs;
    for (const int row : rows) {
        if (!runs.empty() && runs.back().last + 1 == row) runs.back().last = row;
        else runs.push_back({row, row});
    }
    return rowRanges(model, runs);
}

void joinNeighbouringRanges(QAbstractItemView* table) {
    QItemSelectionModel* selection = table->selectionModel();
    if (!selection || !table->model()) return;
    const std::vector<RowRun> runs = selectedRuns(table);
    // Merging can only lower the count, so equal counts mean no ranges touch or overlap and the
    // selection needs no rewrite.
    if (qsizetype(runs.size()) == selection->selection().size()) return;
    selection->select(rowRanges(table->model(), runs), QItemSelectionModel::ClearAndSelect);
}

void selectExactly(QAbstractItemView* table, const std::set<int>& rows) {
    QItemSelectionModel* selection = table->selectionModel();
    if (!selection || !table->model()) return;
    // The ranges are whole rows already: asked to widen them to rows, the model would merge each
    // one into all the others.
    selection->select(rowRanges(table->model(), rows), QItemSelectionModel::ClearAndSelect);
}

void selectExactly(QAbstractItemView* table, const std::vector<RowRun>& runs) {
    QItemSelectionModel* selection = table->selectionModel();
    if (!selection || !table->model()) return;
    selection->select(rowRanges(table->model(), runs), QItemSelectionModel::ClearAndSelect);
}

namespace {

// Up to this many ranges replaced, Qt's own reckoning of the change is quick.
constexpr qsizetype manyRanges = 64;

}  // namespace

void RangeSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
    if (!(command & Clear)) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    const QItemSelection before = this->selection();
    if (before.size() <= manyRanges) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    {
        // From an empty selection, Qt has nothing to weigh the new ranges against.
        const QSignalBlocker quiet(this);
        QItemSelectionModel::select(QItemSelection(), Clear);
        // Clear is taken out because the line above has done it; the other flags still apply.
        QItemSelectionModel::select(selection, command & ~QItemSelectionModel::SelectionFlags(Clear));
    }
    const QItemSelection after = this->selection();
    // Emitted after the blocker's scope ends, or listeners would not hear it.
    if (after != before) Q_EMIT selectionChanged(after, before);
}

void useRangeSelection(QAbstractItemView* table) {
    QItemSelectionModel* made = table->selectionModel();
    table->setSelectionModel(new RangeSelectionModel(table->model(), table));
    // Deleted only after the view has let go of it. Setting a model on the view makes a new
    // selection model, so this call must follow that.
    delete made;
}
