#include "fileops/ZipWriting.h"

#include <QSet>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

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

class Archiver {
public:
    Archiver(int folder, const std::vector<ItemIdentity>& notEntered) : itemsFolder(folder), notEntered(notEntered) {
        zip_error_init(&readError);
    }
    ~Archiver() { zip_error_fini(&readError); }

    std::vector<Member> members;
    mode_t allowed = 0077;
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
        if (!archived(facts) || std::find(notEntered.begin(), notEntered.end(), identityOf(facts)) != notEntered.end())
            return 0;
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
        mode_t lends = opened.st_mode & 0022;
        if ((opened.st_mode & 0050) == 0050) lends |= 0040;
        if ((opened.st_mode & 0005) == 0005) lends |= 0004;
        allowed &= lends;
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
            if (!archived(child) || std::find(notEntered.begin(), notEntered.end(), identityOf(child)) != notEntered.end())
                continue;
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
        allowed &= opened.st_mode & 0066;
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

// Adds `member` as an entry; false when libzip refuses it.
bool addEntry(zip_t* archive, const Member& member, FileSource& source) {
    const mode_t mode = member.facts.st_mode;
    zip_source_t* data = nullptr;
    if (S_ISREG(mode)) data = zip_source_function(archive, FileSource::call, &source);
    else if (S_ISLNK(mode)) data = zip_source_buffer(archive, member.target.data(), member.target.size(), 0);
    zip_int64_t entry;
    if (S_ISDIR(mode)) {
        entry = zip_dir_add(archive, member.path.constData(), ZIP_FL_ENC_GUESS);
    } else {
        if (!data) return false;
        entry = zip_file_add(archive, member.path.constData(), data, ZIP_FL_ENC_GUESS);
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

Written writeArchive(int folder, const QList<Item>& items, int archive, std::vector<ItemIdentity> notEntered) {
    struct stat written {};
    if (::fstat(archive, &written) != 0) return {systemError(errno), 0};
    notEntered.push_back(identityOf(written));
    Archiver archiver(folder, notEntered);
    QSet<QByteArray> seen;
    for (const Item& item : items) {
        if (seen.contains(item.name)) continue;
        seen.insert(item.name);
        if (archiver.addItem(item)) return {memberError(archiver.members[size_t(archiver.failedMember)].path, archiver.failure), 0};
    }
    if (archiver.members.empty())
        return {Error::make(QStringLiteral("Tarnwell.Compression"), 1,
                            QStringLiteral("The selected items hold no file, folder or link to compress.")),
                0};

    Output output(archive);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_function_create(Output::call, &output, &error);
    zip_t* zip = target ? zip_open_from_source(target, ZIP_CREATE | ZIP_EXCL, &error) : nullptr;
    if (!zip) {
        if (target) zip_source_free(target);
        Written failed{libraryError(&error), 0};
        zip_error_fini(&error);
        return failed;
    }
    zip_error_fini(&error);

    std::vector<FileSource> sources(archiver.members.size());
    for (size_t index = 0; index < archiver.members.size(); ++index) {
        sources[index] = {&archiver, int(index)};
        if (!addEntry(zip, archiver.members[index], sources[index])) {
            Written failed{libraryError(zip_get_error(zip)), 0};
            zip_discard(zip);
            return failed;
        }
    }
    if (zip_close(zip) == 0) return {std::nullopt, archiver.allowed};
    Written failed;
    if (archiver.failure)
        failed.error = memberError(archiver.members[size_t(archiver.failedMember)].path, archiver.failure);
    else if (output.failure)
        failed.error = systemError(output.failure);
    else
        failed.error = libraryError(zip_get_error(zip));
    zip_discard(zip);
    return failed;
}

}  // namespace ZipWriting
