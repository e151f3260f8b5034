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
    if (Pasteboard::general().changeCount() != changeCount) return false;
    for (const QUrl& cut : urls)
        if (pathKey(cut) == pathKey(url)) return true;
    return false;
}

void FileClipboard::moved(const QList<QUrl>& sources) {
    urls.erase(std::remove_if(urls.begin(), urls.end(),
                              [&](const QUrl& cut) {
                                  return std::any_of(sources.begin(), sources.end(),
                                                     [&](const QUrl& source) { return pathKey(source) == pathKey(cut); });
                              }),
               urls.end());
    if (urls.isEmpty()) changeCount = -1;
}
