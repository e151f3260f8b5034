#include "explorer/SortOrder.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/NativePath.h"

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
    const QCollatorSortKey* name;  // kept apart, so rows move as plain values while sorting
    const QUrl* url;  // its path breaks the rare tie of names; made only then
    qint64 size;
    qint64 modified;
    qint64 created;
    int kindGroup;    // distinct for every distinct kind text: the order of the groups
    int kindCollate;  // equal for kind texts the collator finds equal: the "kind" sort key
};


// Kinds are few: each kind text is ranked once, by the group it forms and by where the collator
// puts it. Texts the collator finds equal but that differ (say in case) still form separate
// groups, ordered by their plain text, so the comparison stays a strict weak order; without that
// tie-break two such groups would each come "before" neither, and std::sort's behaviour would be
// undefined.
using KindRanks = QHash<QString, std::pair<int, int>>;  // the group, and the collation rank

KindRanks rankKinds(const std::vector<QSet<QString>>& kindSets) {
    KindRanks kindRank;
    QCollator& collator = nameCollator();
    std::vector<std::pair<QString, QCollatorSortKey>> kinds;
    for (const QSet<QString>& some : kindSets)
        for (const QString& kind : some)
            if (!kindRank.contains(kind)) {
                kindRank.insert(kind, {0, 0});
                kinds.emplace_back(kind, collator.sortKey(kind));
            }
    std::sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) {
        const int order = a.second.compare(b.second);
        return order != 0 ? order < 0 : a.first < b.first;
    });
    int collated = -1;
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (i == 0 || kinds[i - 1].second.compare(kinds[i].second) != 0) ++collated;
        kindRank[kinds[i].first] = {int(i), collated};
    }
    return kindRank;
}

// The one order of rows: whether `a` comes before `b`.
auto rowOrder(const SortOptions& options) {
    const Key key = keyFor(options.key);
    const bool grouped = options.groupByType;
    const bool ascending = options.ascending;
    return [key, grouped, ascending](const Prepared& a, const Prepared& b) {
        // The groups keep ascending order of their kind whatever the direction.
        if (grouped && a.kindGroup != b.kindGroup) return a.kindGroup < b.kindGroup;
        int order = 0;
        switch (key) {
        case Key::size: order = sign(a.size, b.size); break;
        case Key::created: order = sign(a.created, b.created); break;
        case Key::modified: order = sign(a.modified, b.modified); break;
        case Key::kind: order = sign(a.kindCollate, b.kindCollate); break;
        case Key::name: order = a.name->compare(*b.name); break;
        }
        if (order == 0 && key != Key::name) order = a.name->compare(*b.name);
        // By the paths' bytes, so two names that differ only in bytes that are not UTF-8 keep
        // one order too.
        if (order == 0) order = pathKey(*a.url).compare(pathKey(*b.url));
        return ascending ? order < 0 : order > 0;
    };
}

// A row ready for rowOrder; `name` is its collation key, kept by the caller.
Prepared prepared(const Entry& entry, qsizetype index, const QCollatorSortKey& name, const KindRanks& kindRank) {
    const auto [group, collated] = kindRank.value(entry.kind);
    return Prepared{index, &name, &entry.url, entry.size, timeKey(entry.modified), timeKey(entry.created), group, collated};
}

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

