#include "fileops/FailureLines.h"

#include <QHash>

#include <cstring>

#include "explorer/ByteCount.h"
#include "explorer/CountText.h"

namespace {

// The most lines an alert lists, and the most names a line shows.
constexpr qsizetype longestList = 10;
constexpr qsizetype namesShown = 3;

struct ErrorGroup {
    QString error;
    QStringList names;  // the first few
    qsizetype count = 0;
};

// A long name shortened in its middle, keeping its start and its end with the extension: a
// list of names longer than the alert is wide runs off its edge.
QString shortenedName(const QString& name) {
    constexpr qsizetype longest = 48, head = 30, tail = 17;
    if (name.size() <= longest) return name;
    QString start = name.left(head), end = name.right(tail);
    if (start.back().isHighSurrogate()) start.chop(1);
    if (end.front().isLowSurrogate()) end.remove(0, 1);
    return start + QChar(0x2026) + end;
}

// Whether an error's sentence names the item itself, as those of an item whose name another
// item took do ("“a.txt” now names another item…"): its line then need not name it again.
bool namesItem(const QString& error, const QString& name) {
    return error.contains(QChar(0x201C) + name + QChar(0x201D));
}

QString groupLine(const ErrorGroup& group, bool named) {
    if (group.count == 1)
        return named && !namesItem(group.error, group.names.first())
                   ? group.names.first() + QStringLiteral(": ") + group.error
                   : group.error;
    QString line = itemCount(group.count);
    if (named) {
        QStringList names;
        for (const QString& name : group.names) names.append(shortenedName(name));
        line += QStringLiteral(" (") + names.join(QStringLiteral(", "));
        if (group.count > group.names.size())
            line += QStringLiteral(" and ") + formatGroupedNumber(group.count - group.names.size()) + QStringLiteral(" more");
        line += QLatin1Char(')');
    }
    return line + QStringLiteral(": ") + group.error;
}

QString groupedLines(const QList<ItemFailure>& failures, bool named) {
    QList<ErrorGroup> groups;
    QHash<QString, qsizetype> groupOf;
    for (const ItemFailure& failure : failures) {
        auto found = groupOf.constFind(failure.error);
        if (found == groupOf.constEnd()) {
            found = groupOf.insert(failure.error, groups.size());
            groups.append({failure.error, {}, 0});
        }
        ErrorGroup& group = groups[*found];
        ++group.count;
        if (group.names.size() < namesShown) group.names.append(failure.name);
    }
    QStringList lines;
    const qsizetype listed = groups.size() <= longestList ? groups.size() : longestList - 1;
    qsizetype rest = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (i < listed) lines.append(groupLine(groups[i], named));
        else rest += groups[i].count;
    }
    // Two or more groups at least, so never one item.
    if (rest > 0)
        lines.append(countOf(rest, QStringLiteral("more item"), QStringLiteral("more items")) +
                     QStringLiteral(" failed for other reasons"));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString failureLines(const QList<ItemFailure>& failures) { return groupedLines(failures, true); }

QString errorLines(const QStringList& errors) {
    QList<ItemFailure> failures;
    failures.reserve(errors.size());
    for (const QString& error : errors) failures.append({QString(), error});
    return groupedLines(failures, false);
}

QString failureTitle(qsizetype failed, const QString& what) {
    return (failed == 1 ? QStringLiteral("One item could not ") : QStringLiteral("Some items could not ")) + what;
}

QString systemErrorText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }
