#include "explorer/CountText.h"

#include "explorer/ByteCount.h"

QString countOf(qint64 count, const QString& one, const QString& several, CountDigits digits) {
    const QString number = digits == CountDigits::grouped ? formatGroupedNumber(count) : QString::number(count);
    return number + QLatin1Char(' ') + (count == 1 ? one : several);
}

QString itemCount(qint64 count, CountDigits digits) {
    return countOf(count, QStringLiteral("item"), QStringLiteral("items"), digits);
}
