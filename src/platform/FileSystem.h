#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

#include "platform/ItemIdentity.h"

// The facts a listing needs of one item, from one statx call.
struct FileFacts {
    bool directory = false;  // a folder, or a link to one
    bool symlink = false;
    bool regular = false;
    qint64 size = 0;         // bytes of a file; 0 for folders
    std::optional<QDateTime> modified;
    std::optional<QDateTime> created;  // birth time where the file system records it
    uint mode = 0;
    uint owner = 0;
    uint group = 0;
    std::optional<QDateTime> accessed;
    std::optional<bool> immutable;  // none where the file system does not report the flag
    // Which item this is, whatever its names: two names of one file (hard links, a link and
    // its target) share both numbers.
    quint64 device = 0;
    quint64 inode = 0;
    uint links = 0;  // how many names the item has
    // A link's own identity, where `symlink` is set and it was read (the numbers above are its
    // target's, when it has one): a command on a link's row acts on the link. Zero otherwise.
    quint64 linkDevice = 0;
    quint64 linkInode = 0;
    // The same whole (owner, type and birth too, see ItemIdentity), which a command compares the
    // item under the name with: of the item these facts describe, and of the link itself.
    ItemIdentity identity;
    ItemIdentity linkIdentity;
};

// The facts of one statx answer. Times outside the years 1 to 9999 count as missing, and so
// does a birth time of zero, which some file systems give instead of none.
struct statx;
FileFacts factsFrom(const struct statx& info);

// The process's file manager: the few questions the windows ask of the local disk.
// Ask it with URLs: the QString forms cannot name an item whose name is not UTF-8 (the text
// has lost its bytes) and are kept only for callers written before; avoid them in new code.
class FileManager {
public:
    // One statx call, following a symbolic link to its target; a dangling link reports
    // the link itself. None when the item cannot be examined.
    std::optional<FileFacts> facts(const QString& path) const;
    // The facts of `name` inside an open folder, following a link like facts() but with one
    // statx call for everything but a dangling link, and without the `symlink` flag. For
    // listings: relative to the folder's descriptor, no path is resolved again per item.
    std::optional<FileFacts> factsAt(int directory, const char* name) const;
    // The facts of `name` inside an open folder itself, never following a link.
    std::optional<FileFacts> linkFactsAt(int directory, const char* name) const;
    // The facts of the item itself, never following a link.
    std::optional<FileFacts> linkFacts(const QString& path) const;

    bool fileExists(const QString& path) const;  // any kind of item, dangling links included
    bool isDirectory(const QString& path) const;

    // The same questions of a local URL, asked of its native path (see NativePath.h), so names
    // that are not UTF-8 reach the listed item.
    std::optional<FileFacts> facts(const QUrl& url) const;
    std::optional<FileFacts> linkFacts(const QUrl& url) const;
    bool fileExists(const QUrl& url) const;
    bool isDirectory(const QUrl& url) const;
    QUrl homeDirectoryForCurrentUser() const;
    QString homePath() const;
    // TMPDIR when it names an existing folder (links resolved), else "/tmp".
    QString temporaryDirectory() const;
};

// The process-wide file manager.
extern FileManager fm;

// A path with "." and ".." folded and no trailing slash (the root stays "/"; ".." at the root is
// the root). The QString form is for text that is known to be UTF-8.
QByteArray standardizedNativePath(const QByteArray& path);
QString standardizedPath(const QString& path);
QUrl standardizedFolder(const QUrl& url);

// `name` inside `folder`, with one slash between them however `folder` ends.
QByteArray joinedPath(const QByteArray& folder, const QByteArray& name);

// A base folder of the XDG layout: the environment `variable` when it holds an absolute path,
// else `fallback` inside $HOME. A relative value is ignored, as the layout asks, since it would
// resolve against whatever the working folder happens to be.
QByteArray xdgHome(const char* variable, const QByteArray& fallback);

// The identity of a location for comparing paths across the program: the path with every
// symbolic link resolved, or the standardized path when it does not resolve.
QByteArray locationIdentity(const QByteArray& path);
QByteArray locationIdentity(const QUrl& url);
QString locationIdentity(const QString& path);  // text form, for paths a person typed or chose

// The account name of a user or group id; none when the system has no entry for it.
std::optional<QString> userName(uint id);
std::optional<QString> groupName(uint id);

// Saturating addition for byte counts: a sum that would pass the largest signed 64-bit
// value stays there instead of wrapping to a negative size.
qint64 addSizes(qint64 a, qint64 b);
