#include "platform/Trash.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <atomic>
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
#include "platform/Removal.h"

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
// descriptor, or -1 with errno ENOENT where nothing has the name and EACCES where what has it is
// no such folder; ENOSPC or EDQUOT where it could not be made for want of room.
int privateFolder(int parent, const QByteArray& name, bool make) {
    const int unmade = make && ::mkdirat(parent, name.constData(), 0700) != 0 ? errno : 0;
    Descriptor folder(::openat(parent, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder && errno == ENOENT) {
        if (unmade == ENOSPC || unmade == EDQUOT) errno = unmade;
        return -1;
    }
    struct stat facts {};
    if (!folder || ::fstat(folder.get(), &facts) != 0 || facts.st_uid != ::getuid() || (facts.st_mode & 077) != 0) {
        errno = EACCES;
        return -1;
    }
    return folder.release();
}

// The volume's shared Trash, where an administrator made one: a real folder with the sticky bit,
// so users cannot touch each other's folders inside it. -1 where there is none.
int sharedTrash(int top) {
    Descriptor shared(::openat(top, ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!shared) return -1;
    struct stat facts {};
    if (::fstat(shared.get(), &facts) != 0 || !(facts.st_mode & S_ISVTX)) {
        errno = EACCES;
        return -1;
    }
    return shared.release();
}

QByteArray userTrashName() { return ".Trash-" + QByteArray::number(::getuid()); }

// This user's Trash folder on the volume whose top folder is `top`: in the volume's shared Trash
// when an administrator made one, else its own ".Trash-<uid>", made where missing. None when
// neither is usable; `unmade` is then ENOSPC or EDQUOT where one could have been made but for
// want of room on the volume.
std::optional<QByteArray> volumeTrash(const QByteArray& top, Descriptor& opened, int& unmade) {
    unmade = 0;
    const QByteArray uid = QByteArray::number(::getuid());
    const Descriptor topFolder(::open(top.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!topFolder) return std::nullopt;
    const auto tryFolder = [&](int parent, const QByteArray& name) {
        const int folder = privateFolder(parent, name, true);
        if (folder < 0 && (errno == ENOSPC || errno == EDQUOT)) unmade = errno;
        opened.reset(folder);
        return folder >= 0;
    };
    if (const Descriptor shared(sharedTrash(topFolder.get())); shared && tryFolder(shared.get(), uid))
        return joinedPath(joinedPath(top, ".Trash"), uid);
    if (tryFolder(topFolder.get(), userTrashName())) return joinedPath(top, userTrashName());
    return std::nullopt;
}

// The Trash folder `trash` that an item went to, on the volume whose top folder is `top`, opened
// again and checked as volumeTrash checks it, never made: a descriptor, or -1 with errno as
// privateFolder sets it.
int volumeTrashAgain(const QByteArray& top, const QByteArray& trash) {
    const QByteArray uid = QByteArray::number(::getuid());
    const Descriptor topFolder(::open(top.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!topFolder) return -1;
    if (trash == joinedPath(top, userTrashName())) return privateFolder(topFolder.get(), userTrashName(), false);
    if (trash != joinedPath(joinedPath(top, ".Trash"), uid)) {
        errno = EINVAL;
        return -1;
    }
    const Descriptor shared(sharedTrash(topFolder.get()));
    if (!shared) {
        if (errno != ENOENT) errno = EACCES;
        return -1;
    }
    return privateFolder(shared.get(), uid, false);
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

bool isFullVolume(int error) { return error == ENOSPC || error == EDQUOT; }

// Whether the volume that holds `path` (where nothing is at it, the nearest folder above that
// exists) is the device `device`.
bool onDevice(const QByteArray& path, dev_t device) {
    QByteArray at = path;
    struct stat facts {};
    while (::stat(at.constData(), &facts) != 0) {
        if (at == "/" || !at.startsWith('/')) return false;
        at = parentPath(at);
    }
    return facts.st_dev == device;
}

// The error of an item left where it is because the volume of the Trash it was to go to (at
// `trash`, made or not) has no room for the Trash or its record (`error`). The volume has a
// Trash; the way out is room, or a removal that needs none, where the item's is one
// (`deletableWhereItIs`). Nothing else is offered: a move out of a folder others may rename in
// needs room on its volume too.
Error noRoomInTrash(const QByteArray& name, const QByteArray& trash, int error, bool deletableWhereItIs) {
    return Error::make(ErrorDomain::posix, error,
                       (deletableWhereItIs
                            ? QStringLiteral("\u201C%1\u201D was left where it is, because %2 is full and its Trash has no room for "
                                             "it. Free some space elsewhere on that volume and it can go to the Trash, or delete it "
                                             "permanently (Shift+Delete).")
                            : QStringLiteral("\u201C%1\u201D was left where it is, because %2 is full and its Trash has no room for "
                                             "it. Free some space elsewhere on that volume and it can go to the Trash."))
                           .arg(displayText(name), volumeNamed(trash)));
}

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
    ItemIdentity identity;  // the Trash folder's, when it was opened
    // The attempt each name in this Trash starts from: the ones before it are taken.
    QHash<QByteArray, int> nextAttempt;
};

// The folder the last item came from, open: items come a folder at a time. Each is examined,
// taken and, where it proves to be another, put back through this one descriptor, and the
// folder's identity is what a put back checks the folder against.
struct Mover::ItemFolder {
    QByteArray path;  // resolved
    Descriptor folder;
    ItemIdentity identity;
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
        int unmade = 0;
        const std::optional<QByteArray> trash = volumeTrash(place.top, place.folder, unmade);
        if (!trash && unmade) return systemError(unmade);
        if (!trash)
            return Error::make(ErrorDomain::posix, EACCES,
                               QStringLiteral("\u201C%1\u201D is on a volume without a Trash you can use.").arg(displayText(name)));
        place.trash = *trash;
    }
    struct stat facts {};
    if (::fstat(place.folder.get(), &facts) != 0) return systemError(errno);
    place.identity = identityOf(facts);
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
        homeDevice = dev_t(made->identity.device);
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
    if (known && identityOf(known->trash) == known->identity) return known.get();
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
    const std::optional<QByteArray> folder = resolvedNativePath(parentPath(standard));
    if (!folder) return failure(systemError(errno));
    const QByteArray name = lastComponent(standard);
    const QByteArray original = joinedPath(*folder, name);
    if (!itemFolder || itemFolder->path != *folder) {
        auto opened = std::make_unique<ItemFolder>();
        opened->path = *folder;
        opened->folder.reset(::open(folder->constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!opened->folder) return failure(systemError(errno));
        const std::optional<ItemIdentity> identity = identityOfOpen(opened->folder.get());
        if (!identity) return failure(systemError(errno));
        opened->identity = *identity;
        itemFolder = std::move(opened);
    }
    const int from = itemFolder->folder.get();
    struct stat item {};
    // The item is checked again once it is in the Trash, where nobody else can reach it, against
    // what was examined here, birth included.
    struct statx examined {};
    if (chosen) {
        if (const int error = holdsChosenItem(from, name.constData(), *chosen, examined))
            return failure(error == ESTALE ? replaced(name) : systemError(error));
    } else if (const int error = identityFactsAt(from, name.constData(), 0, examined)) {
        return failure(systemError(error));
    }
    plainFacts(examined, item);

    // Permanently Delete goes without room where nobody else may rename what the item's folder
    // holds, and needs none of a full volume the item is not on.
    const auto noRoom = [&](const QByteArray& trash, int code) {
        return failure(noRoomInTrash(name, trash, code, removedInPlace(from) || !onDevice(trash, item.st_dev)));
    };
    std::optional<Error> error;
    Place* place = placeFor(item.st_dev, *folder, name, error);
    // The home Trash is made first, whatever volume the item is on.
    if (!place && error && isFullVolume(error->code)) return noRoom(home ? lastTop : homeTrash(), error->code);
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
            if (const int error = renameAtWithoutReplacing(from, name, place->filesFolder.get(), trashName))
                failed = systemError(error);
            // The rename takes whatever the name holds at that moment: another item put there
            // since it was examined goes back, and stays out of the Trash.
            struct statx arrived {};
            const bool seen = !failed && identityFactsAt(place->filesFolder.get(), trashName.constData(), 0, arrived) == 0;
            if (!failed && chosen && (!seen || identityOf(arrived) != identityOf(examined))) {
                ++attempt;
                // Where its name is taken again by then, it stays in the Trash with its record,
                // from where it can be restored.
                if (renameAtWithoutReplacing(place->filesFolder.get(), trashName, from, name) != 0)
                    return failure(Error::make(ErrorDomain::posix, ESTALE,
                                               QStringLiteral("\u201C%1\u201D named another item than the one chosen, which "
                                                              "went to the Trash and could not be put back.")
                                                   .arg(displayText(name))));
                ::unlinkat(place->infoFolder.get(), infoName.constData(), 0);
                return failure(replaced(name));
            }
            if (!failed) {
                ++attempt;
                return {Trashed{joinedPath(place->files, trashName), original, versionOf(seen ? arrived : examined),
                                itemFolder->identity, place->top},
                        std::nullopt};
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
        if (isFullVolume(failed->code)) return noRoom(place->trash, failed->code);
        return failure(*failed);
    }
    return failure(systemError(EEXIST));
}

namespace {

std::atomic<void (*)()> beforePutBack{nullptr};
std::atomic<void (*)()> beforeRecordRemoval{nullptr};

// How many records one removal job takes: jobs this small keep many removals waiting for the disk
// at once, while the removals as a whole stay close behind the renames.
constexpr qsizetype recordsPerJob = 4;

Error putBackError(int code, const QString& sentence, const QByteArray& name) {
    return Error::make(ErrorDomain::posix, code, sentence.arg(displayText(name)));
}

}  // namespace

// A Trash that items came back from, checked once and held open: its "files", which the items
// are checked in and renamed out of, and its "info", whose records are removed through it.
struct Restorer::OpenTrash {
    QByteArray trash;
    Descriptor filesFolder, infoFolder;
    int error = 0;  // why it could not be opened: ENOENT when its "files" or "info" is gone
    // A volume's Trash folder not at its place: the volume is not mounted now (a stick pulled
    // out), or the folder was renamed aside. What it holds is not gone, only out of reach.
    bool unreachable = false;
};

// The folder the last item went back into, opened as the folder that item left.
struct Restorer::HeldFolder {
    QByteArray path;
    ItemIdentity identity;
    Descriptor folder;
};

std::optional<Error> putBackIntoFolderLeft(const Trashed& item) { return Restorer().putBackIntoFolderLeft(item); }

Restorer::Restorer() : removals(std::make_unique<Dispatch::DiskWaits>()) {}

Restorer::~Restorer() { finish(); }

std::shared_ptr<const Restorer::OpenTrash> Restorer::trashOf(const Trashed& item, std::optional<Error>& error) {
    const QByteArray trash = parentPath(parentPath(item.location));
    std::shared_ptr<const OpenTrash>& known = trashes[trash];
    if (!known) {
        auto opened = std::make_shared<OpenTrash>();
        opened->trash = trash;
        Descriptor folder;
        if (item.volumeTop.isEmpty()) {
            // The home Trash, as resolved when the item went there: the user's own.
            const Descriptor above(::open(parentPath(trash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (above) folder.reset(::openat(above.get(), lastComponent(trash).constData(),
                                             O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat facts {};
            if (!folder) opened->error = errno == ENOENT ? ENOENT : EACCES;
            else if (::fstat(folder.get(), &facts) != 0 || facts.st_uid != ::getuid()) opened->error = EACCES;
        } else {
            folder.reset(volumeTrashAgain(item.volumeTop, trash));
            if (!folder) {
                opened->unreachable = errno == ENOENT;
                opened->error = errno == ENOENT ? ENOENT : EACCES;
            }
        }
        for (auto [held, name] : {std::pair{&opened->filesFolder, "files"}, std::pair{&opened->infoFolder, "info"}}) {
            if (opened->error) break;
            held->reset(::openat(folder.get(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!*held) opened->error = errno == ENOENT ? ENOENT : EACCES;
        }
        known = std::move(opened);
    }
    const QByteArray name = lastComponent(item.original);
    if (known->unreachable)
        error = Error::make(ErrorDomain::putBack, PutBackErrorCode::trashUnreachable,
                            QStringLiteral("The Trash on %1 cannot be reached, so \u201C%2\u201D was left in it.")
                                .arg(displayText(item.volumeTop), displayText(name)));
    else if (known->error == ENOENT)
        error = putBackError(ENOENT, QStringLiteral("\u201C%1\u201D is no longer in the Trash."), name);
    else if (known->error)
        error = Error::make(ErrorDomain::posix, EACCES,
                            QStringLiteral("%1 is no longer a Trash folder of yours that only you may enter, so \u201C%2\u201D "
                                           "was left in it.")
                                .arg(displayText(trash), displayText(name)));
    return known->error ? nullptr : known;
}

std::optional<Error> Restorer::putBackIntoFolderLeft(const Trashed& item) {
    if (void (*hook)() = beforePutBack.load(std::memory_order_relaxed)) hook();
    const QByteArray name = lastComponent(item.original);
    std::optional<Error> error;
    const std::shared_ptr<const OpenTrash> trash = trashOf(item, error);
    if (!trash) return error;
    // The Trash is the user's own, which nobody else may enter: what is found in it here is what
    // the rename below takes.
    const QByteArray trashName = lastComponent(item.location);
    struct statx facts {};
    if (const int error = identityFactsAt(trash->filesFolder.get(), trashName.constData(), 0, facts))
        return error == ENOENT ? putBackError(ENOENT, QStringLiteral("\u201C%1\u201D is no longer in the Trash."), name)
                               : systemError(error);
    if (versionOf(facts) != item.item)
        return putBackError(ESTALE,
                            QStringLiteral("\u201C%1\u201D in the Trash has changed since it was moved there, so it was "
                                           "left in the Trash."),
                            name);

    const QByteArray folderPath = parentPath(item.original);
    const auto folderGone = [&] {
        return Error::make(ErrorDomain::putBack, PutBackErrorCode::folderLeftGone,
                           QStringLiteral("The folder \u201C%1\u201D came from is no longer at %2, so it was left in the Trash.")
                               .arg(displayText(name), displayText(folderPath)));
    };
    if (!lastFolder || lastFolder->path != folderPath || lastFolder->identity != item.folderLeft) {
        auto opened = std::make_unique<HeldFolder>();
        int failed = 0;
        opened->folder.reset(openFolderLeft(FolderLeft{folderPath, item.folderLeft}, failed));
        if (!opened->folder) {
            if (failed == ENOENT) return folderGone();
            if (failed == ESTALE)
                return Error::make(ErrorDomain::posix, ESTALE,
                                   QStringLiteral("%1 now names another item than the folder \u201C%2\u201D came from, so it "
                                                  "was left in the Trash.")
                                       .arg(displayText(folderPath), displayText(name)));
            return systemError(failed);
        }
        opened->path = folderPath;
        opened->identity = item.folderLeft;
        lastFolder = std::move(opened);
    }
    if (const int failed = renameAtWithoutReplacing(trash->filesFolder.get(), trashName, lastFolder->folder.get(), name)) {
        // The folder, open since an earlier item, may have been removed meanwhile: nothing can go
        // into it then, and the item is still in the Trash.
        if (failed == ENOENT && identityFactsAt(trash->filesFolder.get(), trashName.constData(), 0, facts) == 0) {
            lastFolder.reset();
            return folderGone();
        }
        return systemError(failed);
    }

    if (recordsTrash != trash) {
        removeRecords();
        recordsTrash = trash;
    }
    records.append(trashName + ".trashinfo");
    if (records.size() >= recordsPerJob) removeRecords();
    return std::nullopt;
}

void Restorer::removeRecords() {
    if (records.isEmpty()) return;
    removals->async([trash = recordsTrash, gone = std::exchange(records, {})] {
        for (const QByteArray& record : gone) {
            if (void (*hook)() = beforeRecordRemoval.load(std::memory_order_relaxed)) hook();
            ::unlinkat(trash->infoFolder.get(), record.constData(), 0);
        }
    });
    // The renames wait for the removals once these fall too far behind: a put back cut short
    // then leaves few records of items already back, which would show in the Trash as items
    // that are not there.
    removals->waitUntilAtMost(recordsBehind / recordsPerJob - 1);
}

void Restorer::finish() {
    removeRecords();
    removals->wait();
}

void injectBeforePutBack(void (*hook)()) { beforePutBack.store(hook); }
void injectBeforeRecordRemoval(void (*removal)()) { beforeRecordRemoval.store(removal); }

}  // namespace Trash
