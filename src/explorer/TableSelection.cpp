#include "explorer/TableSelection.h"

#include <QItemSelectionModel>

#include "explorer/FileTable.h"

std::set<int> selectedRows(const FileTable* table) {
    std::set<int> rows;
    if (!table->selectionModel()) return rows;
    for (const QItemSelectionRange& range : table->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) rows.insert(row);
    return rows;
}

QItemSelection rowRanges(const FileTable* table, const std::set<int>& rows) {
    QItemSelection ranges;
    const QAbstractItemModel* model = table->model();
    const int lastColumn = model->columnCount() - 1;
    for (auto run = rows.begin(); run != rows.end();) {
        auto end = run;
        while (std::next(end) != rows.end() && *std::next(end) == *end + 1) ++end;
        ranges.select(model->index(*run, 0), model->index(*end, lastColumn));
        run = std::next(end);
    }
    return ranges;
}
