#include "fileops/ZipWriting.h"

#include <QSet>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <string>
#include <unordered_map>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QHash>
#include <QStringDecoder>
#include <QtEndian>

#include "platform/CopyEngine.h"
#include "platform/CopyItem.h"
#include "platform/Descriptor.h"
#include "platform/NativePath.h"

namespace {

// zip's own level, so an archive costs what `zip -r` would make it cost.
constexpr zip_uint32_t deflateLevel = 6;

// An entry of the archive as the walk found it.
struct Member {
    int parent = -1;        // the folder member that holds it; -1 for an item of the items' folder
    std::string name;       // its name in that folder
    QByteArray path;        // its name in the archive ("Project/plan.txt"); a folder's ends in "/"
    struct stat facts {};   // as examined; a folder and a link as opened
    std::string target;     // a link's target
};

// The archive's bytes, gathered into large writes: libzip writes a header, the data and then the
// header again with the sizes, each in small pieces, and seeks back over what it just wrote.
class Output {
public:
    explicit Output(int fd) : fd(fd), buffer(size_t(1) << 20) { zip_error_init(&error); }
    ~Output() { zip_error_fini(&error); }

    int failure = 0;  // the system's error of a write, once one failed

    static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<Output*>(self)->answer(data, length, command);
    }

private:
    int fd;
    std::vector<char> buffer;
    zip_uint64_t bufferStart = 0;   // where buffer[0] lies in the file
    size_t buffered = 0;            // bytes of the buffer that hold data
    zip_uint64_t position = 0;      // where the next write goes
    zip_uint64_t length = 0;        // the file's length, with what is buffered
    zip_error_t error;

    zip_int64_t fail(int code, int system) {
        if (system && !failure) failure = system;
        zip_error_set(&error, code, system);
        return -1;
    }

    bool writeOut(const char* data, size_t size, zip_uint64_t at) {
        while (size > 0) {
            size_t chunk = size;
            if (const int injected = CopyEngine::limitForInjectedFailure(chunk)) {
                errno = injected;
                return false;
            }
            const ssize_t written = ::pwrite(fd, data, chunk, off_t(at));
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            CopyEngine::noteWritten(written, nullptr);
            data += written;
            size -= size_t(written);
            at += zip_uint64_t(written);
        }
        return true;
    }

    bool flush() {
        if (buffered && !writeOut(buffer.data(), buffered, bufferStart)) return false;
        buffered = 0;
        return true;
    }

    zip_int64_t write(const char* data, zip_uint64_t size) {
        const bool inBuffer = position >= bufferStart && position <= bufferStart + buffered &&
                              position - bufferStart + size <= buffer.size();
        if (!inBuffer) {
            if (!flush()) return fail(ZIP_ER_WRITE, errno);
            bufferStart = position;
            if (size > buffer.size()) {
                if (!writeOut(data, size_t(size), position)) return fail(ZIP_ER_WRITE, errno);
                position += size;
                length = std::max(length, position);
                return zip_int64_t(size);
            }
        }
        const size_t at = size_t(position - bufferStart);
        std::memcpy(buffer.data() + at, data, size_t(size));
        buffered = std::max(buffered, at + size_t(size));
        position += size;
        length = std::max(length, position);
        return zip_int64_t(size);
    }

    zip_int64_t answer(void* data, zip_uint64_t size, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_STAT:
            // A new archive: libzip takes this answer for a file that does not exist yet.
            zip_error_set(&error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_BEGIN_WRITE:
            position = length = bufferStart = 0;
            buffered = 0;
            return 0;
        case ZIP_SOURCE_WRITE:
            return write(static_cast<const char*>(data), size);
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t to = zip_source_seek_compute_offset(position, length, data, size, &error);
            if (to < 0) return -1;
            position = zip_uint64_t(to);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return zip_int64_t(position);
        case ZIP_SOURCE_COMMIT_WRITE:
            return flush() ? 0 : fail(ZIP_ER_WRITE, errno);
        case ZIP_SOURCE_ROLLBACK_WRITE:
            buffered = 0;
            return 0;
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
            // Nothing of an archive being made is read back.
            return fail(ZIP_ER_OPNOTSUPP, 0);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, size);
        default:
            return fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }
};

