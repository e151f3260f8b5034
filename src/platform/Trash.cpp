#include "platform/Trash.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Descriptor.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/NativePath.h"
#include "platform/PlacingWithoutReplacing.h"

// Qt's QFile::moveToTrash is not used: it takes text paths, which cannot name items whose names
// are not UTF-8, and Qt 6.4 reports success while moving the item into "./files/" of the working
// directory when $XDG_DATA_HOME does not exist. Here the Trash folders are made (mode 0700) before
// anything moves, and the only location ever reported lies inside a Trash folder.

namespace {

// A Trash folder on a volume holds what a user threw away, often from private folders: it must be
// the user's own real folder that no one else may enter. Where a volume's top is writable by a
// group, any member may rename any folder there to the Trash's name, the user's own
// group-readable folders included; such a folder is no Trash. One made here is made so (mode 0700,
// which neither the umask nor a default ACL can widen). The folder is opened, not looked up, so
// what is examined is what is used, whatever the name holds later. Answers the folder's
// descriptor, or -1.
int privateFolder(int parent, const QByteArray& name) {
    (void)::mkdirat(parent, name.constData(), 0700);
    Descriptor folder(::openat(parent, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!folder || ::fstat(folder.get(), &facts) != 0 || facts.st_uid != ::getuid() || (facts.st_mode & 077) != 0)
        return -1;
    return folder.release();
}

// This user's Trash folder on the volume whose top folder is `top`: in the volume's shared Trash
// when an administrator made one (a real folder with the sticky bit, so users cannot touch each
// other's folders inside it), else its own ".Trash-<uid>". None when neither is usable.
std::optional<QByteArray> volumeTrash(const QByteArray& top, Descriptor& opened) {
    const QByteArray uid = QByteArray::number(::getuid());
    const Descriptor topFolder(::open(top.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!topFolder) return std::nullopt;
    const Descriptor shared(::openat(topFolder.get(), ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (shared && ::fstat(shared.get(), &facts) == 0 && (facts.st_mode & S_ISVTX)) {
        opened.reset(privateFolder(shared.get(), uid));
        if (opened) return joinedPath(joinedPath(top, ".Trash"), uid);
    }
    opened.reset(privateFolder(topFolder.get(), ".Trash-" + uid));
    if (opened) return joinedPath(top, ".Trash-" + uid);
    return std::nullopt;
}

bool sameFolder(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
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
    // The local time, by the C library: Qt's holds a lock the window's painting takes too, for a
    // read of the zone file each time (see localTimeOf), and this runs once for each item.
    QByteArray date;
    char text[32];
    if (const std::optional<std::tm> local = localTimeOf(std::time(nullptr));
        local && std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &*local) > 0)
        date = text;
    else
        date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1();
    return QByteArrayLiteral("[Trash Info]\nPath=") + recordedPath.toPercentEncoding("/") +
           QByteArrayLiteral("\nDeletionDate=") + date + '\n';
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

// A Trash folder made ready for items: the folder itself and its "files" and "info", open. Items
// and records go into the folders opened, so nothing put under their names since can receive them.
struct Mover::Place {
    QByteArray trash;  // resolved
    QByteArray top;    // the volume's top folder, to which records are relative; empty in the home Trash
    QByteArray files, info;
    Descriptor folder, filesFolder, infoFolder;
    struct stat facts {};  // the Trash folder's, when it was opened
    // The attempt each name in this Trash starts from: the ones before it are taken.
    QHash<QByteArray, int> nextAttempt;
};

Mover::Mover() = default;
Mover::~Mover() = default;

namespace {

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

// Opens (again) the Trash folder of `place`, as its kind finds it: the home Trash made where it
// is missing, a volume's checked as volumeTrash does. The error says why there is none.
std::optional<Error> Mover::open(Place& place, const QByteArray& name) {
    std::optional<Error> error;
    if (place.top.isEmpty()) {
        const std::optional<QByteArray> trash = madeHomeTrash(error);
        if (!trash) return error;
        place.trash = *trash;
        place.folder.reset(::open(trash->constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!place.folder) return systemError(errno);
    } else {
        const std::optional<QByteArray> trash = volumeTrash(place.top, place.folder);
        if (!trash)
            return Error::make(ErrorDomain::posix, EACCES,
                               QStringLiteral("\u201C%1\u201D is on a volume without a Trash you can use.").arg(displayText(name)));
        place.trash = *trash;
    }
    if (::fstat(place.folder.get(), &place.facts) != 0) return systemError(errno);
    place.files = joinedPath(place.trash, QByteArrayLiteral("files"));
    place.info = joinedPath(place.trash, QByteArrayLiteral("info"));
    for (auto [folder, name] : {std::pair{&place.filesFolder, "files"}, std::pair{&place.infoFolder, "info"}}) {
        if (::mkdirat(place.folder.get(), name, 0700) != 0 && errno != EEXIST) return systemError(errno);
        folder->reset(::openat(place.folder.get(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!*folder) return systemError(errno);
    }
    return std::nullopt;
}

Mover::Place* Mover::placeFor(dev_t device, const QByteArray& folder, const QByteArray& name, std::optional<Error>& error) {
    if (!home) {
        auto made = std::make_unique<Place>();
        if ((error = open(*made, name))) return nullptr;
        homeDevice = made->facts.st_dev;
        home = made.get();
        places[QByteArray()] = std::move(made);
    }
    if (device == homeDevice) return home;

    if (folder != lastFolder) {
        lastTop = volumeTop(folder, device);
        lastFolder = folder;
    }
    std::unique_ptr<Place>& known = places[lastTop];
    // The Trash folder found before is used while its name still holds it: renamed away (by
    // anyone who may write to the volume's top), it is found anew, and checked again.
    struct stat now {};
    if (known && ::lstat(known->trash.constData(), &now) == 0 && sameFolder(now, known->facts)) return known.get();
    auto made = std::make_unique<Place>();
    made->top = lastTop;
    if ((error = open(*made, name))) {
        places.erase(lastTop);
        return nullptr;
    }
    if (known) made->nextAttempt = std::move(known->nextAttempt);
    known = std::move(made);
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
        const QByteArray infoName = trashName + ".trashinfo";
        // The record is claimed first and exclusively: two programs trashing same-named items at
        // once each get a name of their own.
        std::optional<Error> failed = createFileExclusively(place->infoFolder.get(), infoName, record);
        if (!failed) {
            const QByteArray location = joinedPath(place->files, trashName);
            if (const int error = renameAtWithoutReplacing(AT_FDCWD, original, place->filesFolder.get(), trashName))
                failed = systemError(error);
            // The rename takes whatever the name holds at that moment: another item put there
            // since it was examined goes back, and stays out of the Trash.
            struct stat arrived {};
            if (!failed && chosen &&
                (::fstatat(place->filesFolder.get(), trashName.constData(), &arrived, AT_SYMLINK_NOFOLLOW) != 0 ||
                 identityOf(arrived) != identityOf(item))) {
                ++attempt;
                // Where its name is taken again by then, it stays in the Trash with its record,
                // from where it can be restored.
                if (renameAtWithoutReplacing(place->filesFolder.get(), trashName, AT_FDCWD, original) != 0)
                    return failure(Error::make(ErrorDomain::posix, ESTALE,
                                               QStringLiteral("\u201C%1\u201D named another item than the one chosen, which "
                                                              "went to the Trash and could not be put back.")
                                                   .arg(displayText(name))));
                ::unlinkat(place->infoFolder.get(), infoName.constData(), 0);
                return failure(replaced(name));
            }
            if (!failed) {
                ++attempt;
                return {location, std::nullopt};
            }
            ::unlinkat(place->infoFolder.get(), infoName.constData(), 0);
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
            if (!open(*place, name)) continue;
        }
        return failure(*failed);
    }
    return failure(systemError(EEXIST));
}

std::optional<Error> putBack(const QByteArray& location, const QByteArray& original) {
    return Restorer().putBack(location, original);
}

Restorer::Restorer() : removals(std::make_unique<Dispatch::DiskWaits>()) {}

Restorer::~Restorer() { finish(); }

std::optional<Error> Restorer::putBack(const QByteArray& location, const QByteArray& original) {
    // An item comes back to the volume it was trashed from, so putting it back is a rename; only
    // an original folder that has since moved to another volume takes a copy.
    std::optional<Error> failed = renameWithoutReplacing(location, original);
    if (failed && failed->code == EXDEV) failed = moveWithoutReplacing(location, original);
    if (failed) return failed;
    const QByteArray files = parentPath(location);
    if (lastComponent(files) == "files") {
        records.append(joinedPath(joinedPath(parentPath(files), QByteArrayLiteral("info")), lastComponent(location) + ".trashinfo"));
        if (records.size() >= 64) removeRecords();
    }
    return std::nullopt;
}

void Restorer::removeRecords() {
    if (records.isEmpty()) return;
    removals->async([gone = std::exchange(records, {})] {
        for (const QByteArray& record : gone) ::unlink(record.constData());
    });
}

void Restorer::finish() {
    removeRecords();
    removals->wait();
}

}  // namespace Trash
