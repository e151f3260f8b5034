#include "navpane/PinnedStore.h"

#include <QFile>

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
    const QByteArray from = canonicalPath(old), to = canonicalPath(replacement);
    if (from == to) return false;
    // Ends in "/", so a folder whose name merely begins with the old name is left alone.
    const QByteArray prefix = from == "/" ? from : from + '/';
    const QStringList before = defaults.stringList("pinnedFolders.v1").value_or(QStringList());
    QStringList after;
    for (const QString& text : before) {
        QString moved = text;
        if (text.startsWith('/')) {
            const QByteArray path = QFile::encodeName(text);
            if (path == from) moved = QFile::decodeName(to);
            else if (path.startsWith(prefix)) moved = QFile::decodeName(to + '/' + path.mid(prefix.size()));
        }
        if (!after.contains(moved)) after.append(moved);
    }
    if (after == before) {
        reload();
        return false;
    }
    defaults.setStringList("pinnedFolders.v1", after);
    reload();
    Notifications::center().post(QString::fromLatin1(changedNotification));
    return true;
}