// What one class of people may do with an item (of 07: read, write, search), as it lends that to
// the archive: a file its reading and writing; a folder its writing, and the reading of what it
// holds only with its search as well.
mode_t lends(unsigned permissions, bool folder) {
    if (!folder) return permissions & 06;
    return (permissions & 02) | ((permissions & 05) == 05 ? 04 : 0);
}

// An item's access list beyond its mode, each entry's permissions of 07: the named people's and
// groups' together, as what every one of them gets.
struct AccessList {
    bool readable = true;  // whether it read as a list at all
    unsigned owner = 0, groupEntry = 0, other = 0;
    unsigned mask = 07;
    bool masked = false;
    unsigned named = 07;
    bool anyNamed = false;
};

// The access list of the item open as `fd`; none when it has no list beyond its mode, or its file
// system keeps none.
std::optional<AccessList> accessListOf(int fd) {
    static const char name[] = "system.posix_acl_access";
    std::vector<char> list(4 + 8 * 16);
    ssize_t size = ::fgetxattr(fd, name, list.data(), list.size());
    if (size < 0 && errno == ERANGE) {
        size = ::fgetxattr(fd, name, nullptr, 0);
        if (size > 0) {
            list.resize(size_t(size));
            size = ::fgetxattr(fd, name, list.data(), list.size());
        }
    }
    if (size < 0 && (errno == ENODATA || errno == ENOTSUP)) return std::nullopt;
    AccessList read;
    if (size < 4 || (size - 4) % 8 != 0 || qFromLittleEndian<quint32>(list.data()) != POSIX_ACL_XATTR_VERSION) {
        read.readable = false;
        return read;
    }
    for (ssize_t at = 4; at < size; at += 8) {
        const unsigned tag = qFromLittleEndian<quint16>(list.data() + at);
        const unsigned permissions = qFromLittleEndian<quint16>(list.data() + at + 2) & 07;
        if (tag == ACL_USER_OBJ) {
            read.owner = permissions;
        } else if (tag == ACL_GROUP_OBJ) {
            read.groupEntry = permissions;
        } else if (tag == ACL_MASK) {
            read.mask = permissions;
            read.masked = true;
        } else if (tag == ACL_OTHER) {
            read.other = permissions;
        } else if (tag == ACL_USER || tag == ACL_GROUP) {
            read.named &= permissions;
            read.anyNamed = true;
        }
    }
    // The owner, group and others entries alone are the mode itself.
    if (!read.masked && !read.anyNamed) return std::nullopt;
    return read;
}

// What an item's access list gives, in effect, the item's own group and everyone it does not
// name (each of 07); none when it has no list beyond its mode. The named people and groups are
// matched before the group and others, and all but others within the mask: the group gets only
// what its entry and each named entry give, and others only what each named entry gives too, or
// lending a class more would hand it to someone the list kept out (a member of the group named
// with nothing).
struct ClassPermissions {
    unsigned group = 0;
    unsigned others = 0;
};
std::optional<ClassPermissions> accessListPermissions(int fd) {
    const std::optional<AccessList> list = accessListOf(fd);
    if (!list) return std::nullopt;
    // A list that cannot be read, or read as one, lends nothing.
    if (!list->readable) return ClassPermissions{};
    const unsigned everyNamed = list->anyNamed ? list->named & list->mask : 07;
    return ClassPermissions{list->groupEntry & list->mask & everyNamed, list->other & everyNamed};
}

class Archiver {
public:
    Archiver(int folder, const std::vector<ItemIdentity>& notEntered) : itemsFolder(folder), notEntered(notEntered) {
        zip_error_init(&readError);
    }
    ~Archiver() { zip_error_fini(&readError); }

    std::vector<Member> members;
    // What the files and folders read lend (see ZipWriting::Written).
    mode_t allowed = 0077;
    std::optional<gid_t> group;
    bool groupsDiffer = false;
    bool narrowedByAccessList = false;
    std::vector<ZipWriting::LeftOut> leftOut;
    // The first failure: the member it struck (-1 for the archive itself) and the system's error.
    int failedMember = -1;
    int failure = 0;

