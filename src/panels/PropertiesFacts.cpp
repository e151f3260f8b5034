/*
 * Collects the facts of one item for display and folds item URLs into a standard form. Reading
 * starts with the item's basic facts: if they cannot be had, the result carries only the URL and
 * an error sentence. Otherwise the kind, access, owner, permissions and link target are filled in,
 * and a detail that cannot be found out is left unset without failing the rest.
 */
#include "panels/PropertiesFacts.h"

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/PlatformNouns.h"
#include "platform/TypeInfo.h"

namespace {

std::optional<bool> allows(const QByteArray& path, int mode) {
    // With no flags the check is made for the real user and follows links, so a link whose target
    // is missing (ENOENT) or that loops (ELOOP) counts as not allowed.
    if (faccessat(AT_FDCWD, path.constData(), mode, 0) == 0) return true;
    // Only a refusal answers the question; any other failure leaves it open.
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT || errno == ELOOP) return false;
    return std::nullopt;
}

// The stored text of a symbolic link, however long it is.
std::optional<QByteArray> readLinkText(const QByteArray& path) {
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0) return std::nullopt;
        // readlink() cuts a long target silently, so a result that fills the buffer may be
        // incomplete: a target of 256 bytes is read again with 512.
        if (length < target.size()) return target.left(length);
        target.resize(target.size() * 2);
    }
}

QString readFailure(const QUrl& url, int code) {
    QString name = displayText(nativeName(url));
    if (name.isEmpty()) name = QStringLiteral("/");
    // Both values go into one arg() call, so a "%2" in the item's name is not taken for a
    // placeholder.
    return QStringLiteral("The item \u201C%1\u201D couldn\u2019t be read: %2.").arg(name, QString::fromLocal8Bit(strerror(code)));
}

}  // namespace

QUrl standardizedItemURL(const QUrl& url) {
    if (!url.isLocalFile()) return url;
    // The fully encoded path is plain ASCII with every other byte as %XX, so folding it as
    // text never touches a name's bytes.
    const QString folded = QDir::cleanPath(url.path(QUrl::FullyEncoded));
    return urlFromNativePath(QByteArray::fromPercentEncoding(folded.toLatin1()));
}

PropertiesFileFacts PropertiesFileFacts::read(const QUrl& url) {
    PropertiesFileFacts facts;
    facts.url = url;
    // Cleared so that an error left by an earlier call is not reported; if it is still 0 after a
    // failure, ENOENT stands in.
    errno = 0;
    const std::optional<FileFacts> item = fm.linkFacts(url);
    if (!item) {
        facts.error = readFailure(url, errno ? errno : ENOENT);
        return facts;
    }
    facts.isSymbolicLink = item->symlink;
    facts.isDirectory = item->directory && !item->symlink;

    const QByteArray path = nativePath(url);
    const QString name = displayText(nativeName(url));
    if (facts.isSymbolicLink) {
        facts.kind = QStringLiteral("Symbolic link");
    } else {
        // A folder whose name marks it as a package is described by its type, other folders by the
        // platform's word for a folder.
        const bool package = facts.isDirectory && TypeInfo::isPackageName(name);
        const QString description = facts.isDirectory && !package ? QString() : TypeInfo::description(name);
        if (!description.isEmpty()) facts.kind = description;
        else facts.kind = facts.isDirectory ? PlatformNouns::folderKind : QStringLiteral("File");
    }
    facts.created = item->created;
    facts.modified = item->modified;
    facts.accessed = item->accessed;
    facts.readable = allows(path, R_OK);
    facts.writable = allows(path, W_OK);
    facts.locked = item->immutable;
    // Linux hides by name: a leading dot.
    facts.hidden = name.startsWith('.');
    if (const auto owner = userName(item->owner)) facts.owner = *owner;
    if (const auto group = groupName(item->group)) facts.group = *group;
    // Only the nine permission bits are shown: mode 04755 gives "755", and 0007 is padded to
    // "007".
    facts.permissions = QString::asprintf("%03o", item->mode & 0777);
    if (facts.isSymbolicLink) {
        if (const auto target = readLinkText(path)) facts.linkTarget = displayText(*target);
    }
    return facts;
}
