#pragma once

#include <QString>

// How many of a thing, as every count the interface shows reads: the number, its digits grouped
// as the user's locale groups them (as the desktop's file managers write counts: "2,000 items"
// beside the properties' "2,000 files"), and then the word, singular for exactly one ("1 item",
// "0 items", "2 results").
QString countOf(qint64 count, const QString& one, const QString& several);

// The count the interface shows most: "1 item", "1,200 items".
QString itemCount(qint64 count);

// A count on its own, grouped the same way ("2,000" in "2,000 selected").
QString countNumber(qint64 count);
