#pragma once

#include <QString>

// A byte count as the file list, the status line and the property sheets show it: decimal
// units (1 KB = 1000 bytes), "Zero KB" for nothing, whole bytes and kilobytes, one decimal
// for megabytes and two from gigabytes up, trailing zeros dropped ("1.2 MB", "3 GB").
QString formatByteCount(qint64 bytes);
