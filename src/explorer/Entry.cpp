#include "explorer/Entry.h"

#include "platform/FileSystem.h"
#include "platform/TypeInfo.h"

Entry::Entry(const QUrl& url) : Entry(url, fm.facts(url.toLocalFile())) {}

Entry::Entry(const QUrl& url, const std::optional<FileFacts>& facts) : url(url) {
    if (!facts) {
        kind = QStringLiteral("File");
        return;
    }
    const QString path = url.toLocalFile();
    directory = facts->directory;
    package = directory && TypeInfo::isPackageName(path);
    size = directory ? 0 : facts->size;
    modified = facts->modified;
    created = facts->created;
    // Linux keeps no date an item was added to its folder.
    if (directory && !package) kind = QStringLiteral("File folder");
    else if (directory) kind = TypeInfo::description(path).isEmpty() ? QStringLiteral("File") : TypeInfo::description(path);
    else kind = TypeInfo::kindForFile(path);
}

QString Entry::name() const {
    QString last = url.fileName();
    if (last.isEmpty()) last = url.path();
    return last;
}

qint64 totalSize(const QList<Entry>& entries) {
    qint64 sum = 0;
    for (const Entry& entry : entries) sum = addSizes(sum, entry.size);
    return sum;
}