    // Examines a chosen item of the items' folder and everything inside it; 0 or the error.
    int addItem(const ZipWriting::Item& item) {
        struct stat facts {};
        const int examined = item.chosen ? holdsChosenItem(itemsFolder, item.name.constData(), *item.chosen, facts)
                             : ::fstatat(itemsFolder, item.name.constData(), &facts, AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                                           : errno;
        if (examined) return failAt(addMember(-1, item.name.toStdString(), facts), examined);
        if (std::find(notEntered.begin(), notEntered.end(), identityOf(facts)) != notEntered.end()) return 0;
        if (!archived(facts)) {
            leftOut.push_back({item.name, facts.st_mode & S_IFMT});
            return 0;
        }
        return examine(itemsFolder, addMember(-1, item.name.toStdString(), facts));
    }

    // Serves the reads of the file member `index` (ZipWriting's sources).
    zip_int64_t answer(int index, void* data, zip_uint64_t size, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, size, &readError);
            if (!stat) return -1;
            zip_stat_init(stat);
            stat->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            stat->size = zip_uint64_t(members[size_t(index)].facts.st_size);
            stat->mtime = members[size_t(index)].facts.st_mtime;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
            return openFile(index) ? 0 : -1;
        case ZIP_SOURCE_READ:
            return read(index, static_cast<char*>(data), size);
        case ZIP_SOURCE_CLOSE:
            file.reset();
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&readError, data, size);
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            zip_error_set(&readError, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

private:
    int itemsFolder;
    const std::vector<ItemIdentity>& notEntered;
    // The folders the walk opened, kept open while they are few: their files are read through the
    // very descriptors the walk checked, whatever their names hold by then. Any others are opened
    // again when their files are read, each checked against the folder the walk examined.
    static constexpr size_t heldAtMost = 128;
    std::unordered_map<int, Descriptor> held;
    // The folders opened again on the way to the file read last, outermost first, and their members.
    std::deque<Descriptor> open;
    std::vector<int> openMembers;
    Descriptor file;
    std::vector<char> readAhead = std::vector<char>(size_t(256) << 10);
    size_t readAt = 0, readEnd = 0;
    zip_error_t readError;

    // Takes in the group of a file or folder read, open as `fd`, and what it lends.
    void noteRead(int fd, const struct stat& opened) {
        if (!group) group = opened.st_gid;
        else if (*group != opened.st_gid) groupsDiffer = true;
        const bool folder = S_ISDIR(opened.st_mode);
        const mode_t shown = lends((opened.st_mode >> 3) & 07, folder) << 3 | lends(opened.st_mode & 07, folder);
        mode_t lent = shown;
        // Most items have no list; one that lends nothing more than what is already withheld
        // needs no look.
        if (allowed & shown) {
            if (const std::optional<ClassPermissions> list = accessListPermissions(fd)) {
                lent = lends(list->group, folder) << 3 | lends(list->others, folder);
                if (((allowed & lent) ^ (allowed & shown)) & 0044) narrowedByAccessList = true;
            }
        }
        allowed &= lent;
    }

    static bool archived(const struct stat& facts) {
        return S_ISREG(facts.st_mode) || S_ISDIR(facts.st_mode) || S_ISLNK(facts.st_mode);
    }

    int addMember(int parent, std::string name, const struct stat& facts) {
        Member member;
        member.parent = parent;
        member.path = (parent < 0 ? QByteArray() : members[size_t(parent)].path) + QByteArray::fromStdString(name);
        if (S_ISDIR(facts.st_mode)) member.path += '/';
        member.name = std::move(name);
        member.facts = facts;
        members.push_back(std::move(member));
        return int(members.size()) - 1;
    }

    int failAt(int member, int error) {
        if (!failure) {
            failedMember = member;
            failure = error;
        }
        return error;
    }

    // Opens a folder or link member examined in `folder` and reads what it holds: a folder's
    // names through its descriptor, a link's target through a handle of the link itself.
    int examine(int folder, int index) {
        const struct stat facts = members[size_t(index)].facts;
        if (S_ISREG(facts.st_mode)) return 0;
        CopyEngine::beforeOpen();
        struct stat opened {};
        if (S_ISLNK(facts.st_mode)) {
            std::string target;
            if (const int error = readExaminedLink(folder, members[size_t(index)].name.c_str(), facts, target, opened))
                return failAt(index, error);
            members[size_t(index)].target = std::move(target);
            members[size_t(index)].facts = opened;
            return 0;
        }
        Descriptor inside;
        if (const int error =
                openExaminedItem(folder, members[size_t(index)].name.c_str(), facts, O_RDONLY | O_DIRECTORY, inside, opened))
            return failAt(index, error);
        members[size_t(index)].facts = opened;
        noteRead(inside.get(), opened);
        // Held from the outermost folders in, so a chosen folder is held whatever it holds.
        const int opening = held.size() < heldAtMost ? held.try_emplace(index, inside.release()).first->second.get() : inside.get();
        std::vector<CopyEngine::Name> names;
        if (const int error = CopyEngine::readNames(opening, names)) return failAt(index, error);
        for (const CopyEngine::Name& name : names) {
            struct stat child {};
            if (::fstatat(opening, name.text.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                return failAt(addMember(index, name.text, child), error);
            }
            // Never the archive itself, which would grow as it is read, nor its work folder.
            if (std::find(notEntered.begin(), notEntered.end(), identityOf(child)) != notEntered.end()) continue;
            if (!archived(child)) {
                leftOut.push_back({members[size_t(index)].path + QByteArray::fromStdString(name.text), child.st_mode & S_IFMT});
                continue;
            }
            if (const int error = examine(opening, addMember(index, name.text, child))) return error;
        }
        return 0;
    }

    // The folder that holds member `index`, open: the one the walk opened when it is held, else the
    // folders on its way from the nearest one held are opened again, each checked against the
    // folder the walk examined.
    int folderOf(int index) {
        const int parent = members[size_t(index)].parent;
        if (parent < 0) return itemsFolder;
        if (const auto found = held.find(parent); found != held.end()) return found->second.get();
        std::vector<int> way;  // innermost first
        int base = itemsFolder;
        for (int at = parent; at >= 0; at = members[size_t(at)].parent) {
            if (const auto found = held.find(at); found != held.end()) {
                base = found->second.get();
                break;
            }
            way.push_back(at);
        }
        while (!openMembers.empty() && std::find(way.begin(), way.end(), openMembers.back()) == way.end()) {
            open.pop_back();
            openMembers.pop_back();
        }
        auto next = openMembers.empty() ? way.rbegin() : std::find(way.rbegin(), way.rend(), openMembers.back()) + 1;
        for (; next != way.rend(); ++next) {
            const Member& member = members[size_t(*next)];
            struct stat opened {};
            open.emplace_back();
            openMembers.push_back(*next);
            const int holder = open.size() > 1 ? open[open.size() - 2].get() : base;
            if (const int error =
                    openExaminedItem(holder, member.name.c_str(), member.facts, O_RDONLY | O_DIRECTORY, open.back(), opened)) {
                open.pop_back();
                openMembers.pop_back();
                failAt(*next, error);
                return -1;
            }
        }
        return open.back().get();
    }

    bool openFile(int index) {
        readAt = readEnd = 0;
        const int folder = folderOf(index);
        if (folder < 0) {
            zip_error_set(&readError, ZIP_ER_OPEN, failure);
            return false;
        }
        CopyEngine::beforeOpen();
        struct stat opened {};
        const Member& member = members[size_t(index)];
        if (const int error = openExaminedItem(folder, member.name.c_str(), member.facts, O_RDONLY, file, opened)) {
            failAt(index, error);
            zip_error_set(&readError, ZIP_ER_OPEN, error);
            return false;
        }
        noteRead(file.get(), opened);
        return true;
    }

    zip_int64_t read(int index, char* data, zip_uint64_t size) {
        if (readAt == readEnd) {
            ssize_t got;
            do got = ::read(file.get(), readAhead.data(), readAhead.size());
            while (got < 0 && errno == EINTR);
            if (got < 0) {
                const int error = errno;
                failAt(index, error);
                zip_error_set(&readError, ZIP_ER_READ, error);
                return -1;
            }
            readAt = 0;
            readEnd = size_t(got);
            if (got == 0) return 0;
        }
        const size_t given = std::min(size_t(size), readEnd - readAt);
        std::memcpy(data, readAhead.data() + readAt, given);
        readAt += given;
        return zip_int64_t(given);
    }
};

struct FileSource {
    Archiver* archiver;
    int index;
    static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        const auto* source = static_cast<FileSource*>(self);
        return source->archiver->answer(source->index, data, length, command);
    }
};

void appendLittleEndian(QByteArray& bytes, quint64 value, int size) {
    for (int i = 0; i < size; ++i) bytes.append(char((value >> (8 * i)) & 0xFF));
}

// The extra fields `zip` gives every entry, read by unzip and most others: the Unix times in UTC
// ("UT": modification and access in the local header, modification in the central one) and the
// owner's and group's numbers ("ux").
bool addUnixFields(zip_t* archive, zip_uint64_t entry, const struct stat& facts) {
    const auto fits = [](time_t time) { return time >= INT32_MIN && time <= INT32_MAX; };
    if (fits(facts.st_mtime) && fits(facts.st_atime)) {
        QByteArray local(1, char(0x03));
        appendLittleEndian(local, quint32(qint32(facts.st_mtime)), 4);
        const QByteArray central = local;
        appendLittleEndian(local, quint32(qint32(facts.st_atime)), 4);
        if (zip_file_extra_field_set(archive, entry, 0x5455, ZIP_EXTRA_FIELD_NEW,
                                     reinterpret_cast<const zip_uint8_t*>(local.constData()), zip_uint16_t(local.size()),
                                     ZIP_FL_LOCAL) != 0 ||
            zip_file_extra_field_set(archive, entry, 0x5455, ZIP_EXTRA_FIELD_NEW,
                                     reinterpret_cast<const zip_uint8_t*>(central.constData()),
                                     zip_uint16_t(central.size()), ZIP_FL_CENTRAL) != 0)
            return false;
    }
    QByteArray owner(1, char(0x01));
    owner.append(char(4));
    appendLittleEndian(owner, facts.st_uid, 4);
    owner.append(char(4));
    appendLittleEndian(owner, facts.st_gid, 4);
    return zip_file_extra_field_set(archive, entry, 0x7875, ZIP_EXTRA_FIELD_NEW,
                                    reinterpret_cast<const zip_uint8_t*>(owner.constData()), zip_uint16_t(owner.size()),
                                    ZIP_FL_LOCAL | ZIP_FL_CENTRAL) == 0;
}

// Adds `member` as an entry named `name`; false when libzip refuses it.
bool addEntry(zip_t* archive, const Member& member, const QByteArray& name, FileSource& source) {
    const mode_t mode = member.facts.st_mode;
    zip_source_t* data = nullptr;
    if (S_ISREG(mode)) data = zip_source_function(archive, FileSource::call, &source);
    else if (S_ISLNK(mode)) data = zip_source_buffer(archive, member.target.data(), member.target.size(), 0);
    zip_int64_t entry;
    if (S_ISDIR(mode)) {
        entry = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_GUESS);
    } else {
        if (!data) return false;
        entry = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_GUESS);
        if (entry < 0) zip_source_free(data);
    }
    if (entry < 0) return false;
    const auto at = zip_uint64_t(entry);
    const bool deflated = S_ISREG(mode) && member.facts.st_size > 0;
    // The low byte is the MS-DOS attributes: 0x10 marks a folder.
    const zip_uint32_t attributes = (zip_uint32_t(mode & 0xFFFF) << 16) | (S_ISDIR(mode) ? 0x10 : 0);
    return zip_set_file_compression(archive, at, deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, deflated ? deflateLevel : 0) == 0 &&
           zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, attributes) == 0 &&
           zip_file_set_mtime(archive, at, member.facts.st_mtime, 0) == 0 && addUnixFields(archive, at, member.facts);
}

