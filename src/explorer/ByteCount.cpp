#include "explorer/ByteCount.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstdlib>

#include "explorer/CountText.h"

namespace {

struct Unit {
    const char* name;
    int decimals;
};

constexpr Unit units[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};

QString number(double value, int decimals) {
    QLocale locale = displayLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', decimals);
    if (decimals > 0) {
        // Trailing zeros carry no information here: "2 GB", not "2.00 GB".
        const QString point = locale.decimalPoint();
        while (text.endsWith('0')) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

}  // namespace

QString formatByteCount(qint64 bytes) {
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // The magnitude as a double: the smallest qint64 has no positive counterpart.
    const double magnitude = std::fabs(double(bytes));
    if (magnitude < 1000) {
        const qint64 whole = qint64(magnitude);
        return sign + countOf(whole, QStringLiteral("byte"), QStringLiteral("bytes"));
    }
    int index = 0;
    double value = magnitude / 1000.0;
    while (index + 1 < int(std::size(units)) && value >= 1000.0) {
        value /= 1000.0;
        ++index;
    }
    // A value that rounds up to 1000 of its unit reads as 1 of the next one ("1 MB", not "1000 KB").
    const double scale = std::pow(10.0, units[index].decimals);
    if (std::round(value * scale) / scale >= 1000.0 && index + 1 < int(std::size(units))) {
        value /= 1000.0;
        ++index;
    }
    return sign + number(value, units[index].decimals) + ' ' + QString::fromLatin1(units[index].name);
}

QLocale displayLocale() {
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString formatGroupedNumber(qint64 value) {
    QLocale locale = displayLocale();
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(value);
}

QString formatByteCountWithExact(qint64 bytes) {
    const QString shortText = formatByteCount(bytes);
    const QString exact = countOf(bytes, QStringLiteral("byte"), QStringLiteral("bytes"));
    // Compared with white space folded: a locale may put a no-break space between number and unit.
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList pieces = shortText.split(blanks, Qt::SkipEmptyParts);
    if (pieces.join(' ') == exact) return shortText;
    return shortText + QStringLiteral(" (") + exact + ')';
}
