#include "platform/WorkRecord.h"

#include <QHash>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView headerLine = "tarnwell work record 1";

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray firstLineOf(const char* path) {
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    char text[128];
    const ssize_t length = ::read(file, text, sizeof text);
    ::close(file);
    if (length <= 0) return {};
    QByteArray line(text, length);
    if (const qsizetype end = line.indexOf('\n'); end >= 0) line.truncate(end);
    return line;
}

bool writeAll(int file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(file, bytes.data(), size_t(bytes.size()));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

// What a path or an open item is now, in the terms of the record, with what else a proof looks at.
struct Facts {
    WorkRecord::Item item;
    mode_t mode = 0;
    quint64 size = 0;
};

// This user's item at `name` of `directory`, in the terms of the record; none when there is none
// of this user's.
std::optional<Facts> ownItemAt(int directory, const char* name, int flags) {
    struct statx facts {};
    if (::statx(directory, name, flags | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_SIZE | STATX_BTIME | STATX_CTIME, &facts) != 0)
        return std::nullopt;
    // Another user's item is never ours to record or remove, whatever its name and number.
    if (facts.stx_uid != ::geteuid()) return std::nullopt;
    Facts now;
    WorkRecord::Item& item = now.item;
    item.identified = true;
    item.identity = identityOf(facts);
    if ((facts.stx_mask & STATX_BTIME) && facts.stx_btime.tv_sec > 0) {
        item.bornSeconds = facts.stx_btime.tv_sec;
        item.bornNanoseconds = facts.stx_btime.tv_nsec;
    }
    item.changedSeconds = facts.stx_ctime.tv_sec;
    item.changedNanoseconds = facts.stx_ctime.tv_nsec;
    now.mode = facts.stx_mode;
    now.size = facts.stx_size;
    return now;
}

// `path`, examined as `facts`, opened when it is a folder: -1 when it is none, or not that one.
int openFolderExamined(const QByteArray& path, const Facts& facts) {
    if (!S_ISDIR(facts.mode)) return -1;
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return -1;
    const std::optional<ItemIdentity> opened = identityOfOpen(folder);
    if (!opened || *opened != facts.item.identity) {
        ::close(folder);
        return -1;
    }
    return folder;
}

// Whether the item examined is an empty file or a folder that holds nothing.
bool isEmptyItem(const QByteArray& path, const Facts& facts) {
    if (S_ISREG(facts.mode)) return facts.size == 0;
    const int folder = openFolderExamined(path, facts);
    if (folder < 0) return false;
    const bool empty = WorkRecord::holdsNothing(folder);
    ::close(folder);
    return empty;
}

// Whether the open folder holds the marker `name` as an item of this user's. Only the process that
// made the folder knew the marker's random name, and nobody else can list a folder of this user's
// made private; where a file system keeps no permissions, whoever could read the name there could
// as well remove whatever any folder there holds.
bool holdsMarker(int folder, const QByteArray& name) {
    if (name.isEmpty()) return false;
    struct stat facts {};
    return ::fstatat(folder, name.constData(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(facts.st_mode) &&
           facts.st_uid == ::geteuid();
}

}  // namespace

namespace WorkRecord {

bool holdsNothing(int folder) {
    const int listed = ::dup(folder);
    if (listed < 0) return false;
    DIR* stream = ::fdopendir(listed);
    if (!stream) {
        ::close(listed);
        return false;
    }
    ::rewinddir(stream);
    bool empty = true;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        empty = false;
        break;
    }
    if (errno != 0) empty = false;
    ::closedir(stream);
    return empty;
}

std::optional<Item> itemAt(const QByteArray& path) {
    std::optional<Facts> facts = ownItemAt(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW);
    if (!facts) return std::nullopt;
    facts->item.path = path;
    return facts->item;
}

// An inode number given to a new item after the recorded one went would match on its own, so
// something else must prove the item: the birth time where the file system keeps one; a work
// folder's marker, a file of a random name that only its maker knew, made inside it before
// anything else and removed after everything else, which no later folder holds; for a
// placeholder, which stays empty and untouched from its making to its end, its status change
// time, which a later item takes from the moment it is made, and an item renamed in from the
// moment it is moved. What proves less stays, record kept, unless it holds nothing at all (see
// Presence).
Presence presenceOf(const Item& recorded, Item* found) {
    const std::optional<Facts> now = ownItemAt(AT_FDCWD, recorded.path.constData(), AT_SYMLINK_NOFOLLOW);
    if (!now) return Presence::gone;
    const Item& item = now->item;
    if (recorded.identified && item.identity != recorded.identity) return Presence::gone;
    const bool bornKnown = recorded.identified && recorded.bornSeconds != 0 && item.bornSeconds != 0;
    const bool sameBirth = item.bornSeconds == recorded.bornSeconds && item.bornNanoseconds == recorded.bornNanoseconds;
    const auto answer = [&](Presence presence) {
        if (found) {
            *found = item;
            found->path = recorded.path;
        }
        return presence;
    };

    switch (recorded.kind) {
    case Kind::placeholder: {
        // A folder made with its rights cannot be listed, and nobody but its owner can put
        // anything into it without changing them: it is as empty as made (rmdir(2) tells at
        // the end).
        const bool madeMode = hasMadeMode(now->mode, S_ISDIR(now->mode));
        const bool empty = S_ISDIR(now->mode) && madeMode ? true : isEmptyItem(recorded.path, *now);
        if (!recorded.identified) {
            if (recorded.noted == ChangeMark{}) return empty ? Presence::unproven : Presence::gone;
            // Its maker was killed between making it and noting what it made. Whatever changed
            // after the making was noted took a status change time no earlier (a placeholder
            // made then, an item renamed there since); of that, what is empty, of this user's and
            // has the rights placeholders are made with is the placeholder.
            return empty && madeMode && changedSince(item.changedSeconds, item.changedNanoseconds, recorded.noted)
                       ? answer(Presence::made)
                       : Presence::gone;
        }
        const bool unchanged = bornKnown ? sameBirth
                                         : item.changedSeconds == recorded.changedSeconds &&
                                               item.changedNanoseconds == recorded.changedNanoseconds;
        return empty && unchanged ? answer(Presence::made) : Presence::gone;
    }
    case Kind::folder:
    case Kind::removal: {
        if (!S_ISDIR(now->mode)) return Presence::gone;
        if (bornKnown && !sameBirth) return Presence::gone;
        const int folder = openFolderExamined(recorded.path, *now);
        if (folder < 0) return Presence::unproven;
        const bool marked = holdsMarker(folder, recorded.marker);
        const bool empty = !marked && holdsNothing(folder);
        ::close(folder);
        if (marked || (bornKnown && sameBirth)) return answer(Presence::made);
        return empty ? answer(Presence::empty) : Presence::unproven;
    }
    case Kind::item:
        break;
    }
    if (bornKnown) return sameBirth ? answer(Presence::made) : Presence::gone;
    return isEmptyItem(recorded.path, *now) ? answer(Presence::empty) : Presence::unproven;
}

}  // namespace WorkRecord

namespace {

// The lines of an item: "making" with its kind before it is made (with a folder's marker, a
// placeholder's moment; an item noted only once made has none), "made" with its device, inode,
// birth and status change time after.
QByteArray makingLine(const WorkRecord::Item& item) {
    switch (item.kind) {
    case WorkRecord::Kind::folder:
        return "making folder " + item.path.toHex() + ' ' + item.marker.toHex() + '\n';
    case WorkRecord::Kind::removal:
        return "making removal " + item.path.toHex() + ' ' + item.marker.toHex() + '\n';
    case WorkRecord::Kind::placeholder:
        if (item.noted == ChangeMark{}) return "making placeholder " + item.path.toHex() + '\n';
        return "making placeholder " + item.path.toHex() + ' ' + QByteArray::number(item.noted.seconds) + ' ' +
               QByteArray::number(item.noted.nanoseconds) + '\n';
    case WorkRecord::Kind::item:
        break;
    }
    return "making item " + item.path.toHex() + '\n';
}

// An item's identity as the fields of a record line, and back (identityFrom): the one place a
// record writes or reads one. Its device, inode, owner, type and birth (zeros: none known); a
// record written before owners, types and births were kept holds the first two alone, and a line
// of either length is read.
constexpr qsizetype identityFieldCount = 6;
constexpr qsizetype earlierIdentityFieldCount = 2;
QByteArray identityFields(const ItemIdentity& identity) {
    return QByteArray::number(identity.device) + ' ' + QByteArray::number(identity.inode) + ' ' + QByteArray::number(identity.owner) +
           ' ' + QByteArray::number(identity.type) + ' ' + QByteArray::number(identity.born ? std::max<qint64>(0, identity.bornSeconds) : 0) +
           ' ' + QByteArray::number(identity.born ? identity.bornNanoseconds : 0);
}

// How many fields of a line of `size` fields are its identity's, when the rest are `others` or
// `othersToo` fields (a line of two forms); 0 when it is no such line.
qsizetype identityFieldsIn(qsizetype size, qsizetype others, qsizetype othersToo = -1) {
    for (const qsizetype rest : {others, othersToo})
        for (const qsizetype count : {identityFieldCount, earlierIdentityFieldCount})
            if (rest >= 0 && size == rest + count) return count;
    return 0;
}

QByteArray madeLine(const WorkRecord::Item& item) {
    return "made " + identityFields(item.identity) + ' ' + QByteArray::number(item.bornSeconds) + ' ' + QByteArray::number(item.bornNanoseconds) + ' ' +
           QByteArray::number(std::max<qint64>(0, item.changedSeconds)) + ' ' +
           QByteArray::number(item.changedNanoseconds) + ' ' + item.path.toHex() + '\n';
}

QByteArray momentFields(const ChangeMark& moment) {
    return QByteArray::number(std::max<qint64>(0, moment.seconds)) + ' ' + QByteArray::number(moment.nanoseconds) + ' ';
}

// The chosen item a removal work folder takes in: its device and inode, the moment of the
// question (zeros: none was asked) and, once noted, the moment it arrived in the work folder.
QByteArray removingLine(const QByteArray& path, const WorkRecord::Removing& removing) {
    return "removing " + identityFields(removing.identity) + ' ' + momentFields(removing.confirmedAt) +
           (removing.takenInAt == ChangeMark{} ? QByteArray() : momentFields(removing.takenInAt)) + path.toHex() + '\n';
}

// A folder inside the chosen item that the removal is about to empty.
QByteArray emptyingLine(const QByteArray& path, const ItemIdentity& folder) {
    return "emptying " + identityFields(folder) + ' ' + path.toHex() + '\n';
}

// The item a move takes out through a removal work folder.
QByteArray movingLine(const QByteArray& path, const ItemIdentity& moving) {
    return "moving " + identityFields(moving) + ' ' + path.toHex() + '\n';
}

// An item as a record written anew holds it: a "made" line goes with the "making" line before it,
// whichever other items of that path are open, and the lines of a removal's work folder after
// them.
QByteArray linesOf(const WorkRecord::Item& item) {
    QByteArray lines = makingLine(item) + (item.identified ? madeLine(item) : QByteArray());
    if (item.removing) {
        lines += removingLine(item.path, *item.removing);
        for (const ItemIdentity& folder : item.removing->emptying) lines += emptyingLine(item.path, folder);
    }
    if (item.moving) lines += movingLine(item.path, *item.moving);
    if (item.toldNotFound) lines += "told notfound " + item.path.toHex() + '\n';
    if (item.toldWaiting) lines += "told waiting " + item.path.toHex() + '\n';
    return lines;
}

QByteArray finishedLine(const QByteArray& path) { return "finished " + path.toHex() + '\n'; }

// Strict readers of the record's fields.
std::optional<quint64> number(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 20) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

std::optional<QByteArray> hexText(QByteArrayView text) {
    if (text.isEmpty() || text.size() % 2 != 0) return std::nullopt;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return QByteArray::fromHex(text.toByteArray());
}

// A moment of seconds and nanoseconds.
std::optional<ChangeMark> moment(QByteArrayView secondsText, QByteArrayView nanosecondsText) {
    const std::optional<quint64> seconds = number(secondsText), nanoseconds = number(nanosecondsText);
    if (!seconds || !nanoseconds || *seconds > quint64(LLONG_MAX) || *nanoseconds >= 1000000000) return std::nullopt;
    return ChangeMark{qint64(*seconds), qint64(*nanoseconds)};
}

// The identity whose `count` fields (see identityFieldsIn) begin at `at` of `fields`.
std::optional<ItemIdentity> identityFrom(const QList<QByteArrayView>& fields, qsizetype at, qsizetype count) {
    if (at < 0 || (count != identityFieldCount && count != earlierIdentityFieldCount) || at + count > fields.size())
        return std::nullopt;
    const std::optional<quint64> device = number(fields[at]), inode = number(fields[at + 1]);
    if (!device || !inode) return std::nullopt;
    ItemIdentity identity;
    identity.device = *device;
    identity.inode = *inode;
    if (count == earlierIdentityFieldCount) return identity;
    const std::optional<quint64> owner = number(fields[at + 2]), type = number(fields[at + 3]);
    const std::optional<ChangeMark> born = moment(fields[at + 4], fields[at + 5]);
    if (!owner || *owner > ItemIdentity::unknownOwner || !type || (*type & ~quint64(S_IFMT)) != 0 || !born) return std::nullopt;
    identity.owner = quint32(*owner);
    identity.type = quint32(*type);
    identity.born = *born != ChangeMark{};
    identity.bornSeconds = born->seconds;
    identity.bornNanoseconds = born->nanoseconds;
    return identity;
}

std::optional<QByteArray> itemPath(QByteArrayView text) {
    std::optional<QByteArray> path = hexText(text);
    if (!path || !path->startsWith('/') || path->contains('\0')) return std::nullopt;
    return path;
}

// This process's own record: written by this process alone, one line per call under `lock`.
struct OwnRecord {
    std::mutex lock;
    qint64 pid = 0;  // the process it belongs to: a forked child keeps a record of its own
    int descriptor = -1;
    QByteArray place;  // the record folder it is in
    int placeDescriptor = -1;  // that folder, opened
    QByteArray name;
    WorkOwner owner;
    QHash<QByteArray, WorkRecord::Item> open;
    qint64 size = 0;   // bytes in the file, all of them whole lines
    qint64 lines = 0;  // item lines in the file
    qint64 linesKept = 0;  // item lines the file was last written anew with
    // A write failed (a full volume): the file holds every change but the last, and the next
    // change writes it anew, whole, rather than append to it (see write).
    bool behind = false;

    // Starts over in a forked child, which must not write into its parent's record, and when
    // the record folder has moved (the environment changed), so that sweeps there see it.
    void adoptProcess() {
        const qint64 now = currentPid();
        if (pid == now && (descriptor < 0 || place == WorkRecord::folder())) return;
        if (descriptor >= 0) ::close(descriptor);
        if (placeDescriptor >= 0) ::close(placeDescriptor);
        descriptor = placeDescriptor = -1;
        name.clear();
        open.clear();
        size = lines = linesKept = 0;
        behind = false;
        pid = now;
    }

    // A file with the record's header in the record folder; false when it cannot be made.
    bool create(QByteArray& madeName, int& madeDescriptor, const QByteArray& body) {
        if (placeDescriptor < 0) return false;
        madeName = QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + ".record";
        madeDescriptor = ::openat(placeDescriptor, madeName.constData(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (madeDescriptor < 0) return false;
        if (!writeAll(madeDescriptor, body)) {
            ::close(madeDescriptor);
            ::unlinkat(placeDescriptor, madeName.constData(), 0);
            madeDescriptor = -1;
            return false;
        }
        return true;
    }

    bool ensureOpen() {
        adoptProcess();
        if (descriptor >= 0) return true;
        const std::optional<WorkOwner> me = WorkRecord::currentOwner();
        if (!me) return false;
        owner = *me;
        const QByteArray wanted = WorkRecord::folder();
        if (placeDescriptor >= 0 && place != wanted) {
            ::close(placeDescriptor);
            placeDescriptor = -1;
        }
        place = wanted;
        if (placeDescriptor < 0) placeDescriptor = WorkRecord::openFolder(true);
        // With whatever is open already, whose lines no file took.
        const QByteArray text = WorkRecord::format({owner, open.values()});
        if (!create(name, descriptor, text)) return false;
        size = text.size();
        lines = linesKept = text.count('\n') - 2;
        behind = false;
        return true;
    }

    // The removal work folder open at `path`; none when there is none.
    WorkRecord::Item* removalFolder(const QByteArray& path) {
        adoptProcess();
        const auto item = open.find(path);
        return item == open.end() || item->kind != WorkRecord::Kind::removal ? nullptr : &*item;
    }

    // Records a change already made to `open`, whose lines are `bytes` (`count` of them):
    // appended to the file, or where there is none yet, in one made with everything open. False
    // when it is not recorded.
    bool change(QByteArrayView bytes, qint64 count) {
        if (descriptor >= 0) return write(bytes, count);
        return ensureOpen();
    }

    // Writes the lines `bytes` (`count` of them) of a change already made to `open`. A write that
    // fails part way (a full volume) is taken back to the last whole line, so that no line is
    // left cut short for the next one to run into and the record reads to its end; from then on,
    // each change writes the record anew, whole (see compact), until that succeeds: appended
    // after a line that is missing, a line could read otherwise (a work folder's "made" line
    // without its "making" line reads as a plain item). False when the change is not written.
    bool write(QByteArrayView bytes, qint64 count) {
        if (descriptor < 0) return false;
        if (behind) {
            compact();
            return !behind;
        }
        if (!writeAll(descriptor, bytes)) {
            (void)::ftruncate(descriptor, size);
            behind = true;
            return false;
        }
        size += bytes.size();
        // Lines of finished items, and of items removed one after another through one work
        // folder, pile up in a long run; the file is written anew now and then.
        lines += count;
        if (lines > 4096 && lines > 4 * std::max<qint64>(open.size(), linesKept)) compact();
        return true;
    }

    // Writes the items this process has not finished as a new file in place of the old one, or
    // drops the file when there are none. What a path shows is no reason to drop an item: a
    // removal's work folder another user renamed holds the user's items still, and a sweep
    // looks for it by its identity. Nobody else writes a running process's record, and a reader
    // sees either file whole.
    void compact() {
        if (open.isEmpty()) {
            ::unlinkat(placeDescriptor, name.constData(), 0);
            ::close(descriptor);
            descriptor = -1;
            name.clear();
            size = lines = linesKept = 0;
            behind = false;
            return;
        }
        QByteArray newName;
        int newDescriptor = -1;
        const QByteArray text = WorkRecord::format({owner, open.values()});
        if (!create(newName, newDescriptor, text)) return;
        if (::renameat(placeDescriptor, newName.constData(), placeDescriptor, name.constData()) != 0) {
            ::close(newDescriptor);
            ::unlinkat(placeDescriptor, newName.constData(), 0);
            return;
        }
        ::close(descriptor);
        descriptor = newDescriptor;
        size = text.size();
        lines = linesKept = text.count('\n') - 2;
        behind = false;
    }
};

OwnRecord& own() {
    static OwnRecord record;
    return record;
}

}  // namespace

namespace WorkRecord {

std::optional<WorkOwner> currentOwner() {
    WorkOwner owner;
    owner.process = currentProcessStamp();
    owner.bootId = firstLineOf("/proc/sys/kernel/random/boot_id");
    struct stat facts {};
    if (::stat("/proc/self/ns/pid", &facts) == 0) owner.pidNamespace = facts.st_ino;
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0) owner.host = QByteArray(host);
    if (owner.process.startTicks == 0 || owner.bootId.isEmpty() || owner.pidNamespace == 0 || owner.host.isEmpty())
        return std::nullopt;
    return owner;
}

bool hasEnded(const WorkOwner& owner) {
    const std::optional<WorkOwner> me = currentOwner();
    if (!me || !processLivenessKnown()) return false;
    if (owner.host != me->host) return false;
    if (owner.bootId != me->bootId) return true;
    if (owner.pidNamespace != me->pidNamespace) return false;
    return !processIsRunning(owner.process);
}

namespace {

// $XDG_STATE_HOME, else ~/.local/state.
QByteArray stateFolder() {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    if (state.startsWith('/')) return state;
    const QByteArray home = qgetenv("HOME");
    // Without a home there is no private place for a record, so nothing is recorded.
    if (!home.startsWith('/')) return {};
    return joined(home, ".local/state");
}

}  // namespace

QByteArray folder() {
    const QByteArray state = stateFolder();
    return state.isEmpty() ? QByteArray() : joined(state, "tarnwell/work");
}

namespace {

// Opens the folder `name` of the open folder `parent` (making it first when `make`), never
// through a link, and only when it is this user's and nobody else's: -1 else.
int openPrivateFolder(int parent, const char* name, bool make) {
    if (make && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat facts {};
    if (folder < 0) return -1;
    if (::fstat(folder, &facts) != 0 || facts.st_uid != ::geteuid() || (facts.st_mode & 0777) != 0700) {
        ::close(folder);
        return -1;
    }
    return folder;
}

}  // namespace

int openFolder(bool make) {
    const QByteArray state = stateFolder();
    if (state.isEmpty()) return -1;
    if (make) {
        QByteArray built;
        for (const QByteArray& part : state.split('/')) {
            if (part.isEmpty()) continue;
            built += '/' + part;
            if (::mkdir(built.constData(), 0700) != 0 && errno != EEXIST) return -1;
        }
    }
    const int stateFolder = ::open(state.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stateFolder < 0) return -1;
    const int ours = openPrivateFolder(stateFolder, "tarnwell", make);
    ::close(stateFolder);
    if (ours < 0) return -1;
    const int records = openPrivateFolder(ours, "work", make);
    ::close(ours);
    return records;
}

QByteArray ownFileName() {
    OwnRecord& record = own();
    std::lock_guard<std::mutex> hold(record.lock);
    record.adoptProcess();
    return record.name;
}

bool noteMaking(const QByteArray& path, Kind kind, const QByteArray& marker) {
    if (!path.startsWith('/')) return true;
    OwnRecord& record = own();
    std::lock_guard<std::mutex> hold(record.lock);
    record.adoptProcess();
    if (record.open.contains(path)) return false;
    Item item;
    item.path = path;
    item.kind = kind;
    item.marker = marker;
    if (kind == Kind::placeholder) item.noted = changeMarkNow();
    record.open.insert(path, item);
    // Unrecorded, an item is only left behind when this process is killed: never removed wrongly.
    (void)record.change(makingLine(item), 1);
    return true;
}

std::optional<Item> noteMade(const QByteArray& path, int descriptor) {
    if (!path.startsWith('/')) return std::nullopt;
    const std::optional<Facts> facts =
        descriptor >= 0 ? ownItemAt(descriptor, "", AT_EMPTY_PATH) : ownItemAt(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW);
    if (!facts) return std::nullopt;
    OwnRecord& record = own();
    std::lock_guard<std::mutex> hold(record.lock);
    record.adoptProcess();
    // What its making noted (its kind and marker) stays; a second item made at a path is another.
    Item& item = record.open[path];
    const Item noted = item.identified ? Item{} : item;
    item = facts->item;
    item.path = path;
    item.kind = noted.kind;
    item.marker = noted.marker;
    item.noted = noted.noted;
    const Item made = item;
    (void)record.change(madeLine(made), 1);
    return made;
}

void noteRemoving(const QByteArray& path, const Removing& removing) {
    OwnRecord& record = own();
    std::lock_guard<std::mutex> hold(record.lock);
    Item* item = record.removalFolder(path);
    if (!item) return;
    const bool same = item->removing && item->removing->identity == removing.identity;
    const QList<ItemIdentity> emptying = same ? item->removing->emptying : QList<ItemIdentity>();
    item->removing = removing;
    item->removing->emptying = emptying;
    item->moving.reset();
    (void)record.change(removingLine(path, removing), 1);
}

void noteEmptying(const QByteArray& path, const ItemIdentity& folder, std::optional<ChangeMark> takenInAt) {
    OwnRecord& record = own();
    std::lock_guard<std::mutex> hold(record.lock);
    Item* item = record.removalFolder(path);
    if (!item || !item->removing) return;
    QByteArray lines;
    if (takenInAt) {
        item->removing->takenInAt = *takenInAt;
        lines = removingLine(path, *item->removing);
    }
    item->removing->emptying.append(folder);
    (void)record.change(lines + emptyingLine(path, folder), takenInAt ? 2 : 1);
}

void noteMoving(const QByteArray& path, const ItemIdentity& moving) {
    OwnRecord& record = own();
    std::lock_guard<std::mutex> hold(record.lock);
    Item* item = record.removalFolder(path);
    if (!item) return;
    item->moving = moving;
    item->removing.reset();
    (void)record.change(movingLine(path, moving), 1);
}

void noteFinished(const QByteArray& path) { noteFinished(QList<QByteArray>{path}); }

void noteFinished(const QList<QByteArray>& paths) {
    OwnRecord& record = own();
    std::lock_guard<std::mutex> hold(record.lock);
    record.adoptProcess();
    QByteArray lines;
    qint64 count = 0;
    for (const QByteArray& path : paths)
        if (record.open.remove(path)) {
            lines += finishedLine(path);
            ++count;
        }
    if (count > 0 && record.descriptor >= 0) (void)record.write(lines, count);
}

void forget() {
    OwnRecord& record = own();
    std::lock_guard<std::mutex> hold(record.lock);
    record.adoptProcess();
    if (record.descriptor >= 0) record.compact();
}

QByteArray format(const Record& record) {
    const WorkOwner& owner = record.owner;
    QByteArray text = headerLine.toByteArray() + '\n';
    text += "owner " + QByteArray::number(owner.process.pid) + ' ' + QByteArray::number(owner.process.startTicks) + ' ' +
            owner.bootId.toHex() + ' ' + QByteArray::number(owner.pidNamespace) + ' ' + owner.host.toHex() + '\n';
    for (const Item& item : record.open) text += linesOf(item);
    return text;
}

std::optional<Record> parse(QByteArrayView text) {
    // A last line without its line feed was cut short (a volume that filled up in a write, a
    // crash): what it would have noted never reached the record, and the lines before it stand.
    const qsizetype whole = text.lastIndexOf('\n');
    if (whole < 0) return std::nullopt;
    text.truncate(whole + 1);
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = text.indexOf('\n', start);
        lines.append(text.sliced(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 2 || lines[0] != headerLine) return std::nullopt;
    const auto fieldsOf = [](QByteArrayView line) {
        QList<QByteArrayView> fields;
        for (qsizetype start = 0;;) {
            const qsizetype space = line.indexOf(' ', start);
            fields.append(line.sliced(start, (space < 0 ? line.size() : space) - start));
            if (space < 0) return fields;
            start = space + 1;
        }
    };

    Record record;
    const QList<QByteArrayView> owner = fieldsOf(lines[1]);
    if (owner.size() != 6 || owner[0] != "owner") return std::nullopt;
    const std::optional<quint64> pid = number(owner[1]), ticks = number(owner[2]), space = number(owner[4]);
    const std::optional<QByteArray> boot = hexText(owner[3]), host = hexText(owner[5]);
    if (!pid || !ticks || !space || !boot || !host || *pid == 0 || *pid > quint64(LLONG_MAX)) return std::nullopt;
    record.owner = WorkOwner{ProcessStamp{qint64(*pid), *ticks}, *boot, *space, *host};

    // Every item noted, whether it is still open, and the open ones at each path, latest last: a
    // record of a paste of thousands holds thousands of each line.
    QList<Item> made;
    QList<bool> finished;
    QHash<QByteArray, QList<qsizetype>> openAt;
    const auto note = [&](const Item& item) {
        openAt[item.path].append(made.size());
        made.append(item);
        finished.append(false);
    };
    // The removal work folder noted last at `path`; none is no record of ours.
    const auto removalFolder = [&](const QByteArray& path) -> Item* {
        const auto open = openAt.constFind(path);
        if (open == openAt.cend() || open->isEmpty() || made[open->last()].kind != Kind::removal) return nullptr;
        return &made[open->last()];
    };
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArrayView> fields = fieldsOf(lines[i]);
        if (fields.size() >= 3 && fields.size() <= 5 && fields[0] == "making") {
            Item item;
            std::optional<QByteArray> path = itemPath(fields[2]), marker;
            if ((fields[1] == "folder" || fields[1] == "removal") && fields.size() == 4) {
                item.kind = fields[1] == "folder" ? Kind::folder : Kind::removal;
                marker = hexText(fields[3]);
                // A name inside the folder, and nothing else.
                if (!marker || marker->contains('/') || marker->contains('\0') || *marker == "." || *marker == "..")
                    return std::nullopt;
                item.marker = *marker;
            } else if (fields[1] == "placeholder" && (fields.size() == 3 || fields.size() == 5)) {
                item.kind = Kind::placeholder;
                // Written before the moment of its making was kept: three fields.
                if (fields.size() == 5) {
                    const std::optional<quint64> seconds = number(fields[3]), nanoseconds = number(fields[4]);
                    if (!seconds || !nanoseconds || *seconds == 0 || *seconds > quint64(LLONG_MAX) || *nanoseconds >= 1000000000)
                        return std::nullopt;
                    item.noted = {qint64(*seconds), qint64(*nanoseconds)};
                }
            } else if (fields[1] != "item" || fields.size() != 3) {
                return std::nullopt;
            }
            if (!path) return std::nullopt;
            item.path = *path;
            note(item);
        } else if (const qsizetype madeFields = identityFieldsIn(fields.size(), 4, 6); madeFields && fields[0] == "made") {
            // Written before status change times were kept: two fields fewer.
            const bool changedKept = fields.size() == 6 + madeFields;
            const qsizetype times = 1 + madeFields;
            const std::optional<ItemIdentity> identity = identityFrom(fields, 1, madeFields);
            const std::optional<quint64> seconds = number(fields[times]), nanoseconds = number(fields[times + 1]),
                                         changedSeconds = changedKept ? number(fields[times + 2]) : 0,
                                         changedNanoseconds = changedKept ? number(fields[times + 3]) : 0;
            const std::optional<QByteArray> path = itemPath(fields.last());
            if (!identity || !seconds || !nanoseconds || !changedSeconds || !changedNanoseconds || !path ||
                *seconds > quint64(LLONG_MAX) || *nanoseconds >= 1000000000 || *changedSeconds > quint64(LLONG_MAX) ||
                *changedNanoseconds >= 1000000000)
                return std::nullopt;
            // The item whose making was noted last at that path, unless it was made already.
            const auto open = openAt.constFind(*path);
            const bool noted = open != openAt.cend() && !open->isEmpty() && !made[open->last()].identified;
            Item item = noted ? made[open->last()] : Item{};
            item.path = *path;
            item.identified = true;
            item.identity = *identity;
            item.bornSeconds = qint64(*seconds);
            item.bornNanoseconds = qint64(*nanoseconds);
            item.changedSeconds = qint64(*changedSeconds);
            item.changedNanoseconds = qint64(*changedNanoseconds);
            if (noted) made[open->last()] = item;
            else note(item);
        } else if (const qsizetype removingFields = identityFieldsIn(fields.size(), 4, 6); removingFields && fields[0] == "removing") {
            // Written before the moment of the taking in was kept, or before it was noted: two fields fewer.
            const qsizetype moments = 1 + removingFields;
            const std::optional<ItemIdentity> identity = identityFrom(fields, 1, removingFields);
            const std::optional<ChangeMark> confirmedAt = moment(fields[moments], fields[moments + 1]),
                                            takenInAt = fields.size() == 6 + removingFields ? moment(fields[moments + 2], fields[moments + 3])
                                                                                            : std::optional<ChangeMark>(ChangeMark{});
            const std::optional<QByteArray> path = itemPath(fields.last());
            if (!identity || !confirmedAt || !takenInAt || !path) return std::nullopt;
            Item* folder = removalFolder(*path);
            if (!folder) return std::nullopt;
            // Noted again for the same item, with the moment it arrived: the folders noted stay.
            const QList<ItemIdentity> emptying =
                folder->removing && folder->removing->identity == *identity ? folder->removing->emptying : QList<ItemIdentity>();
            folder->removing = Removing{*identity, *confirmedAt, *takenInAt, emptying};
            folder->moving.reset();
        } else if (const qsizetype lineFields = identityFieldsIn(fields.size(), 2);
                   lineFields && (fields[0] == "emptying" || fields[0] == "moving")) {
            const std::optional<ItemIdentity> identity = identityFrom(fields, 1, lineFields);
            const std::optional<QByteArray> path = itemPath(fields.last());
            if (!identity || !path) return std::nullopt;
            Item* folder = removalFolder(*path);
            if (!folder) return std::nullopt;
            if (fields[0] == "moving") {
                folder->moving = *identity;
                folder->removing.reset();
            } else {
                // Inside the chosen item noted last; none is no record of ours.
                if (!folder->removing) return std::nullopt;
                folder->removing->emptying.append(*identity);
            }
        } else if (fields.size() == 3 && fields[0] == "told" && (fields[1] == "notfound" || fields[1] == "waiting")) {
            const std::optional<QByteArray> path = itemPath(fields[2]);
            if (!path) return std::nullopt;
            Item* folder = removalFolder(*path);
            if (!folder) return std::nullopt;
            (fields[1] == "notfound" ? folder->toldNotFound : folder->toldWaiting) = true;
        } else if (fields.size() == 2 && fields[0] == "finished") {
            const std::optional<QByteArray> path = itemPath(fields[1]);
            if (!path) return std::nullopt;
            // The latest item noted at that path; a finished line for none is no record of ours.
            const auto open = openAt.find(*path);
            if (open == openAt.end() || open->isEmpty()) return std::nullopt;
            finished[open->takeLast()] = true;
        } else {
            return std::nullopt;
        }
    }
    for (qsizetype i = 0; i < made.size(); ++i)
        if (!finished[i]) record.open.append(made[i]);
    return record;
}

}  // namespace WorkRecord