// libzip takes a name that is not UTF-8 for code page 437 when it compares names, and refuses
// a second name that then reads as the first, whatever flags it is given: "R\x82sum\x82.txt"
// beside "R\xC3\xA9sum\xC3\xA9.txt". Both are the user's items and zip stores both, so the
// one refused goes in under a stand-in name of its own length (ASCII, which libzip takes as it
// is), and gets its own bytes back once the archive is written (finishNames).
QByteArray standInName(zip_t* archive, const QByteArray& path, int& counter) {
    const bool folder = path.endsWith('/');
    const qsizetype length = path.size() - (folder ? 1 : 0);
    for (;; ++counter) {
        QByteArray name = QByteArray::number(counter, 36);
        if (name.size() > length) return {};
        name = name.rightJustified(length, '_') + (folder ? "/" : "");
        if (zip_name_locate(archive, name.constData(), 0) < 0) return name;
    }
}

bool readFully(int fd, quint64 at, qsizetype length, QByteArray& into) {
    into.resize(length);
    for (qsizetype done = 0; done < length;) {
        const ssize_t got = ::pread(fd, into.data() + done, size_t(length - done), off_t(at + quint64(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += got;
    }
    return true;
}

bool writeFully(int fd, quint64 at, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(at + quint64(done)));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += put;
    }
    return true;
}

// Whether a name is UTF-8 with more than ASCII, which an entry marks (general purpose bit 11).
bool markedUtf8(const QByteArray& name) {
    if (std::all_of(name.begin(), name.end(), [](char byte) { return (byte & 0x80) == 0; })) return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(name);  // decoded only when taken as text
    return !decoder.hasError();
}

// Gives the entries of the archive written to `fd` their names as they are: those that went in
// under stand-in names (`standIns`, stand-in to own name) get their own back, and every name that
// is UTF-8 beyond ASCII is marked so, in the local header and in the central directory. libzip
// marks only the names it guesses to be UTF-8, and guesses code page 437 for one that holds a
// control character, which other extractors then show garbled. The names are of the same length,
// so nothing moves. False when the archive does not read as libzip writes it, or a write fails.
bool finishNames(int fd, const QHash<QByteArray, QByteArray>& standIns) {
    const auto number = [](const QByteArray& bytes, qsizetype at, int size) {
        quint64 value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | quint8(bytes[at + i]);
        return value;
    };
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || facts.st_size < 22) return false;
    const auto size = quint64(facts.st_size);
    // The end of the central directory, with no comment after it, and its ZIP64 form where the
    // archive needs one.
    QByteArray end;
    if (!readFully(fd, size - 22, 22, end) || number(end, 0, 4) != 0x06054B50) return false;
    quint64 entries = number(end, 10, 2), directorySize = number(end, 12, 4), directoryAt = number(end, 16, 4);
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryAt == 0xFFFFFFFF) {
        QByteArray locator, zip64;
        if (size < 42 || !readFully(fd, size - 42, 20, locator) || number(locator, 0, 4) != 0x07064B50 ||
            !readFully(fd, number(locator, 8, 8), 56, zip64) || number(zip64, 0, 4) != 0x06064B50)
            return false;
        entries = number(zip64, 32, 8), directorySize = number(zip64, 40, 8), directoryAt = number(zip64, 48, 8);
    }
    QByteArray directory;
    if (directoryAt + directorySize > size || !readFully(fd, directoryAt, qsizetype(directorySize), directory)) return false;
    qsizetype restored = 0;
    bool changed = false;
    qsizetype at = 0;
    for (quint64 entry = 0; entry < entries; ++entry) {
        if (at + 46 > directory.size() || number(directory, at, 4) != 0x02014B50) return false;
        const auto nameLength = qsizetype(number(directory, at + 28, 2));
        const auto extraLength = qsizetype(number(directory, at + 30, 2));
        const qsizetype next = at + 46 + nameLength + extraLength + qsizetype(number(directory, at + 32, 2));
        if (next > directory.size()) return false;
        const QByteArray stored = directory.mid(at + 46, nameLength);
        const auto standIn = standIns.constFind(stored);
        const QByteArray& own = standIn != standIns.constEnd() ? *standIn : stored;
        const bool unmarked = (number(directory, at + 8, 2) & 0x0800) == 0 && markedUtf8(own);
        if (standIn != standIns.constEnd() || unmarked) {
            quint64 local = number(directory, at + 42, 4);
            if (local == 0xFFFFFFFF) {
                // In the ZIP64 field, after whichever of the two sizes are there as well.
                bool found = false;
                for (qsizetype field = at + 46 + nameLength; field + 4 <= at + 46 + nameLength + extraLength;
                     field += 4 + qsizetype(number(directory, field + 2, 2))) {
                    if (number(directory, field, 2) != 0x0001) continue;
                    qsizetype value = field + 4;
                    if (number(directory, at + 24, 4) == 0xFFFFFFFF) value += 8;
                    if (number(directory, at + 20, 4) == 0xFFFFFFFF) value += 8;
                    if (value + 8 > field + 4 + qsizetype(number(directory, field + 2, 2))) return false;
                    local = number(directory, value, 8);
                    found = true;
                    break;
                }
                if (!found) return false;
            }
            QByteArray header;
            if (!readFully(fd, local, 30 + nameLength, header) || number(header, 0, 4) != 0x04034B50 ||
                qsizetype(number(header, 26, 2)) != nameLength || header.mid(30) != stored)
                return false;
            header.replace(30, nameLength, own);
            directory.replace(at + 46, nameLength, own);
            // General purpose bit 11, in the flags' high byte.
            if (markedUtf8(own)) {
                header[7] = char(header[7] | 0x08);
                directory[at + 9] = char(directory[at + 9] | 0x08);
            }
            if (!writeFully(fd, local, header)) return false;
            if (standIn != standIns.constEnd()) ++restored;
            changed = true;
        }
        at = next;
    }
    return restored == standIns.size() && (!changed || writeFully(fd, directoryAt, directory));
}

