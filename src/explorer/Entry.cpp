/*
 * Builds file-list rows from a local item's facts or a phone item's record, with helpers over
 * lists of rows. The local constructors delegate to the one taking the shown name, so their fields
 * are filled in one place. A phone row's URL carries storage, id and encoded name, and name()
 * relies on that shape to read the name back.
 */
#include "explorer/Entry.h"

#include <QHashFunctions>

#include <limits>

#include "phone/PhoneDate.h"
#include "phone/PhoneRecords.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/PlatformNouns.h"
#include "platform/TypeInfo.h"

Entry::Entry(const QUrl& url) : Entry(url, fm.facts(url)) {}

Entry::Entry(const QUrl& url, const std::optional<FileFacts>& facts) : Entry(url, facts, url.fileName()) {}

Entry::Entry(const QUrl& url, const std::optional<FileFacts>& facts, const QString& shownName) : url(url) {
    if (!facts) {
        kind = QStringLiteral("File");
        return;
    }
    // Types are told by the name alone.
    directory = facts->directory;
    symlink = facts->symlink;
    package = directory && TypeInfo::isPackageName(shownName);
    // A folder counts as 0, so it adds nothing to totalSize().
    size = directory ? 0 : facts->size;
    modified = facts->modified;
    created = facts->created;
    device = facts->device;
    inode = facts->inode;
    links = facts->links;
    linkDevice = facts->linkDevice;
    linkInode = facts->linkInode;
    // A link whose own inode is unknown keeps an empty identity instead of falling back to
    // facts->identity, so a command cannot take another item for the link.
    identity = !symlink ? facts->identity : facts->linkInode ? facts->linkIdentity : ItemIdentity{};
    // Linux keeps no date an item was added to its folder.
    if (directory && !package) kind = PlatformNouns::folderKind;
    else if (directory) kind = TypeInfo::description(shownName).isEmpty() ? QStringLiteral("File") : TypeInfo::description(shownName);
    else kind = TypeInfo::kindForFile(shownName);
}

Entry::Entry(const PhoneItem& phone) {
    // The item's name stays one path component, whatever characters it holds.
    const QString prefix = QStringLiteral("/%1/%2/").arg(phone.storage).arg(phone.id);
    url.setScheme(QStringLiteral("android"));
    url.setHost(QStringLiteral("phone"));
    // Storage 1, id 7 and name "a/b" give "/1/7/a%2Fb". Tolerant mode keeps the escapes; decoded
    // mode would escape the percent sign again.
    url.setPath(prefix + QString::fromLatin1(QUrl::toPercentEncoding(phone.name)), QUrl::TolerantMode);
    directory = phone.folder;
    // Clamped before the cast, as a larger unsigned size would turn negative.
    size = phone.size > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                     : qint64(phone.size);
    if (const std::optional<double> seconds = phoneModified(phone.modified))
        modified = QDateTime::fromMSecsSinceEpoch(qint64(*seconds * 1000.0));
    created = phoneDate(phone.created);
    kind = directory ? PlatformNouns::folderKind : TypeInfo::kindForFile(phone.name);
}

QString Entry::name() const {
    // A phone item's name is one encoded path component, whatever it holds ("a/b" included):
    // decoding the path first would split it.
    if (url.scheme() == QLatin1String("android")) {
        const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
        return textFromUtf8(QByteArray::fromPercentEncoding(path.mid(path.lastIndexOf('/') + 1)));
    }
    QString last = url.fileName();
    // fileName() is empty when the path ends in a slash, so the root shows as "/".
    if (last.isEmpty()) last = url.path();
    return last;
}

std::size_t nameKeyOf(QByteArrayView name) {
    const std::size_t key = qHash(name);
    // Zero means "not set" in Entry::nameKey, so a hash of 0 becomes 1. Different names can share
    // a key.
    return key ? key : 1;
}

qint64 totalSize(const QList<Entry>& entries) {
    qint64 sum = 0;
    for (const Entry& entry : entries) sum = addSizes(sum, entry.size);
    return sum;
}

QList<QUrl> urlsOf(const QList<Entry>& entries) {
    QList<QUrl> urls;
    urls.reserve(entries.size());
    for (const Entry& entry : entries) urls.append(entry.url);
    return urls;
}
