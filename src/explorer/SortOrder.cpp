#include "explorer/SortOrder.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// One collator per thread: a collator must not be used by two threads at once, and building
// one per comparison would cost more than the comparison.
QCollator& nameCollator() {
    thread_local QCollator collator = [] {
        QLocale locale;
        // The C locale compares code points and ignores numeric mode; names still need
        // "x2" before "x10" there, so fall back to the language the program speaks.
        if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator made(locale);
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

int sign(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

constexpr qint64 distantPast = std::numeric_limits<qint64>::min();

qint64 timeKey(const std::optional<QDateTime>& date) {
    return date && date->isValid() ? date->toMSecsSinceEpoch() : distantPast;
}

enum class Key { name, modified, kind, size, created };

Key keyFor(const QString& text) {
    if (text == QLatin1String("size")) return Key::size;
    if (text == QLatin1String("created")) return Key::created;
    if (text == QLatin1String("modified")) return Key::modified;
    if (text == QLatin1String("kind")) return Key::kind;
    return Key::name;
}

// A row with every key it can be compared by, worked out once before sorting.
struct Prepared {
    qsizetype index;
    QCollatorSortKey name;
    const QUrl* url;  // its path breaks the rare tie of names; made only then
    qint64 size;
    qint64 modified;
    qint64 created;
    int kindGroup;    // distinct for every distinct kind text: the order of the groups
    int kindCollate;  // equal for kind texts the collator finds equal: the "kind" sort key
};

}  // namespace

const QList<SortKeyChoice>& sortKeyChoices() {
    static const QList<SortKeyChoice> choices = {
        {0, QStringLiteral("name"), QStringLiteral("Name")},
        {1, QStringLiteral("modified"), QStringLiteral("Date modified")},
        {2, QStringLiteral("kind"), QStringLiteral("Type")},
        {3, QStringLiteral("size"), QStringLiteral("Size")},
        {4, QStringLiteral("created"), QStringLiteral("Date created")},
    };
    return choices;
}

QString sortKeyForTag(int tag) {
    for (const SortKeyChoice& choice : sortKeyChoices())
        if (choice.tag == tag) return choice.key;
    return QStringLiteral("name");
}

// By sort keys, never by the collator's own compare: in numeric mode it does not give a strict
// weak order for digits outside the Basic Multilingual Plane ("\uff10" < "𝟎 𝟎" < "𝟎𝟎𝟎" but not
// "\uff10" < "𝟎𝟎𝟎"), and a sort over such a comparison is undefined. Sort keys are bytes.
int compareNames(const QString& a, const QString& b) {
    QCollator& collator = nameCollator();
    return collator.sortKey(a).compare(collator.sortKey(b));
}

void sortEntries(QList<Entry>& entries, const SortOptions& options) {
    if (entries.size() < 2) return;
    QCollator& collator = nameCollator();

    // Kinds are few: rank them once. Texts the collator finds equal but that differ (say in
    // case) still form separate groups, ordered by their plain text, so the comparison stays
    // a strict weak order; without that tie-break two such groups would each come "before"
    // neither, and std::sort's behaviour would be undefined.
    QHash<QString, int> groupRank;
    QHash<QString, int> collateRank;
    {
        std::vector<std::pair<QString, QCollatorSortKey>> kinds;
        for (const Entry& entry : entries)
            if (!groupRank.contains(entry.kind)) {
                groupRank.insert(entry.kind, 0);
                kinds.emplace_back(entry.kind, collator.sortKey(entry.kind));
            }
        std::sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) {
            const int order = a.second.compare(b.second);
            return order != 0 ? order < 0 : a.first < b.first;
        });
        int collated = -1;
        for (size_t i = 0; i < kinds.size(); ++i) {
            if (i == 0 || kinds[i - 1].second.compare(kinds[i].second) != 0) ++collated;
            groupRank[kinds[i].first] = int(i);
            collateRank.insert(kinds[i].first, collated);
        }
    }

    std::vector<Prepared> rows;
    rows.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        rows.push_back(Prepared{i, collator.sortKey(entry.name()), &entry.url, entry.size,
                                timeKey(entry.modified), timeKey(entry.created), groupRank.value(entry.kind),
                                collateRank.value(entry.kind)});
    }

    const Key key = keyFor(options.key);
    const bool grouped = options.groupByType;
    const bool ascending = options.ascending;
    std::sort(rows.begin(), rows.end(), [key, grouped, ascending](const Prepared& a, const Prepared& b) {
        // The groups keep ascending order of their kind whatever the direction.
        if (grouped && a.kindGroup != b.kindGroup) return a.kindGroup < b.kindGroup;
        int order = 0;
        switch (key) {
        case Key::size: order = sign(a.size, b.size); break;
        case Key::created: order = sign(a.created, b.created); break;
        case Key::modified: order = sign(a.modified, b.modified); break;
        case Key::kind: order = sign(a.kindCollate, b.kindCollate); break;
        case Key::name: order = a.name.compare(b.name); break;
        }
        if (order == 0 && key != Key::name) order = a.name.compare(b.name);
        if (order == 0) order = a.url->path().compare(b.url->path());
        return ascending ? order < 0 : order > 0;
    });

    QList<Entry> sorted;
    sorted.reserve(entries.size());
    for (const Prepared& row : rows) sorted.append(std::move(entries[row.index]));
    entries = std::move(sorted);
}
