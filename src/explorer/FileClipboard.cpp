#include "explorer/FileClipboard.h"

#include <algorithm>

#include "platform/Dispatch.h"
#include "platform/NativePath.h"
#include "platform/Pasteboard.h"

FileClipboard& FileClipboard::shared() {
    static FileClipboard instance;
    return instance;
}

bool FileClipboard::cutPending() const {
    return !urls.isEmpty() && Pasteboard::general().changeCount() == changeCount;
}

bool FileClipboard::isCut(const QUrl& url) const {
    if (Pasteboard::general().changeCount() != changeCount || urls.isEmpty()) return false;
    return cutKeys().contains(pathKey(url));
}

const QSet<QString>& FileClipboard::cutKeys() const {
    // The list keyed shares its data with the list until the list changes: told apart at once.
    if (keyed.constData() != urls.constData() || keyed.size() != urls.size()) {
        keyed = urls;
        // Asked when the cut's rows are first drawn: the keys of a cut of thousands are made on
        // every free processor, and only put together here.
        const qsizetype count = urls.size();
        orderedKeys.resize(count);
        QString* key = orderedKeys.data();
        const QUrl* url = keyed.constData();
        constexpr qsizetype partSize = 512;
        Dispatch::concurrentPerform((count + partSize - 1) / partSize, [key, url, count](qsizetype part) {
            for (qsizetype i = part * partSize; i < std::min(count, (part + 1) * partSize); ++i) key[i] = pathKey(url[i]);
        });
        keys = QSet<QString>(orderedKeys.cbegin(), orderedKeys.cend());
    }
    return keys;
}

void FileClipboard::moved(const QList<QUrl>& sources) {
    QSet<QString> keys;
    keys.reserve(sources.size());
    for (const QUrl& source : sources) keys.insert(pathKey(source));
    moved(keys);
}

void FileClipboard::moved(const QSet<QString>& sources) {
    // Each cut item is looked up once, by the key it was drawn with: a move of thousands compared
    // each with every source, then made each one's key again at its end.
    (void)cutKeys();
    QList<QUrl> left;
    QList<QString> leftKeys;
    for (qsizetype i = 0; i < urls.size(); ++i)
        if (!sources.contains(orderedKeys.at(i))) {
            left.append(urls.at(i));
            leftKeys.append(orderedKeys.at(i));
        }
    if (left.size() != urls.size()) {
        urls = std::move(left);
        keyed = urls;
        orderedKeys = std::move(leftKeys);
        keys = QSet<QString>(orderedKeys.cbegin(), orderedKeys.cend());
    }
    if (urls.isEmpty()) changeCount = -1;
}

void FileClipboard::note(QList<ChosenItem> items, bool cut, int count) {
    noted = std::move(items);
    notedCount = count;
    notedCut = cut;
}

void FileClipboard::lookedUp(const QHash<qsizetype, ItemIdentity>& found, int count) {
    if (count != notedCount) return;
    for (auto each = found.cbegin(); each != found.cend(); ++each)
        if (each.key() < noted.size() && !noted[each.key()].identity) noted[each.key()].identity = each.value();
}

NotedItems FileClipboard::notedFor(const QList<QUrl>& urls) const {
    const Pasteboard& clipboard = Pasteboard::general();
    // Another program's write, or ours of something else (Copy path): nothing is known of what
    // its names stood for.
    if (notedCount < 0 || clipboard.changeCount() != notedCount || !clipboard.holdsOwnWrite()) return {};
    NotedItems items;
    items.meant = notedCut ? QStringLiteral("cut") : QStringLiteral("copied");
    items.identities.reserve(urls.size());
    // The clipboard gives back the list written, in its order: looked up by URL only where not.
    qsizetype i = 0;
    for (; i < urls.size() && i < noted.size() && urls[i] == noted[i].url; ++i) items.identities.append(noted[i].identity);
    if (i == urls.size()) return items;
    QHash<QUrl, std::optional<ItemIdentity>> byUrl;
    byUrl.reserve(noted.size());
    for (const ChosenItem& item : noted) byUrl.insert(item.url, item.identity);
    for (; i < urls.size(); ++i) items.identities.append(byUrl.value(urls[i]));
    return items;
}
