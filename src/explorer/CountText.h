#pragma once

#include <QString>

// How many of a thing, as every count the interface shows reads: the number and then the word,
// singular for exactly one ("1 item", "0 items", "2 results"). Status lines show plain digits;
// property sheets and alerts group them as the user's locale does ("1,500 items").
enum class CountDigits { plain, grouped };

QString countOf(qint64 count, const QString& one, const QString& several, CountDigits digits = CountDigits::plain);

// The count the interface shows most: "1 item", "12 items".
QString itemCount(qint64 count, CountDigits digits = CountDigits::plain);
