#include "platform/FileSystem.h"

#include <QDir>

#include "platform/NativePath.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <limits>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

FileManager fm;

namespace {

// Kept in UTC: a local-time date asks the C library for the zone on every conversion, which
// re-checks /etc/localtime each time and dominates a large listing. Shown dates convert to
// local time when they are formatted. A time outside the years 1 to 9999 (a file stamped in the
// year 3,000,000,000 would not even count in milliseconds) is treated as no time at all.
std::optional<QDateTime> timeFrom(const struct statx_timestamp& stamp) {
    constexpr qint64 firstSecond = -62135596800;  // 0001-01-01T00:00:00Z
    constexpr qint64 lastSecond = 253402300799;   // 9999-12-31T23:59:59Z
    if (stamp.tv_sec < firstSecond || stamp.tv_sec > lastSecond) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

std::optional<FileFacts> statFactsAt(int directory, const char* name, bool follow) {
    struct statx info {};
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_UID |
                          STATX_GID | STATX_ATIME | STATX_INO | STATX_NLINK;
    const int flags = AT_STATX_SYNC_AS_STAT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    if (statx(directory, name, flags, mask, &info) != 0) return std::nullopt;
    return factsFrom(info);
}

}  // namespace

FileFacts factsFrom(const struct statx& info) {
    FileFacts facts;
    facts.directory = S_ISDIR(info.stx_mode);
    facts.symlink = S_ISLNK(info.stx_mode);
    facts.regular = S_ISREG(info.stx_mode);
    facts.size = facts.directory ? 0 : qint64(info.stx_size);
    facts.mode = info.stx_mode;
    facts.owner = info.stx_uid;
    facts.group = info.stx_gid;
    facts.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    facts.inode = info.stx_ino;
    facts.identity = identityOf(info);
    facts.links = info.stx_nlink;
    if (info.stx_mask & STATX_ATIME) facts.accessed = timeFrom(info.stx_atime);
    if (info.stx_attributes_mask & STATX_ATTR_IMMUTABLE) facts.immutable = (info.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    if (info.stx_mask & STATX_MTIME) facts.modified = timeFrom(info.stx_mtime);
    // Overlay and some network file systems answer a birth time of zero instead of leaving it
    // out; no file of theirs was made at the first instant of 1970.
    if ((info.stx_mask & STATX_BTIME) && (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0))
        facts.created = timeFrom(info.stx_btime);
    return facts;
}

namespace {

std::optional<FileFacts> statFacts(const QByteArray& path, bool follow) {
    return statFactsAt(AT_FDCWD, path.constData(), follow);
}

std::optional<FileFacts> statFacts(const QString& path, bool follow) {
    return statFacts(QFile::encodeName(path), follow);
}

std::optional<FileFacts> followedFacts(const QByteArray& path) {
    if (auto followed = statFacts(path, true)) {
        if (auto link = statFacts(path, false); link && link->symlink) {
            followed->symlink = true;
            followed->linkDevice = link->device;
            followed->linkInode = link->inode;
            followed->linkIdentity = link->identity;
        }
        return followed;
    }
    std::optional<FileFacts> link = statFacts(path, false);
    if (link && link->symlink) {
        link->linkDevice = link->device;
        link->linkInode = link->inode;
        link->linkIdentity = link->identity;
    }
    return link;
}

bool existsNative(const QByteArray& path) {
    struct stat info {};
    return lstat(path.constData(), &info) == 0;
}

bool isDirectoryNative(const QByteArray& path) {
    struct stat info {};
    return stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<FileFacts> FileManager::facts(const QString& path) const { return followedFacts(QFile::encodeName(path)); }

std::optional<FileFacts> FileManager::facts(const QUrl& url) const {
    if (!url.isLocalFile()) return std::nullopt;
    return followedFacts(nativePath(url));
}

std::optional<FileFacts> FileManager::linkFacts(const QUrl& url) const {
    if (!url.isLocalFile()) return std::nullopt;
    return statFacts(nativePath(url), false);
}

bool FileManager::fileExists(const QUrl& url) const { return url.isLocalFile() && existsNative(nativePath(url)); }

bool FileManager::isDirectory(const QUrl& url) const { return url.isLocalFile() && isDirectoryNative(nativePath(url)); }

std::optional<FileFacts> FileManager::factsAt(int directory, const char* name) const {
    if (auto followed = statFactsAt(directory, name, true)) return followed;
    return statFactsAt(directory, name, false);
}

std::optional<FileFacts> FileManager::linkFactsAt(int directory, const char* name) const {
    return statFactsAt(directory, name, false);
}

std::optional<FileFacts> FileManager::linkFacts(const QString& path) const { return statFacts(path, false); }

bool FileManager::fileExists(const QString& path) const { return existsNative(QFile::encodeName(path)); }

bool FileManager::isDirectory(const QString& path) const { return isDirectoryNative(QFile::encodeName(path)); }

QUrl FileManager::homeDirectoryForCurrentUser() const { return urlFromNativePath(QFile::encodeName(homePath())); }

QString FileManager::homePath() const { return QDir::homePath(); }

QString FileManager::temporaryDirectory() const {
    // Qt answers "" for a TMPDIR that names no existing folder (or is not text), and a path
    // built on that lands in the root folder. The usual place stands in for anything unusable.
    const QString path = QDir::tempPath();
    if (path.startsWith(QLatin1Char('/')) && isDirectory(path)) return path;
    return QStringLiteral("/tmp");
}

namespace {

// Already in standard form: absolute, with no empty, "." or ".." component and no slash at the end.
bool isStandard(const QByteArray& path) {
    if (path == "/") return true;
    if (!path.startsWith('/') || path.endsWith('/')) return false;
    for (qsizetype slash = 0; slash < path.size();) {
        qsizetype next = path.indexOf('/', slash + 1);
        if (next < 0) next = path.size();
        const qsizetype length = next - slash - 1;
        if (length == 0) return false;
        if (path[slash + 1] == '.' && (length == 1 || (length == 2 && path[slash + 2] == '.'))) return false;
        slash = next;
    }
    return true;
}

}  // namespace

QByteArray standardizedNativePath(const QByteArray& path) {
    // Most paths are standard already; taking them apart would cost a paste of thousands of items.
    if (path.isEmpty() || isStandard(path)) return path;
    const bool absolute = path.startsWith('/');
    QList<QByteArray> kept;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            // Above the root there is only the root again; a relative path keeps its leading "..".
            if (!kept.isEmpty() && kept.last() != "..") kept.removeLast();
            else if (!absolute) kept.append(part);
            continue;
        }
        kept.append(part);
    }
    QByteArray joined = kept.join('/');
    if (absolute) return '/' + joined;
    return joined.isEmpty() ? QByteArray(".") : joined;
}

QString standardizedPath(const QString& path) {
    if (path.isEmpty()) return path;
    return textFromUtf8(standardizedNativePath(path.toUtf8()));
}

QUrl standardizedFolder(const QUrl& url) {
    if (!url.isLocalFile()) return url;
    return urlFromNativePath(standardizedNativePath(nativePath(url)));
}

QByteArray joinedPath(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray xdgHome(const char* variable, const QByteArray& fallback) {
    const QByteArray configured = qgetenv(variable);
    if (configured.startsWith('/')) return configured;
    return joinedPath(qgetenv("HOME"), fallback);
}

QByteArray locationIdentity(const QByteArray& path) {
    char resolved[PATH_MAX];
    if (realpath(path.constData(), resolved)) return QByteArray(resolved);
    return standardizedNativePath(path);
}

QString locationIdentity(const QString& path) { return displayText(locationIdentity(QFile::encodeName(path))); }

QByteArray locationIdentity(const QUrl& url) { return locationIdentity(nativePath(url)); }

qint64 addSizes(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

std::optional<QString> userName(uint id) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(uid_t(id), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

std::optional<QString> groupName(uint id) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(gid_t(id), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return QString::fromLocal8Bit(found->gr_name);
}
