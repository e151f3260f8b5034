#include "platform/WorkRecord.h"

#include <QHash>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// What a path or an open item is now, in the terms of the record; `privateFolder` tells whether
// it is a folder nobody but this user may enter.
std::optional<WorkRecord::Item> examine(int directory, const char* name, int flags, bool* privateFolder = nullptr) {
    struct statx facts {};
    if (::statx(directory, name, flags | AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_BTIME,
                &facts) != 0)
        return std::nullopt;
    // Another user's item is never ours to record or remove, whatever its name and number.
    if (facts.stx_uid != ::geteuid()) return std::nullopt;
    WorkRecord::Item item;
    item.device = quint64(::makedev(facts.stx_dev_major, facts.stx_dev_minor));
    item.inode = facts.stx_ino;
    if ((facts.stx_mask & STATX_BTIME) && facts.stx_btime.tv_sec > 0) {
        item.bornSeconds = facts.stx_btime.tv_sec;
        item.bornNanoseconds = facts.stx_btime.tv_nsec;
    }
    if (privateFolder) *privateFolder = S_ISDIR(facts.stx_mode) && (facts.stx_mode & 077) == 0;
    return item;
}

}  // namespace

namespace WorkRecord {

std::optional<Item> itemAt(const QByteArray& path) {
    std::optional<Item> item = examine(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW);
    if (item) item->path = path;
    return item;
}

// An inode number given to a new item after the recorded one went would match on its own, so
// the birth time must be the same where it is known. A file system that keeps none (ramfs, many
// FUSE file systems) leaves what else can be checked: the device and inode, this user as the
// owner, and a folder nobody else may enter, which the program's work folders are from their
// making (the sweep checks the name). Whatever is there yet proves less may still be the item:
// its record stays.
Presence presenceOf(const Item& recorded) {
    bool privateFolder = false;
    const std::optional<Item> now = examine(AT_FDCWD, recorded.path.constData(), AT_SYMLINK_NOFOLLOW, &privateFolder);
    if (!now || now->device != recorded.device || now->inode != recorded.inode) return Presence::gone;
    if (recorded.bornSeconds != 0 && now->bornSeconds != 0)
        return now->bornSeconds == recorded.bornSeconds && now->bornNanoseconds == recorded.bornNanoseconds ? Presence::made
                                                                                                            : Presence::gone;
    if (recorded.bornSeconds == 0 && now->bornSeconds == 0 && privateFolder) return Presence::made;
    return Presence::unproven;
}


}  // namespace WorkRecord

namespace {

QByteArray madeLine(const WorkRecord::Item& item) {
    return "made " + QByteArray::number(item.device) + ' ' + QByteArray::number(item.inode) + ' ' +
           QByteArray::number(item.bornSeconds) + ' ' + QByteArray::number(item.bornNanoseconds) + ' ' +
           item.path.toHex() + '\n';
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
    qint64 lines = 0;  // item lines in the file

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
        lines = 0;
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
        return create(name, descriptor, WorkRecord::format({owner, {}}));
    }

    // Writes the items still there unfinished as a new file in place of the old one, or drops
    // the file when there are none. Nobody else writes a running process's record, and a reader
    // sees either file whole.
    void compact() {
        QList<WorkRecord::Item> kept;
        for (const WorkRecord::Item& item : std::as_const(open))
            if (WorkRecord::presenceOf(item) != WorkRecord::Presence::gone) kept.append(item);
        if (kept.isEmpty()) {
            ::unlinkat(placeDescriptor, name.constData(), 0);
            ::close(descriptor);
            descriptor = -1;
            name.clear();
            open.clear();
            lines = 0;
            return;
        }
        QByteArray newName;
        int newDescriptor = -1;
        if (!create(newName, newDescriptor, WorkRecord::format({owner, kept}))) return;
        if (::renameat(placeDescriptor, newName.constData(), placeDescriptor, name.constData()) != 0) {
            ::close(newDescriptor);
            ::unlinkat(placeDescriptor, newName.constData(), 0);
            return;
        }
        ::close(descriptor);
        descriptor = newDescriptor;
        open.clear();
        for (const WorkRecord::Item& item : kept) open.insert(item.path, item);
        lines = kept.size();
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

std::optional<Item> noteMade(const QByteArray& path, int descriptor) {
    if (!path.startsWith('/')) return std::nullopt;
    std::optional<Item> made = descriptor >= 0 ? examine(descriptor, "", AT_EMPTY_PATH) : itemAt(path);
    if (!made) return std::nullopt;
    Item item = *made;
    item.path = path;
    OwnRecord& record = own();
    std::lock_guard<std::mutex> hold(record.lock);
    // Unrecorded, an item is only left behind when this process is killed: never removed wrongly.
    if (!record.ensureOpen() || !writeAll(record.descriptor, madeLine(item))) return item;
    record.open.insert(path, item);
    // Lines of finished items pile up in a long run; the file is written anew now and then.
    if (++record.lines > 4096 && record.lines > 4 * record.open.size()) record.compact();
    return item;
}

void noteFinished(const QByteArray& path) { noteFinished(QList<QByteArray>{path}); }

void noteFinished(const QList<QByteArray>& paths) {
    OwnRecord& record = own();
    std::lock_guard<std::mutex> hold(record.lock);
    record.adoptProcess();
    if (record.descriptor < 0) return;
    QByteArray lines;
    qint64 count = 0;
    for (const QByteArray& path : paths)
        if (record.open.remove(path)) {
            lines += finishedLine(path);
            ++count;
        }
    if (count > 0 && writeAll(record.descriptor, lines)) record.lines += count;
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
    for (const Item& item : record.open) text += madeLine(item);
    return text;
}

std::optional<Record> parse(QByteArrayView text) {
    if (!text.endsWith('\n')) return std::nullopt;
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

    // Every item made, whether it is still open, and the open ones at each path, latest last: a
    // record of a paste of thousands holds thousands of each line.
    QList<Item> made;
    QList<bool> finished;
    QHash<QByteArray, QList<qsizetype>> openAt;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArrayView> fields = fieldsOf(lines[i]);
        if (fields.size() == 6 && fields[0] == "made") {
            const std::optional<quint64> device = number(fields[1]), inode = number(fields[2]),
                                         seconds = number(fields[3]), nanoseconds = number(fields[4]);
            const std::optional<QByteArray> path = itemPath(fields[5]);
            if (!device || !inode || !seconds || !nanoseconds || !path || *seconds > quint64(LLONG_MAX) ||
                *nanoseconds >= 1000000000)
                return std::nullopt;
            openAt[*path].append(made.size());
            made.append(Item{*path, *device, *inode, qint64(*seconds), qint64(*nanoseconds)});
            finished.append(false);
        } else if (fields.size() == 2 && fields[0] == "finished") {
            const std::optional<QByteArray> path = itemPath(fields[1]);
            if (!path) return std::nullopt;
            // The latest item made at that path; a finished line for none is no record of ours.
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
