#include "fileops/FailureLines.h"

#include <cstring>

QString failureLines(const QList<ItemFailure>& failures) {
    QStringList lines;
    lines.reserve(failures.size());
    for (const ItemFailure& failure : failures) lines.append(failure.name + QStringLiteral(": ") + failure.error);
    return lines.join(QLatin1Char('\n'));
}

QString errorLines(const QStringList& errors) { return errors.join(QLatin1Char('\n')); }

QString systemErrorText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }
