#include "explorer/FileClipboard.h"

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
        keys.clear();
        keys.reserve(urls.size());
        for (const QUrl& cut : urls) keys.insert(pathKey(cut));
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
    // Each cut item is looked up once: a move of thousands compared each with every source.
    urls.removeIf([&sources](const QUrl& cut) { return sources.contains(pathKey(cut)); });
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
