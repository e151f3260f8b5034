#include "navpane/PinnedStore.h"

#include "platform/Defaults.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/Notifications.h"

namespace {

QByteArray canonicalPath(const QUrl& url) {
    const QByteArray path = nativePath(url);
    return resolvedNativePath(path).value_or(standardizedNativePath(path));
}

}  // namespace

PinnedStore::PinnedStore(Defaults& defaults) : defaults(defaults) { reload(); }

void PinnedStore::reload() {
    pinned.clear();
    for (const QString& text : defaults.stringList("pinnedFolders.v1").value_or(QStringList()))
        pinned.append(QUrl(text));
}

bool PinnedStore::replace(const QUrl& old, const QUrl& replacement) {
    if (!old.isLocalFile() || !replacement.isLocalFile()) return false;
    reload();
    const QByteArray from = canonicalPath(old), to = canonicalPath(replacement);
    if (from == to) return false;
    // Ends in "/", so a folder whose name merely begins with the old name is left alone.
    const QByteArray prefix = from == "/" ? from : from + '/';
    QStringList before, after;
    for (const QUrl& pin : pinned) {
        before.append(pin.isLocalFile() ? pin.toLocalFile() : pin.toString());
        QUrl moved = pin;
        if (pin.isLocalFile()) {
            const QByteArray path = nativePath(pin);
            if (path == from) moved = urlFromNativePath(to);
            else if (path.startsWith(prefix)) moved = urlFromNativePath(to + '/' + path.mid(prefix.size()));
        }
        const QString text = moved.isLocalFile() ? moved.toLocalFile() : moved.toString();
        if (!after.contains(text)) after.append(text);
    }
    if (after == before) return false;
    pinned.clear();
    for (const QString& text : after) pinned.append(text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text));
    defaults.setStringList("pinnedFolders.v1", after);
    Notifications::center().post(QString::fromLatin1(changedNotification));
    return true;
}