void sortEntries(QList<Entry>& entries, const SortOptions& options, std::vector<QCollatorSortKey>* nameKeys) {
    if (entries.size() < 2) {
        if (nameKeys) {
            nameKeys->clear();
            for (const Entry& entry : std::as_const(entries)) nameKeys->push_back(nameCollator().sortKey(entry.name()));
        }
        return;
    }

    // The collation keys are most of the work: they are made in parts on several threads, each
    // with its own collator, and so are the sets of kinds each part meets.
    constexpr qsizetype partSize = 1024;
    const qsizetype count = entries.size();
    const qsizetype partCount = (count + partSize - 1) / partSize;
    auto keys = std::vector<std::optional<QCollatorSortKey>>(size_t(count));
    // Two buffers of rows: each part fills and sorts its own range of the first; the merges
    // then go back and forth between the two.
    auto rows = std::vector<Prepared>(size_t(count));
    auto other = std::vector<Prepared>(size_t(count));
    auto partKinds = std::vector<QSet<QString>>(size_t(partCount));
    Dispatch::concurrentPerform(partCount, [&](qsizetype part) {
        QCollator& collator = nameCollator();
        QSet<QString>& kinds = partKinds[size_t(part)];
        const qsizetype end = std::min(count, (part + 1) * partSize);
        const QString* lastKind = nullptr;
        for (qsizetype i = part * partSize; i < end; ++i) {
            const Entry& entry = entries.at(i);
            keys[size_t(i)].emplace(collator.sortKey(entry.name()));
            rows[size_t(i)] = Prepared{i, &*keys[size_t(i)], &entry.url, entry.size, timeKey(entry.modified),
                                       timeKey(entry.created), 0, 0};
            // Neighbours often share a kind; the set is asked only when it changes.
            if (!lastKind || *lastKind != entry.kind) kinds.insert(entry.kind);
            lastKind = &entry.kind;
        }
    });

    const KindRanks kindRank = rankKinds(partKinds);
    const Key key = keyFor(options.key);
    const bool byKind = options.groupByType || key == Key::kind;
    const auto before = rowOrder(options);

    // Each part is sorted on its own, then the parts are merged two by two, each round's merges
    // again on several threads. Every two rows are ordered (the paths differ), so this gives the
    // one order a single sort would.
    Dispatch::concurrentPerform(partCount, [&](qsizetype part) {
        const auto first = rows.begin() + part * partSize;
        const auto last = rows.begin() + std::min(count, (part + 1) * partSize);
        if (byKind)
            for (auto row = first; row != last; ++row) {
                const auto [group, collated] = std::as_const(kindRank).value(entries.at(row->index).kind);
                row->kindGroup = group;
                row->kindCollate = collated;
            }
        std::sort(first, last, before);
    });
    for (qsizetype width = partSize; width < count; width *= 2) {
        const qsizetype pairs = (count + 2 * width - 1) / (2 * width);
        Dispatch::concurrentPerform(pairs, [&](qsizetype pair) {
            const qsizetype low = pair * 2 * width, middle = std::min(count, low + width),
                            high = std::min(count, low + 2 * width);
            std::merge(rows.begin() + low, rows.begin() + middle, rows.begin() + middle, rows.begin() + high,
                       other.begin() + low, before);
        });
        rows.swap(other);
    }

    // The rows move into their places in parts too; each place is written once.
    QList<Entry> sorted(count);
    Entry* places = sorted.data();
    Entry* from = entries.data();
    Dispatch::concurrentPerform(partCount, [&](qsizetype part) {
        const qsizetype end = std::min(count, (part + 1) * partSize);
        for (qsizetype at = part * partSize; at < end; ++at) places[at] = std::move(from[rows[size_t(at)].index]);
    });
    entries.swap(sorted);
    if (nameKeys) {
        nameKeys->clear();
        nameKeys->reserve(size_t(count));
        for (const Prepared& row : rows) nameKeys->push_back(std::move(*keys[size_t(row.index)]));
    }
}


QList<qsizetype> insertionPoints(const QList<Entry>& sorted, const QList<Entry>& additions, const SortOptions& options,
                                 const std::vector<QCollatorSortKey>* additionKeys) {
    QList<qsizetype> points;
    if (additions.isEmpty()) return points;
    if (additionKeys && qsizetype(additionKeys->size()) != additions.size()) additionKeys = nullptr;
    // Every kind present takes part in the ranks, as in a sort of all the rows together. Rows of
    // one kind mostly share its text: the same text is known equal without reading it.
    std::vector<QSet<QString>> kindSets(2);
    const QString* lastKind = nullptr;
    for (const Entry& entry : sorted) {
        const bool same = lastKind && lastKind->size() == entry.kind.size() &&
                          (lastKind->constData() == entry.kind.constData() || *lastKind == entry.kind);
        if (!same) kindSets[0].insert(entry.kind);
        lastKind = &entry.kind;
    }
    for (const Entry& entry : additions) kindSets[1].insert(entry.kind);
    const KindRanks kindRank = rankKinds(kindSets);
    const auto before = rowOrder(options);
    QCollator& collator = nameCollator();

    // The rows of the sorted list are prepared when a search first meets them: the searches
    // share their first steps, and most rows are never met, so only those met are kept (a table
    // of every row would cost more to clear than the searches, a few names at a time).
    struct Met {
        std::optional<QCollatorSortKey> name;
        Prepared row{};
    };
    std::unordered_map<qsizetype, Met> met;
    const auto row = [&](qsizetype at) -> const Prepared& {
        auto [place, made] = met.try_emplace(at);
        if (made) {
            const Entry& entry = sorted.at(at);
            place->second.row = prepared(entry, at, place->second.name.emplace(collator.sortKey(entry.name())), kindRank);
        }
        return place->second.row;
    };
    points.reserve(additions.size());
    for (qsizetype i = 0; i < additions.size(); ++i) {
        const Entry& entry = additions.at(i);
        const QCollatorSortKey name = additionKeys ? (*additionKeys)[size_t(i)] : collator.sortKey(entry.name());
        const Prepared added = prepared(entry, i, name, kindRank);
        qsizetype low = 0, high = sorted.size();
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (before(row(middle), added)) low = middle + 1;
            else high = middle;
        }
        points.append(low);
    }
    return points;
}
