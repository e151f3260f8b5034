#include "explorer/FolderListing.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Descriptor.h"
#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/LetterCase.h"
#include "platform/NameSearch.h"
#include "platform/NativePath.h"

namespace {

// Owns an open directory stream so every return path closes it.
class DirectoryStream {
public:
    explicit DirectoryStream(int descriptor) : stream(descriptor >= 0 ? fdopendir(descriptor) : nullptr) {
        if (descriptor >= 0 && !stream) close(descriptor);
    }
    ~DirectoryStream() {
        if (stream) closedir(stream);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    DIR* get() const { return stream; }

private:
    DIR* stream;
};

// Notes in the facts of a link (its target's, where it has one) the link's own identity.
void noteLinkIdentity(FileFacts& facts, const std::optional<FileFacts>& link) {
    if (!link || !link->symlink) return;
    facts.linkDevice = link->device;
    facts.linkInode = link->inode;
    facts.linkIdentity = link->identity;
}

bool isLink(int folder, const char* name, unsigned char type) {
    if (type == DT_LNK) return true;
    if (type != DT_UNKNOWN) return false;
    struct stat info {};
    return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Whether a listing shows the item of this name: "." and ".." never, hidden items only when
// asked for, and only names containing the filter text.
bool listedName(const char* raw, size_t length, bool showHidden, const NameSearch::Matcher& matcher, bool filtered) {
    if (raw[0] == '.' && (length == 1 || (length == 2 && raw[1] == '.'))) return false;
    if (raw[0] == '.' && !showHidden) return false;
    return !filtered || matcher.matches(raw, length);
}

// The rows of a folder that may be read but not searched say why they show so little.
Error factsError(int code) {
    return Error::make(QStringLiteral("posix"), code,
                       QStringLiteral("Item details can\u2019t be read without permission to open this folder"));
}

// The row of an item whose facts cannot be read, from the folder's own record of it.
Entry recordedRow(const QUrl& url, unsigned char type, const QString& shownName) {
    FileFacts recorded;
    recorded.directory = type == DT_DIR;
    recorded.symlink = type == DT_LNK;
    Entry row(url, recorded, shownName);
    row.factsUnknown = true;
    return row;
}

Error readError(int code, const QUrl& folder) {
    const QByteArray last = nativeName(folder);
    const QString name = displayText(last.isEmpty() ? nativePath(folder) : last);
    QString message;
    switch (code) {
    case EACCES:
    case EPERM:
        message = QStringLiteral("The folder \u201C%1\u201D couldn\u2019t be opened because you don\u2019t have permission to view it.").arg(name);
        break;
    case ENOENT:
        message = QStringLiteral("The folder \u201C%1\u201D doesn\u2019t exist.").arg(name);
        break;
    case ENOTDIR:
        message = QStringLiteral("\u201C%1\u201D is not a folder.").arg(name);
        break;
    default:
        message = QStringLiteral("The folder \u201C%1\u201D couldn\u2019t be opened: %2.").arg(name, QString::fromLocal8Bit(strerror(code)));
    }
    return Error::make(QStringLiteral("posix"), code, message);
}

}  // namespace

FolderListing readFolder(const QString& path, bool showHidden, const QString& filter) {
    return readFolder(urlFromNativePath(QFile::encodeName(path)), showHidden, filter);
}

FolderListing readFolder(const QUrl& folderURL, bool showHidden, const QString& filter) {
    FolderListing listing;
    const int descriptor = open(nativePath(folderURL).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        listing.error = readError(errno, folderURL);
        return listing;
    }
    DirectoryStream directory(descriptor);
    if (!directory.get()) {
        listing.error = readError(errno, folderURL);
        return listing;
    }
    const int folder = dirfd(directory.get());
    if (struct stat facts {}; fstat(folder, &facts) == 0) {
        listing.device = quint64(facts.st_dev);
        listing.inode = quint64(facts.st_ino);
    }
    const NameSearch::Matcher matcher(filter);
    // The names first, in one buffer: reading the directory is quick, and the stat and row of
    // each item can then be made on several threads at once.
    QByteArray names;
    std::vector<std::pair<qsizetype, qsizetype>> kept;  // where each name starts, and its length
    std::vector<unsigned char> types;                   // the directory's record of each item's type
    errno = 0;
    while (const dirent* item = readdir(directory.get())) {
        const char* raw = item->d_name;
        const qsizetype length = qsizetype(strlen(raw));
        // The filter runs before the stat, so a narrow search of a huge folder stats little.
        if (!listedName(raw, size_t(length), showHidden, matcher, !filter.isEmpty())) continue;
        kept.emplace_back(names.size(), length);
        types.push_back(item->d_type);
        names.append(raw, length + 1);  // with its NUL, for the stat
        errno = 0;
    }
    if (errno != 0) {
        // A read that broke off midway would show a silently partial folder; report it instead.
        listing.error = readError(errno, folderURL);
        return listing;
    }

    const qsizetype count = qsizetype(kept.size());
    listing.entries.resize(count);
    Entry* rows = listing.entries.data();
    const ChildURLs child(folderURL);
    std::atomic<bool> refused{false};
    constexpr qsizetype partSize = 512;
    Dispatch::concurrentPerform((count + partSize - 1) / partSize, [&](qsizetype part) {
        const qsizetype end = std::min(count, (part + 1) * partSize);
        for (qsizetype i = part * partSize; i < end; ++i) {
            const char* raw = names.constData() + kept[size_t(i)].first;
            const qsizetype length = kept[size_t(i)].second;
            std::optional<FileFacts> facts = fm.factsAt(folder, raw);
            // Refused, not gone: the folder may be read but not searched. Its record of the item
            // still tells a folder from a file.
            if (!facts && errno == EACCES) {
                refused = true;
                rows[i] = recordedRow(child(raw, length), types[size_t(i)], displayText(QByteArray::fromRawData(raw, length)));
                rows[i].nameKey = nameKeyOf(QByteArrayView(raw, length));
                continue;
            }
            // The stat follows links; the directory's own record tells which items are links (a
            // file system that leaves the type out costs one more stat), and a link's own
            // identity costs one more.
            if (facts && !facts->symlink) facts->symlink = isLink(folder, raw, types[size_t(i)]);
            if (facts && facts->symlink) noteLinkIdentity(*facts, fm.linkFactsAt(folder, raw));
            rows[i] = Entry(child(raw, length), facts, displayText(QByteArray::fromRawData(raw, length)));
            rows[i].nameKey = nameKeyOf(QByteArrayView(raw, length));
        }
    });
    if (refused) listing.factsError = factsError(EACCES);
    return listing;
}

namespace {

std::function<QByteArray(const QByteArray&)>& nameLookup() {
    static std::function<QByteArray(const QByteArray&)> lookup;
    return lookup;
}

// The name `name` is looked up under: the file system's own, or the stand-in a test gives.
QByteArray lookedUp(const QByteArray& name) { return nameLookup() ? nameLookup()(name) : name; }

// The row of the item `name` of the open folder, as readFolder makes it: one stat, two for a
// link. None when nothing is there; `refused` is set when the folder may not be searched.
std::optional<Entry> readItem(int folder, const QByteArray& name, const ChildURLs& child, std::atomic<bool>& refused) {
    const QByteArray looked = lookedUp(name);
    // The item itself first: with no directory record at hand, that tells a link without a
    // second stat for everything else.
    std::optional<FileFacts> facts = fm.linkFactsAt(folder, looked.constData());
    if (!facts && errno == EACCES) refused = true;
    if (facts && facts->symlink) {
        const std::optional<FileFacts> link = facts;
        facts = fm.factsAt(folder, looked.constData());
        if (facts) {
            facts->symlink = true;
            noteLinkIdentity(*facts, link);
        }
    }
    if (!facts) return std::nullopt;
    Entry row(child(name.constData(), name.size()), facts, displayText(name));
    row.nameKey = nameKeyOf(name);
    return row;
}

// On a volume that ignores case, a name spelt otherwise finds an item too: after a rename that
// changes only case, the old spelling an event gives still stats, as the very item the new one
// names or (through FUSE) as an item of its own. The folder's own list says which spelling is
// stored: a name found that is not stored is no item of the folder, and the stored spelling of
// it is read in its place. The list is read only when a name's other spelling is found as well,
// which costs one more stat a report and is rare but in such folders.
void keepStoredSpellings(int folder, NamedItems& listing, const std::function<bool(const QByteArray&)>& listed,
                         const ChildURLs& child) {
    const auto nameOf = [](const Entry& entry) { return nativeName(entry.url); };
    bool doubtful = false;
    for (const Entry& entry : std::as_const(listing.entries)) {
        const QByteArray other = otherCaseSpelling(nameOf(entry));
        if (other.isEmpty()) continue;
        struct stat facts {};
        doubtful = fstatat(folder, lookedUp(other).constData(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
        break;
    }
    if (!doubtful) return;
    DirectoryStream directory(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.get()) return;
    QSet<QByteArray> stored;
    while (const dirent* item = readdir(directory.get())) stored.insert(QByteArray(item->d_name));
    QList<QByteArray> unstored;
    listing.entries.removeIf([&](const Entry& entry) {
        const QByteArray name = nameOf(entry);
        if (stored.contains(name)) return false;
        unstored.append(name);
        return true;
    });
    if (unstored.isEmpty()) return;
    // The spellings stored in their place, unless read already.
    const QSet<QByteArray> examined(listing.examined.cbegin(), listing.examined.cend());
    std::atomic<bool> refused{false};
    for (const QByteArray& name : std::as_const(stored)) {
        if (examined.contains(name) || !listed(name)) continue;
        if (std::none_of(unstored.cbegin(), unstored.cend(), [&name](const QByteArray& gone) { return sameIgnoringCase(gone, name); }))
            continue;
        listing.examined.append(name);
        if (std::optional<Entry> row = readItem(folder, name, child, refused)) listing.entries.append(std::move(*row));
    }
}

}  // namespace

void setNameLookupForTesting(std::function<QByteArray(const QByteArray&)> lookup) { nameLookup() = std::move(lookup); }

NamedItems readItems(const QUrl& folderURL, const QList<QByteArray>& names, bool showHidden, const QString& filter,
                     const QSet<QByteArray>* gone) {
    NamedItems listing;
    const NameSearch::Matcher matcher(filter);
    QList<QByteArray>& kept = listing.examined;
    QList<QByteArray> goneNames;
    for (const QByteArray& name : names)
        // A name is one component: anything else is no item of this folder.
        if (!name.isEmpty() && !name.contains('/') && !name.contains('\0') &&
            listedName(name.constData(), size_t(name.size()), showHidden, matcher, !filter.isEmpty()))
            (gone && gone->contains(name) ? goneNames : kept).append(name);
    // Hidden work items come and go in a folder being pasted into: their names ask nothing of it.
    // The names gone are examined, with no row, once the rows read (in `kept`'s order) are made.
    if (kept.isEmpty()) {
        kept.append(goneNames);
        return listing;
    }
    const int descriptor = open(nativePath(folderURL).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        kept.clear();
        listing.error = readError(errno, folderURL);
        return listing;
    }
    const Descriptor folder(descriptor);

    const qsizetype count = kept.size();
    QList<std::optional<Entry>> rows(count);
    const ChildURLs child(folderURL);
    std::atomic<bool> refused{false};
    // A few names are read on the calling thread alone: on a busy machine, waiting for a helper
    // that has been put aside costs more than reading them.
    constexpr qsizetype partSize = 512, mostRead = 4096;
    const auto read = [&](qsizetype part) {
        const qsizetype end = std::min(count, (part + 1) * partSize);
        for (qsizetype i = part * partSize; i < end; ++i) rows[i] = readItem(folder.get(), kept.at(i), child, refused);
    };
    const qsizetype parts = (count + partSize - 1) / partSize;
    if (count <= mostRead)
        for (qsizetype part = 0; part < parts; ++part) read(part);
    else
        Dispatch::concurrentPerform(parts, read);
    if (refused) {
        // Not one item of the folder can be examined: whether a name is there, and what it is,
        // only the folder's records tell.
        kept.clear();
        listing.error = factsError(EACCES);
        return listing;
    }
    for (std::optional<Entry>& row : rows)
        if (row) listing.entries.append(std::move(*row));
    keepStoredSpellings(folder.get(), listing, [&](const QByteArray& name) {
        return listedName(name.constData(), size_t(name.size()), showHidden, matcher, !filter.isEmpty());
    }, child);
    listing.examined.append(goneNames);
    return listing;
}

namespace {

// Identity and link count too: a name given to an item or taken from it changes neither its size
// nor its dates, yet decides which rows show what is written under another of its names.
bool sameRow(const Entry& a, const Entry& b) {
    return a.device == b.device && a.inode == b.inode && a.identity.owner == b.identity.owner &&
           a.identity.type == b.identity.type && a.identity.born == b.identity.born &&
           a.identity.bornSeconds == b.identity.bornSeconds && a.identity.bornNanoseconds == b.identity.bornNanoseconds &&
           a.links == b.links && a.linkDevice == b.linkDevice &&
           a.linkInode == b.linkInode && a.url == b.url && a.directory == b.directory && a.package == b.package && a.size == b.size &&
           a.modified == b.modified && a.created == b.created && a.added == b.added && a.kind == b.kind &&
           a.symlink == b.symlink && a.factsUnknown == b.factsUnknown;
}

}  // namespace

ReadyItems readyItems(const QUrl& folder, NamedItems items, const SortOptions& order) {
    ReadyItems ready;
    // Rows are found by URL, made as a listing makes them.
    const ChildURLs child(folder);
    ready.examined.reserve(items.examined.size());
    for (const QByteArray& name : std::as_const(items.examined)) ready.examined.insert(child(name.constData(), name.size()));
    // In order here, the rows that come are in order among themselves, whichever stay out.
    sortEntries(items.entries, order, &ready.nameKeys);
    for (qsizetype i = 0; i < items.entries.size(); ++i) {
        const Entry& entry = items.entries[i];
        ready.fresh.insert(entry.url, i);
        if (entry.inode == 0) continue;
        ready.written.insert({entry.device, entry.inode});
        if (entry.links > 1) ready.named.insert({entry.device, entry.inode});
    }
    ready.items = std::move(items);
    return ready;
}

RowChanges rowChanges(const QList<Entry>& rows, ReadyItems& ready, QList<QByteArray>* others) {
    RowChanges changes;
    NamedItems& items = ready.items;
    if (items.examined.isEmpty()) return changes;
    const QSet<QUrl>& examined = ready.examined;
    const QHash<QUrl, qsizetype>& fresh = ready.fresh;
    const bool othersWanted = others && !ready.written.isEmpty();
    // A folder being filled or emptied is taken in several times a second, a few names at a time,
    // and every row is looked at: by the key of its name, kept in the row, against a small table
    // of the keys asked for. Only a row that passes has its URL read. A single thread does it:
    // waiting for another that a busy machine has put aside would cost more than the scan.
    constexpr std::size_t tableBits = 18;
    std::vector<bool> asked(std::size_t(1) << tableBits);
    const auto slot = [](std::size_t key) { return (key ^ (key >> tableBits) ^ (key >> 2 * tableBits)) & ((std::size_t(1) << tableBits) - 1); };
    for (const QByteArray& name : std::as_const(items.examined)) asked[slot(nameKeyOf(name))] = true;
    QList<bool> unchanged(items.entries.size(), false);
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const Entry& entry = rows[row];
        // A row made otherwise than by a listing has no key: its URL decides.
        if ((entry.nameKey && !asked[slot(entry.nameKey)]) || !examined.contains(entry.url)) {
            // A name given to a file tells its folder's watch only of the new name: the rows of
            // its other names still hold the link count from before, so an item read with several
            // names is looked for among every row, the rest only among rows known to share their item.
            if (!othersWanted || entry.inode == 0) continue;
            const bool shares = entry.symlink || entry.links > 1;
            if (!shares && ready.named.isEmpty()) continue;
            if ((shares ? ready.written : ready.named).contains({entry.device, entry.inode})) others->append(nativeName(entry.url));
            continue;
        }
        const auto item = fresh.constFind(entry.url);
        if (item != fresh.constEnd() && sameRow(entry, items.entries[*item])) unchanged[*item] = true;
        else changes.going.append(row);
    }
    if (others && !others->isEmpty()) return {};
    const bool keyed = qsizetype(ready.nameKeys.size()) == items.entries.size();
    changes.coming.reserve(items.entries.size());
    if (keyed) changes.comingKeys.reserve(ready.nameKeys.size());
    for (qsizetype i = 0; i < items.entries.size(); ++i) {
        if (unchanged[i]) continue;
        changes.coming.append(std::move(items.entries[i]));
        if (keyed) changes.comingKeys.push_back(std::move(ready.nameKeys[size_t(i)]));
    }
    return changes;
}

namespace {

// The one prepared listing of the process, handed from the pool to the first window.
struct PreparedListing {
    enum class State { none, queued, reading, ready };
    std::mutex lock;
    std::condition_variable read;
    State state = State::none;
    QUrl folder;
    // An inotify instance of its own watching the folder from before the read: whatever it has
    // to tell by the time the window's watch has begun is missing from the listing. -1 when none.
    int changes = -1;
    FolderListing listing;
};

PreparedListing& prepared() {
    static PreparedListing slot;
    return slot;
}

QByteArray folderKey(const QUrl& folder) { return standardizedNativePath(nativePath(folder)); }

// Starts watching `folder` for anything a listing shows, on an instance of its own; -1 when it
// cannot be watched.
int watchBeforeReading(const QUrl& folder) {
    Descriptor instance(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!instance) return -1;
    const uint32_t events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                            IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (inotify_add_watch(instance.get(), nativePath(folder).constData(), events) < 0) return -1;
    return instance.release();
}

// Whether nothing at all happened in the folder watched by `instance` since its watch began.
bool nothingHappened(const Descriptor& instance) {
    if (!instance) return false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(instance.get(), buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        return length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

}  // namespace

void prepareListing(std::function<QUrl()> folder) {
    PreparedListing& slot = prepared();
    {
        std::lock_guard<std::mutex> hold(slot.lock);
        slot.state = PreparedListing::State::queued;
    }
    Dispatch::onPool([folder = std::move(folder)] {
        PreparedListing& slot = prepared();
        {
            std::lock_guard<std::mutex> hold(slot.lock);
            if (slot.state != PreparedListing::State::queued) return;
            slot.state = PreparedListing::State::reading;
        }
        const QUrl url = folder();
        const int changes = watchBeforeReading(url);
        FolderListing listing = readFolder(url, false, {});
        {
            std::lock_guard<std::mutex> hold(slot.lock);
            slot.folder = url;
            slot.changes = changes;
            slot.listing = std::move(listing);
            slot.state = PreparedListing::State::ready;
        }
        slot.read.notify_all();
    });
}

std::optional<FolderListing> takePreparedListing(const QUrl& folder, bool showHidden, const QString& filter) {
    PreparedListing& slot = prepared();
    std::unique_lock<std::mutex> hold(slot.lock);
    if (slot.state == PreparedListing::State::none) return std::nullopt;
    // Begun, it is nearer its end than a new read would be.
    slot.read.wait(hold, [&slot] { return slot.state != PreparedListing::State::reading; });
    const bool ready = slot.state == PreparedListing::State::ready;
    slot.state = PreparedListing::State::none;
    FolderListing listing = std::exchange(slot.listing, FolderListing());
    const QUrl made = std::exchange(slot.folder, QUrl());
    const Descriptor changes(std::exchange(slot.changes, -1));
    hold.unlock();
    if (!ready || showHidden || !filter.isEmpty() || folderKey(made) != folderKey(folder)) return std::nullopt;
    // The caller watches the folder by now. Items that came, went or changed between the read
    // and that watch would be missing or stale: such a listing is read again.
    if (!nothingHappened(changes)) return std::nullopt;
    return listing;
}