// The error of two members whose names libzip reads alike, when the second cannot go in even
// under a stand-in.
Error namesAlike(const QByteArray& first, const QByteArray& second) {
    const auto shown = [](const QByteArray& path) { return displayText(path.endsWith('/') ? path.chopped(1) : path); };
    return Error::make(QStringLiteral("Tarnwell.Compression"), 1,
                       QStringLiteral("\u201C%1\u201D and \u201C%2\u201D cannot both be stored: a zip archive reads "
                                      "their names alike.")
                           .arg(shown(first), shown(second)));
}

// The error of a member that could not be archived, naming it by its place in the archive.
Error memberError(const QByteArray& path, int code) {
    const QByteArray name = path.endsWith('/') ? path.chopped(1) : path;
    if (code == ESTALE)
        return nameHoldsAnotherItem(name, QStringLiteral("being archived"), QStringLiteral("it was not archived"));
    return Error::make(ErrorDomain::posix, code,
                       QStringLiteral("\u201C%1\u201D couldn\u2019t be archived: %2.")
                           .arg(displayText(name), QString::fromLocal8Bit(std::strerror(code))));
}

// libzip's own sentence, for a failure that is neither a member's nor the disk's.
Error libraryError(zip_error_t* error) {
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        return systemError(zip_error_code_system(error));
    return Error::make(QStringLiteral("Tarnwell.Compression"), 1,
                       QStringLiteral("The selected items could not be compressed: %1.")
                           .arg(QString::fromLocal8Bit(zip_error_strerror(error))));
}

}  // namespace

