#pragma once

#include <QLocale>
#include <QString>

// A byte count as the file list, the status line and the property sheets show it: decimal
// units (1 KB = 1000 bytes), whole bytes below a kilobyte ("0 bytes", "1 byte"), whole kilobytes, one decimal
// for megabytes and two from gigabytes up, trailing zeros dropped ("1.2 MB", "3 GB").
QString formatByteCount(qint64 bytes);

// A whole number in the user's locale with its digit grouping ("1,500").
QString formatGroupedNumber(qint64 value);

// The byte count as a property sheet shows it: the short form and, where it says less than
// the exact figure, that figure in brackets ("2 KB (1,500 bytes)", "1 byte", "999 bytes").
QString formatByteCountWithExact(qint64 bytes);

// The user's locale for numbers and dates; the bare C locale of a process started without
// LANG reads as US English.
QLocale displayLocale();
