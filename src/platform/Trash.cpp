#include "platform/Trash.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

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

// The error of an item left where it is because its name holds another item than the one chosen.
Error replaced(const QByteArray& name) {
    return nameHoldsAnotherItem(name, QStringLiteral("chosen"), QStringLiteral("it was left where it is"));
}

}  // namespace

namespace Trash {

QByteArray homeTrash() { return joinedPath(xdgHome("XDG_DATA_HOME", ".local/share"), "Trash"); }

// A Trash folder made ready for items: its own folder checked, "files" and "info" made.
struct Mover::Place {
    QByteArray trash;  // resolved
    QByteArray top;    // the volume's top folder, to which records are relative; empty in the home Trash
    QByteArray files, info;
    // The attempt each name in this Trash starts from: the ones before it are taken.
    QHash<QByteArray, int> nextAttempt;
};

Mover::Mover() = default;
Mover::~Mover() = default;

namespace {

// Makes the "files" and "info" folders of a Trash (again, when something removed them).
std::optional<Error> makeTrashFolders(const QByteArray& files, const QByteArray& info) {
    for (const QByteArray& folderPath : {files, info})
        if (::mkdir(folderPath.constData(), 0700) != 0 && errno != EEXIST) return systemError(errno);
    return std::nullopt;
}

// The home Trash made, with every missing folder along the way private to the user, and resolved.
std::optional<QByteArray> madeHomeTrash(std::optional<Error>& error) {
    const QByteArray home = homeTrash();
    if (std::optional<Error> failed = createFolders(home, 0700)) {
        error = failed;
        return std::nullopt;
    }
    return resolvedNativePath(home).value_or(home);
}

}  // namespace

Mover::Place* Mover::placeFor(dev_t device, const QByteArray& folder, const QByteArray& name, std::optional<Error>& error) {
    if (!home) {
        const std::optional<QByteArray> trash = madeHomeTrash(error);
        if (!trash) return nullptr;
        struct stat facts {};
        if (::stat(trash->constData(), &facts) != 0) {
            error = systemError(errno);
            return nullptr;
        }
        auto made = std::make_unique<Place>(Place{*trash, {}, joinedPath(*trash, QByteArrayLiteral("files")),
                                                  joinedPath(*trash, QByteArrayLiteral("info")), {}});
        if ((error = makeTrashFolders(made->files, made->info))) return nullptr;
        homeDevice = facts.st_dev;
        home = made.get();
        places[*trash] = std::move(made);
    }
    if (device == homeDevice) return home;

    if (folder != lastFolder) {
        lastTop = volumeTop(folder, device);
        lastFolder = folder;
    }
    const std::optional<QByteArray> onVolume = volumeTrash(lastTop);
    if (!onVolume) {
        error = Error::make(ErrorDomain::posix, EACCES,
                            QStringLiteral("\u201C%1\u201D is on a volume without a Trash you can use.").arg(displayText(name)));
        return nullptr;
    }
    std::unique_ptr<Place>& known = places[*onVolume];
    if (!known) {
        auto made = std::make_unique<Place>(Place{*onVolume, lastTop, joinedPath(*onVolume, QByteArrayLiteral("files")),
                                                  joinedPath(*onVolume, QByteArrayLiteral("info")), {}});
        if ((error = makeTrashFolders(made->files, made->info))) {
            places.erase(*onVolume);
            return nullptr;
        }
        known = std::move(made);
    }
    return known.get();
}

Outcome moveToTrash(const QByteArray& path, const std::optional<ItemIdentity>& chosen) {
    return Mover().moveToTrash(path, chosen);
}

Outcome Mover::moveToTrash(const QByteArray& path, const std::optional<ItemIdentity>& chosen) {
    const QByteArray standard = standardizedNativePath(path);
    if (std::optional<Error> refused = protectedLocationError(standard)) return failure(*refused);
    struct stat item {};
    // The item is checked again once it is in the Trash, where nobody else can reach it.
    if (chosen) {
        if (const int error = holdsChosenItem(AT_FDCWD, standard.constData(), *chosen, item))
            return failure(error == ESTALE ? replaced(lastComponent(standard)) : systemError(error));
    } else if (::lstat(standard.constData(), &item) != 0) {
        return failure(systemError(errno));
    }
    const std::optional<QByteArray> folder = resolvedNativePath(parentPath(standard));
    if (!folder) return failure(systemError(errno));
    const QByteArray name = lastComponent(standard);
    const QByteArray original = joinedPath(*folder, name);

    std::optional<Error> error;
    Place* place = placeFor(item.st_dev, *folder, name, error);
    if (!place) return failure(error.value_or(systemError(EACCES)));
    // Paths inside a volume's Trash are relative to the volume, so they stay right wherever the
    // volume is mounted next time.
    const QByteArray recorded =
        place->top.isEmpty() ? original : place->top == "/" ? original.mid(1) : original.mid(place->top.size() + 1);
    if (lies(original, place->trash) || lies(place->trash, original))
        return failure(Error::make(ErrorDomain::posix, EINVAL,
                                   QStringLiteral("The Trash cannot be moved to the Trash.")));

    // Room for ".trashinfo" and a number within the 255 bytes of a name; the cut falls between
    // characters, so a shortened name still reads as text where it did.
    const QByteArray base = characterPrefix(name, 200);
    const QByteArray record = trashInfo(recorded);
    int& attempt = place->nextAttempt[base];
    if (attempt < 1) attempt = 1;
    bool madeAgain = false;
    for (int tries = 0; tries < 10000;) {
        const QByteArray trashName = attempt == 1 ? base : base + '.' + QByteArray::number(attempt);
        const QByteArray infoPath = joinedPath(place->info, trashName + ".trashinfo");
        // The record is claimed first and exclusively: two programs trashing same-named items at
        // once each get a name of their own.
        std::optional<Error> failed = createFileExclusively(infoPath, record);
        if (!failed) {
            const QByteArray location = joinedPath(place->files, trashName);
            failed = renameWithoutReplacing(original, location);
            // The rename takes whatever the name holds at that moment: another item put there
            // since it was examined goes back, and stays out of the Trash.
            if (!failed && chosen && identityOf(location) != identityOf(item)) {
                ++attempt;
                // Where its name is taken again by then, it stays in the Trash with its record,
                // from where it can be restored.
                if (renameWithoutReplacing(location, original))
                    return failure(Error::make(ErrorDomain::posix, ESTALE,
                                               QStringLiteral("\u201C%1\u201D named another item than the one chosen, which "
                                                              "went to the Trash and could not be put back.")
                                                   .arg(displayText(name))));
                ::unlink(infoPath.constData());
                return failure(replaced(name));
            }
            if (!failed) {
                ++attempt;
                return {location, std::nullopt};
            }
            ::unlink(infoPath.constData());
        }
        if (failed->code == EEXIST) {
            ++attempt;
            ++tries;
            continue;
        }
        // The Trash folders were removed since they were made (the Trash emptied as a whole):
        // they are made again, once, and the same name tried again.
        if (failed->code == ENOENT && !madeAgain) {
            madeAgain = true;
            if (place == home) (void)madeHomeTrash(error);
            if (!makeTrashFolders(place->files, place->info)) continue;
        }
        return failure(*failed);
    }
    return failure(systemError(EEXIST));
}

std::optional<Error> putBack(const QByteArray& location, const QByteArray& original) {
    // An item comes back to the volume it was trashed from, so putting it back is a rename; only
    // an original folder that has since moved to another volume takes a copy.
    std::optional<Error> failed = renameWithoutReplacing(location, original);
    if (failed && failed->code == EXDEV) failed = moveWithoutReplacing(location, original);
    if (failed) return failed;
    const QByteArray files = parentPath(location);
    if (lastComponent(files) == "files") {
        const QByteArray infoPath =
            joinedPath(joinedPath(parentPath(files), QByteArrayLiteral("info")), lastComponent(location) + ".trashinfo");
        ::unlink(infoPath.constData());
    }
    return std::nullopt;
}

}  // namespace Trash
