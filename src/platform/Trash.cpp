#include "platform/Trash.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

// Qt's QFile::moveToTrash is not used: it takes text paths, which cannot name items whose names
// are not UTF-8, and Qt 6.4 reports success while moving the item into "./files/" of the working
// directory when $XDG_DATA_HOME does not exist. Here the Trash folders are made (mode 0700) before
// anything moves, and the only location ever reported lies inside a Trash folder.

namespace {

// A Trash folder on a volume must be the user's own real folder: a link or a folder of someone
// else could send the items where that person can read them.
bool isOwnFolder(const QByteArray& path) {
    struct stat facts {};
    return ::lstat(path.constData(), &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == ::getuid();
}

std::optional<QByteArray> volumeTrash(const QByteArray& top) {
    const QByteArray uid = QByteArray::number(::getuid());
    // The volume's shared Trash, when an administrator made one: sticky, so users cannot touch
    // each other's folders inside it.
    const QByteArray shared = joinedPath(top, QByteArrayLiteral(".Trash"));
    struct stat facts {};
    if (::lstat(shared.constData(), &facts) == 0 && S_ISDIR(facts.st_mode) && (facts.st_mode & S_ISVTX)) {
        const QByteArray mine = joinedPath(shared, uid);
        if ((::mkdir(mine.constData(), 0700) == 0 || errno == EEXIST) && isOwnFolder(mine)) return mine;
    }
    const QByteArray own = joinedPath(top, ".Trash-" + uid);
    if ((::mkdir(own.constData(), 0700) == 0 || errno == EEXIST) && isOwnFolder(own)) return own;
    return std::nullopt;
}

// The top folder of the file system holding `folder` (a resolved path on device `device`).
QByteArray volumeTop(const QByteArray& folder, dev_t device) {
    QByteArray top = folder;
    while (top != "/") {
        const QByteArray parent = parentPath(top);
        struct stat facts {};
        if (::stat(parent.constData(), &facts) != 0 || facts.st_dev != device) break;
        top = parent;
    }
    return top;
}

QByteArray trashInfo(const QByteArray& recordedPath) {
    return QByteArrayLiteral("[Trash Info]\nPath=") + recordedPath.toPercentEncoding("/") +
           QByteArrayLiteral("\nDeletionDate=") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
}

bool lies(const QByteArray& path, const QByteArray& folder) {
    return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

Trash::Outcome failure(Error error) { return {std::nullopt, std::move(error)}; }

}  // namespace

namespace Trash {

QByteArray homeTrash() { return joinedPath(xdgHome("XDG_DATA_HOME", ".local/share"), "Trash"); }

Outcome moveToTrash(const QByteArray& path) {
    const QByteArray standard = standardizedNativePath(path);
    if (std::optional<Error> refused = protectedLocationError(standard)) return failure(*refused);
    struct stat item {};
    if (::lstat(standard.constData(), &item) != 0) return failure(systemError(errno));
    const std::optional<QByteArray> folder = resolvedNativePath(parentPath(standard));
    if (!folder) return failure(systemError(errno));
    const QByteArray name = lastComponent(standard);
    const QByteArray original = joinedPath(*folder, name);

    const QByteArray home = homeTrash();
    // Every missing folder along the way is made private to the user.
    if (std::optional<Error> failed = createFolders(home, 0700)) return failure(*failed);
    QByteArray trash = resolvedNativePath(home).value_or(home);
    QByteArray recorded = original;
    struct stat homeFacts {};
    if (::stat(trash.constData(), &homeFacts) != 0) return failure(systemError(errno));
    if (homeFacts.st_dev != item.st_dev) {
        const QByteArray top = volumeTop(*folder, item.st_dev);
        const std::optional<QByteArray> onVolume = volumeTrash(top);
        if (!onVolume)
            return failure(Error::make(ErrorDomain::posix, EACCES,
                                       QStringLiteral("\u201C%1\u201D is on a volume without a Trash you can use.")
                                           .arg(displayText(name))));
        trash = *onVolume;
        // Paths inside a volume's Trash are relative to the volume, so they stay right wherever
        // the volume is mounted next time.
        recorded = top == "/" ? original.mid(1) : original.mid(top.size() + 1);
    }
    if (lies(original, trash) || lies(trash, original))
        return failure(Error::make(ErrorDomain::posix, EINVAL,
                                   QStringLiteral("The Trash cannot be moved to the Trash.")));
    const QByteArray files = joinedPath(trash, QByteArrayLiteral("files"));
    const QByteArray info = joinedPath(trash, QByteArrayLiteral("info"));
    for (const QByteArray& folderPath : {files, info})
        if (::mkdir(folderPath.constData(), 0700) != 0 && errno != EEXIST) return failure(systemError(errno));

    // Room for ".trashinfo" and a number within the 255 bytes of a name; the cut falls between
    // characters, so a shortened name still reads as text where it did.
    const QByteArray base = characterPrefix(name, 200);
    const QByteArray record = trashInfo(recorded);
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QByteArray trashName = attempt == 1 ? base : base + '.' + QByteArray::number(attempt);
        const QByteArray infoPath = joinedPath(info, trashName + ".trashinfo");
        // The record is claimed first and exclusively: two programs trashing same-named items at
        // once each get a name of their own.
        if (std::optional<Error> failed = createFileExclusively(infoPath, record)) {
            if (failed->code == EEXIST) continue;
            return failure(*failed);
        }
        const QByteArray location = joinedPath(files, trashName);
        const std::optional<Error> moved = renameWithoutReplacing(original, location);
        if (!moved) return {location, std::nullopt};
        ::unlink(infoPath.constData());
        if (moved->code != EEXIST) return failure(*moved);
    }
    return failure(systemError(EEXIST));
}

std::optional<Error> putBack(const QByteArray& location, const QByteArray& original) {
    if (std::optional<Error> failed = moveWithoutReplacing(location, original)) return failed;
    const QByteArray files = parentPath(location);
    if (lastComponent(files) == "files") {
        const QByteArray infoPath =
            joinedPath(joinedPath(parentPath(files), QByteArrayLiteral("info")), lastComponent(location) + ".trashinfo");
        ::unlink(infoPath.constData());
    }
    return std::nullopt;
}

}  // namespace Trash
