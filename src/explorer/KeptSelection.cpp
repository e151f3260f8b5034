#include "explorer/KeptSelection.h"

#include <QSet>

#include <algorithm>
#include <functional>

#include "explorer/Entry.h"
#include "platform/Dispatch.h"
#include "platform/NativePath.h"

namespace {

// Calls `body(first, end)` for parts of 0 to `count`, on the calling thread and the pool's idle
// threads.
void inParts(qsizetype count, const std::function<void(qsizetype, qsizetype)>& body) {
    constexpr qsizetype partSize = 4096;
    Dispatch::concurrentPerform((count + partSize - 1) / partSize, [&](qsizetype part) {
        body(part * partSize, std::min(count, (part + 1) * partSize));
    });
}

}  // namespace

KeptSelection::KeptSelection(const QList<QUrl>& kept) : items(kept), byHash(size_t(kept.size())) {
    const QUrl* urls = items.constData();
    inParts(items.size(), [&](qsizetype first, qsizetype end) {
        for (qsizetype i = first; i < end; ++i) byHash[size_t(i)] = {qHash(urls[i]), i};
    });
    std::sort(byHash.begin(), byHash.end());
}

std::set<int> KeptSelection::rowsIn(const QList<Entry>& rows) const {
    std::set<int> chosen;
    if (items.isEmpty()) return chosen;
    const qsizetype count = rows.size();
    const Entry* listed = rows.constData();
    const QUrl* urls = items.constData();
    // For each row, the kept item with its URL, -1 for none.
    std::vector<qsizetype> match(size_t(count), -1);
    inParts(count, [&](qsizetype first, qsizetype end) {
        for (qsizetype row = first; row < end; ++row) {
            const QUrl& url = listed[row].url;
            const size_t hash = qHash(url);
            auto candidate = std::lower_bound(byHash.begin(), byHash.end(), std::pair<size_t, qsizetype>(hash, -1));
            for (; candidate != byHash.end() && candidate->first == hash; ++candidate)
                if (urls[candidate->second] == url) {
                    match[size_t(row)] = candidate->second;
                    break;
                }
        }
    });
    std::vector<char> found(size_t(items.size()), 0);
    qsizetype foundCount = 0;
    for (qsizetype row = 0; row < count; ++row) {
        const qsizetype item = match[size_t(row)];
        if (item < 0) continue;
        chosen.insert(chosen.end(), int(row));
        if (!found[size_t(item)]) ++foundCount;
        found[size_t(item)] = 1;
    }
    if (foundCount == items.size()) return chosen;

    // An item kept under a URL written differently (the same path reached another way) is found
    // by its native path; items that are gone are looked for this way too, and stay unfound.
    QSet<QByteArray> unfound;
    for (qsizetype item = 0; item < items.size(); ++item)
        if (!found[size_t(item)]) unfound.insert(nativePath(urls[item]));
    std::vector<char> byPath(size_t(count), 0);
    inParts(count, [&](qsizetype first, qsizetype end) {
        for (qsizetype row = first; row < end; ++row)
            if (match[size_t(row)] < 0) byPath[size_t(row)] = unfound.contains(nativePath(listed[row].url));
    });
    for (qsizetype row = 0; row < count; ++row)
        if (byPath[size_t(row)]) chosen.insert(int(row));
    return chosen;
}