namespace ZipWriting {

namespace {
Written failedWith(Error error) {
    Written failed;
    failed.error = std::move(error);
    failed.allowed = 0;
    return failed;
}
}  // namespace

Written writeArchive(int folder, const QList<Item>& items, int archive, std::vector<ItemIdentity> notEntered) {
    struct stat written {};
    if (::fstat(archive, &written) != 0) return failedWith(systemError(errno));
    notEntered.push_back(identityOf(written));
    Archiver archiver(folder, notEntered);
    QSet<QByteArray> seen;
    for (const Item& item : items) {
        if (seen.contains(item.name)) continue;
        seen.insert(item.name);
        if (archiver.addItem(item))
            return failedWith(memberError(archiver.members[size_t(archiver.failedMember)].path, archiver.failure));
    }
    if (archiver.members.empty())
        return failedWith(Error::make(QStringLiteral("Tarnwell.Compression"), 1,
                                      QStringLiteral("The selected items hold no file, folder or link to compress.")));

    Output output(archive);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_function_create(Output::call, &output, &error);
    zip_t* zip = target ? zip_open_from_source(target, ZIP_CREATE | ZIP_EXCL, &error) : nullptr;
    if (!zip) {
        if (target) zip_source_free(target);
        Written failed = failedWith(libraryError(&error));
        zip_error_fini(&error);
        return failed;
    }
    zip_error_fini(&error);

    std::vector<FileSource> sources(archiver.members.size());
    QHash<QByteArray, QByteArray> standIns;  // stand-in name to own name
    int nextStandIn = 0;
    std::optional<Error> alike;
    bool anyUtf8 = false;
    for (size_t index = 0; index < archiver.members.size(); ++index) {
        const Member& member = archiver.members[index];
        sources[index] = {&archiver, int(index)};
        anyUtf8 = anyUtf8 || markedUtf8(member.path);
        if (addEntry(zip, member, member.path, sources[index])) continue;
        if (zip_error_code_zip(zip_get_error(zip)) == ZIP_ER_EXISTS) {
            // Each member is one entry, in order: the entry found is the member of that index.
            const zip_int64_t other = zip_name_locate(zip, member.path.constData(), 0);
            const Error refused =
                namesAlike(other >= 0 && size_t(other) < index ? archiver.members[size_t(other)].path : member.path, member.path);
            zip_error_clear(zip);
            const QByteArray standIn = standInName(zip, member.path, nextStandIn);
            if (!standIn.isEmpty() && addEntry(zip, member, standIn, sources[index])) {
                standIns.insert(standIn, member.path);
                if (!alike) alike = refused;
                continue;
            }
            if (standIn.isEmpty() || zip_error_code_zip(zip_get_error(zip)) == ZIP_ER_EXISTS) {
                zip_discard(zip);
                return failedWith(refused);
            }
        }
        Written failed = failedWith(libraryError(zip_get_error(zip)));
        zip_discard(zip);
        return failed;
    }
    if (zip_close(zip) == 0) {
        if ((!standIns.isEmpty() || anyUtf8) && !finishNames(archive, standIns))
            return failedWith(alike.value_or(Error::make(
                QStringLiteral("Tarnwell.Compression"), 1,
                QStringLiteral("The selected items could not be compressed: the archive could not be finished."))));
        Written made;
        made.allowed = archiver.allowed;
        made.groupsDiffer = archiver.groupsDiffer;
        if (!archiver.groupsDiffer) made.group = archiver.group;
        made.narrowedByAccessList = archiver.narrowedByAccessList;
        made.leftOut = std::move(archiver.leftOut);
        return made;
    }
    const Error failure = archiver.failure ? memberError(archiver.members[size_t(archiver.failedMember)].path, archiver.failure)
                          : output.failure ? systemError(output.failure)
                                           : libraryError(zip_get_error(zip));
    zip_discard(zip);
    return failedWith(failure);
}

NewFilePermissions permissionsOfNewFile(int fd, mode_t mode) {
    const std::optional<AccessList> list = accessListOf(fd);
    if (!list) return {mode_t(mode & 0777), false};
    // A list that cannot be read lends no one but the owner anything.
    if (!list->readable) return {mode_t(mode & 0700), true};
    return {mode_t(list->owner << 6 | (list->groupEntry & list->mask) << 3 | list->other), true};
}

int keepOnlyModeEntries(int fd, mode_t mode) {
    QByteArray list;
    appendLittleEndian(list, POSIX_ACL_XATTR_VERSION, 4);
    const std::pair<unsigned, unsigned> entries[] = {
        {ACL_USER_OBJ, (mode >> 6) & 07}, {ACL_GROUP_OBJ, (mode >> 3) & 07}, {ACL_OTHER, mode & 07}};
    for (const auto& [tag, permissions] : entries) {
        appendLittleEndian(list, tag, 2);
        appendLittleEndian(list, permissions, 2);
        appendLittleEndian(list, ACL_UNDEFINED_ID, 4);
    }
    // The kernel takes a list of these three entries alone for the mode itself and keeps no list.
    return ::fsetxattr(fd, "system.posix_acl_access", list.constData(), size_t(list.size()), 0) == 0 ? 0 : errno;
}

}  // namespace ZipWriting
