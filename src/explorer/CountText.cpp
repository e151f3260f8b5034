/*
 * Builds count phrases on one grouped number: 1 gives "1 item", while 0 and negative counts take
 * the plural.
 */
#include "explorer/CountText.h"

#include "explorer/ByteCount.h"

QString countNumber(qint64 count) { return formatGroupedNumber(count); }

QString countOf(qint64 count, const QString& one, const QString& several) {
    return countNumber(count) + QLatin1Char(' ') + (count == 1 ? one : several);
}

QString itemCount(qint64 count) { return countOf(count, QStringLiteral("item"), QStringLiteral("items")); }
