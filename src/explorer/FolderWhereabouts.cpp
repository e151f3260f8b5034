/*
 * Finds a folder again after its path may have stopped leading to it. The search climbs to the
 * nearest ancestor that exists, then tries each folder in it as the new name of the part that
 * went, comparing device and inode. A rename found this way can be applied to other paths with
 * pathAfterRename.
 */
#include "explorer/FolderWhereabouts.h"

#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/FileSystem.h"

namespace {

// Follows links, so a link to a folder counts; `facts` is to be read only after true.
bool isFolder(const QByteArray& path, struct stat* facts = nullptr) {
    struct stat own {};
    struct stat& info = facts ? *facts : own;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

FolderWhereabouts findFolderAgain(const QByteArray& path, quint64 device, quint64 inode) {
    if (isFolder(path)) return {FolderWhereabouts::Kind::atItsPath, path, {}, {}};
    // The parts below the nearest folder that still exists: the first is the name that went
    // from it, the rest the path inside, which a rename above leaves as it was.
    QList<QByteArray> below;
    QByteArray above = path;
    while (above.size() > 1 && !isFolder(above)) {
        while (above.size() > 1 && above.endsWith('/')) above.chop(1);
        const qsizetype slash = above.lastIndexOf('/');
        if (slash < 0) return {FolderWhereabouts::Kind::gone, "/", {}, {}};
        below.prepend(above.mid(slash + 1));
        above = slash == 0 ? QByteArray("/") : above.left(slash);
    }
    below.removeAll(QByteArray());
    if (below.isEmpty() || inode == 0) return {FolderWhereabouts::Kind::gone, above, {}, {}};
    QByteArray rest;
    // For /a/b/c with only /a left, `below` is b, c and `rest` is "/c"; a sibling x is then tried
    // as /a/x/c.
    for (qsizetype i = 1; i < below.size(); ++i) rest += '/' + below[i];

    DIR* stream = ::opendir(above.constData());
    if (!stream) return {FolderWhereabouts::Kind::gone, above, {}, {}};
    const int folder = ::dirfd(stream);
    QByteArray found, foundName;
    while (const dirent* item = ::readdir(stream)) {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // A link to the folder is not the folder: only a folder itself can be what was renamed.
        if (item->d_type != DT_DIR) {
            // A file system may leave the type unknown; only then is a stat spent on the item,
            // without following links.
            struct stat facts {};
            if (item->d_type != DT_UNKNOWN || ::fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(facts.st_mode))
                continue;
        }
        const QByteArray candidate = joinedPath(above, name) + rest;
        struct stat facts {};
        // The identity is that of the folder at the end of the candidate, so a sibling that merely
        // has the same path inside does not match.
        if (isFolder(candidate, &facts) && quint64(facts.st_dev) == device && quint64(facts.st_ino) == inode) {
            found = candidate;
            foundName = name;
            break;
        }
    }
    ::closedir(stream);
    if (!found.isEmpty())
        return {FolderWhereabouts::Kind::moved, found, joinedPath(above, below.first()), joinedPath(above, foundName)};
    return {FolderWhereabouts::Kind::gone, above, {}, {}};
}

QByteArray pathAfterRename(const QByteArray& path, const QByteArray& from, const QByteArray& to) {
    if (from.isEmpty() || !path.startsWith(from)) return path;
    if (path.size() == from.size()) return to;
    // "/a/bc" starts with "/a/b" but does not lie below it, so the next byte must be a slash.
    if (path.at(from.size()) != '/') return path;
    return to + path.mid(from.size());
}
