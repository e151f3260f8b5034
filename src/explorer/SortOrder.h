#pragma once

#include <QCollatorSortKey>
#include <QList>
#include <QString>

#include <vector>

#include "explorer/Entry.h"

// How a window orders its file list: one key, one direction and the grouping by kind.
struct SortOptions {
    QString key = QStringLiteral("name");  // "name", "modified", "kind", "size", "created"; others sort by name
    bool ascending = true;
    bool groupByType = false;
};

// A choice of the Sort menu: its tag, the key it sets and its title.
struct SortKeyChoice {
    int tag;
    QString key;
    QString title;
};

// The five sort keys in menu order; the tag is the position.
const QList<SortKeyChoice>& sortKeyChoices();

// The key of a menu tag; "name" for a tag the menu never gives.
QString sortKeyForTag(int tag);

// The file browser's ordering of two names: ignoring case, aware of the user's language, and
// reading runs of digits as numbers ("x2" before "x10"). Negative, zero or positive.
int compareNames(const QString& a, const QString& b);

// Sorts rows in place. Rows with equal keys are ordered by name, then by their paths (the bytes
// of names that are not UTF-8 count), both in the chosen direction; with grouping the kind groups stay in ascending
// order of their kind text in either direction. Each row's keys are computed once. `nameKeys`,
// when given, receives the collation keys of the rows' names, in the rows' new order: for
// insertionPoints, which then makes none for them (on a thread that may be busier).
void sortEntries(QList<Entry>& entries, const SortOptions& options, std::vector<QCollatorSortKey>* nameKeys = nullptr);

// Where rows go in `sorted`, a list in the order sortEntries gives with the same options: for
// each of `additions`, how many rows of `sorted` come before it. For a few rows added to many:
// only the rows the searches meet have their keys made. `additionKeys`, when given, holds the
// additions' collation keys as sortEntries gave them.
QList<qsizetype> insertionPoints(const QList<Entry>& sorted, const QList<Entry>& additions, const SortOptions& options,
                                 const std::vector<QCollatorSortKey>* additionKeys = nullptr);
