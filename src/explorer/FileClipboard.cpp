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
