#pragma once

#include <QItemSelection>

#include <set>

class FileTable;

// The details table's selected rows, read from the selection's ranges: asking the selection
// model row by row, or walking every selected cell, grows with the square of the selection and
// thousands of rows took minutes.

// The selected rows, lowest first, each once.
std::set<int> selectedRows(const FileTable* table);
// The rows as whole-row ranges, one per run of neighbouring rows.
QItemSelection rowRanges(const FileTable* table, const std::set<int>& rows);
