#include "platform/WorkSweep.h"

#include <QUuid>

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CopyWorkItems.h"
#include "platform/Descriptor.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/Removal.h"
#include "platform/WorkRecord.h"

namespace {

// Larger than any record a process leaves, which compacts its own as it grows.
constexpr qint64 largestRecord = qint64(64) << 20;

// Only a file of this user that no one else may write is a record: anyone who could write to
// it could name any item for removal.
bool isPrivate(const struct stat& facts) { return facts.st_uid == ::geteuid() && (facts.st_mode & 022) == 0; }

// Whether `text` is a UUID in either case, as QUuid writes them without braces.
bool isUuid(QByteArrayView text) {
    if (text.size() != 36) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Whether the item at `path` is named as the program names its work items: a copy's or a
// compression's (".Tarnwell-Copy-" with its owner and a UUID, CopyWorkItems), a work folder of
// the temporary directory ("Tarnwell-" and words such as "Phone-" or "Media-" before a UUID,
// PrivateFolders), a hidden download of phonewire or of a phone transfer (".Tarnwell-" and a
// UUID). A record naming anything else names no work of ours, however it came to be written.
bool hasWorkItemName(const QByteArray& path) {
    const QByteArray name = lastComponent(path);
    if (CopyWorkItems::ownerOf(name)) return true;
    QByteArrayView rest(name);
    if (rest.startsWith('.')) rest = rest.sliced(1);
    if (!rest.startsWith("Tarnwell-") || rest.size() < 9 + 36 || !isUuid(rest.last(36))) return false;
    // Between the prefix and the UUID: nothing, or words of letters each ending in "-".
    const QByteArrayView words = rest.sliced(9, rest.size() - 9 - 36);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const char c = words[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c == '-' && i > 0 && words[i - 1] != '-')) return false;
    }
    return words.isEmpty() || words.endsWith('-');
}

std::optional<QByteArray> readRecord(int file) {
    struct stat facts {};
    if (::fstat(file, &facts) != 0 || !S_ISREG(facts.st_mode) || !isPrivate(facts) || facts.st_size > largestRecord)
        return std::nullopt;
    QByteArray text;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(file, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(buffer, got);
        at += got;
        if (text.size() > largestRecord) return std::nullopt;
    }
}

// Writes `record` in place of the file `name` of the open folder `place`, whole or not at all.
void replaceRecord(int place, const QByteArray& name, const WorkRecord::Record& record) {
    const QByteArray temporary = '.' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + ".new";
    Descriptor file(::openat(place, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return;
    const QByteArray text = WorkRecord::format(record);
    bool written = true;
    for (qsizetype at = 0; written && at < text.size();) {
        const ssize_t done = ::write(file.get(), text.constData() + at, size_t(text.size() - at));
        if (done < 0 && errno == EINTR) continue;
        written = done > 0;
        at += done;
    }
    if (!written || ::renameat(place, temporary.constData(), place, name.constData()) != 0)
        ::unlinkat(place, temporary.constData(), 0);
}

// Removes the empty item `found` at `path` (see removeEmptyItem).
bool removeEmpty(const QByteArray& path, const WorkRecord::Item& found) {
    const Descriptor folder(::open(parentPath(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder && removeEmptyItem(folder.get(), lastComponent(path), found.identity) == 0;
}

// The path of the item of identity `wanted` in `folder`, found among the entries of that folder
// (by `within`, the name inside an entry to look at; empty: the entry itself); none when none is.
std::optional<QByteArray> findIn(const QByteArray& folder, const ItemIdentity& wanted, const QByteArray& within) {
    const Descriptor opened(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int listed = opened ? ::dup(opened.get()) : -1;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(listed >= 0 ? ::fdopendir(listed) : nullptr, ::closedir);
    if (!listing) {
        if (listed >= 0) ::close(listed);
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (within.isEmpty() ? entry->d_ino != wanted.inode : entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
        const QByteArray candidate = within.isEmpty() ? QByteArray(name) : QByteArray(name) + '/' + within;
        struct statx facts {};
        if (identityFactsAt(opened.get(), candidate.constData(), 0, facts) == 0 && S_ISDIR(facts.stx_mode) && identityOf(facts) == wanted)
            return joinedPath(folder, candidate);
    }
    return std::nullopt;
}

// Where a removal's work folder is now that is no longer at its recorded path; none when it is
// not found (its proof is the record's, asked of it there). Nobody but its maker can take it out
// of the folder it was made in (a folder that changes folders changes its "..", which only a user
// who may write to it can), but whoever may write to that folder can rename it there, and
// whoever may write beside that folder can rename or move the folder: it is looked for among the
// items of that folder, and under its own name in each folder beside that one.
std::optional<QByteArray> movedWorkFolder(const WorkRecord::Item& item) {
    if (!item.identified) return std::nullopt;
    const QByteArray holder = parentPath(item.path);
    if (std::optional<QByteArray> renamed = findIn(holder, item.identity, {})) return renamed;
    return findIn(parentPath(holder), item.identity, lastComponent(item.path));
}

// What a sweep says of a removal's work folder that holds what the user chose, or what a move
// was taking out, and that it could not find where it was made.
QString lostWorkFolderSentence(const QByteArray& path, bool moving) {
    return (moving ? QStringLiteral("The hidden folder \u201C%1\u201D, which may hold an item of an interrupted move, was not found in "
                                    "\u201C%2\u201D, where it was made: it or that folder has been moved or renamed.")
                   : QStringLiteral("The hidden folder \u201C%1\u201D, which may hold items of an interrupted deletion, was not found in "
                                    "\u201C%2\u201D, where it was made: it or that folder has been moved or renamed."))
        .arg(displayText(lastComponent(path)), displayText(parentPath(path)));
}

// Sweeps the record `name` of the open folder `place`, adding what it removed to `removed` and
// what it tells the user to `told` (when given).
void sweepRecord(int place, const QByteArray& name, const std::function<bool(const QByteArray&)>& inScope,
                 QList<QByteArray>& removed, WorkSweep::Told* told) {
    Descriptor file(::openat(place, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return;
    // Read first without the lock: a running owner's record is only read, and most are.
    std::optional<QByteArray> text = readRecord(file.get());
    std::optional<WorkRecord::Record> record = text ? WorkRecord::parse(*text) : std::nullopt;
    if (!record || !WorkRecord::hasEnded(record->owner)) return;
    // An ended owner's record that names nothing unfinished is only in the way: every later
    // sweep would read it again.
    bool anyInScope = record->open.isEmpty();
    for (const WorkRecord::Item& item : record->open) anyInScope = anyInScope || inScope(item.path);
    if (!anyInScope) return;

    // One sweep at a time per record; the record read under the lock must still be the file of
    // that name, since another sweep may have put a compacted one in its place meanwhile.
    if (::flock(file.get(), LOCK_EX) != 0) return;
    struct stat held {}, named {};
    if (::fstat(file.get(), &held) != 0 || ::fstatat(place, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        identityOf(held) != identityOf(named))
        return;
    text = readRecord(file.get());
    record = text ? WorkRecord::parse(*text) : std::nullopt;
    if (!record || !WorkRecord::hasEnded(record->owner)) return;

    QList<WorkRecord::Item> kept;
    bool toldNow = false;
    // The sentences of a deletion's work folder, or of a move's.
    const auto toldOf = [told](const WorkRecord::Item& item) -> QStringList* {
        if (!told) return nullptr;
        return item.moving && !item.removing ? &told->moves : &told->deletions;
    };
    // What a removal's work folder keeps of the user's is told once: that it was not found, and
    // that an item waits in it, each once, however often another user moves it back and forth
    // between starts. A later sweep tries again.
    const auto keepTelling = [&](WorkRecord::Item item, bool WorkRecord::Item::*toldAlready, const QString& sentence) {
        if (QStringList* sentences = toldOf(item); sentences && !(item.*toldAlready)) {
            sentences->append(sentence);
            item.*toldAlready = true;
            toldNow = true;
        }
        kept.append(item);
    };
    for (const WorkRecord::Item& item : std::as_const(record->open)) {
        if (!inScope(item.path)) {
            kept.append(item);
            continue;
        }
        // Nothing named otherwise than a work item, or a place that must never go (the home
        // folder, a mount point), is anyone's work item; only a placeholder holds a real name, and
        // only while it is the empty placeholder made.
        const bool placeholder = item.kind == WorkRecord::Kind::placeholder;
        if ((!placeholder && !hasWorkItemName(item.path)) || protectedLocationError(item.path)) continue;
        // Something else under the name, or nothing: the item made is gone, and what is there
        // now is no one's work item. What may be the item but does not prove it stays, and so
        // does its record: a record dropped while its item remains would leave it for good.
        WorkRecord::Item found;
        QByteArray at = item.path;
        WorkRecord::Presence presence = WorkRecord::presenceOf(item, &found);
        // A removal's work folder that took in what the user chose, or what a move takes out, may
        // have been moved with the folder it is in, or renamed there: its record stays until it is
        // found.
        const bool holdsTheUsers = item.kind == WorkRecord::Kind::removal && (item.removing || item.moving);
        if (presence == WorkRecord::Presence::gone && holdsTheUsers) {
            if (const std::optional<QByteArray> moved = movedWorkFolder(item)) {
                WorkRecord::Item there = item;
                there.path = at = *moved;
                presence = WorkRecord::presenceOf(there, &found);
            }
            if (presence == WorkRecord::Presence::gone) {
                keepTelling(item, &WorkRecord::Item::toldNotFound, lostWorkFolderSentence(item.path, item.moving.has_value()));
                continue;
            }
        }
        if (presence == WorkRecord::Presence::gone) continue;
        if (presence == WorkRecord::Presence::unproven) {
            kept.append(item);
            continue;
        }
        // What is removed is the item examined, of that device and inode, and no other put in its
        // place since. A later sweep tries again what could not be removed. A removal's work folder
        // holds the user's items, not work of ours: only the one chosen goes, the rest goes back,
        // and what stays in it the user is told of, as is what the removal left in place.
        const bool proven = presence == WorkRecord::Presence::made && !placeholder;
        if (proven && item.kind == WorkRecord::Kind::removal) {
            std::optional<Error> leftInPlace;
            QByteArray movedBack;
            const FileResult stays = clearRemovalWorkFolder(at, found.identity, item, &leftInPlace, &movedBack);
            // What a killed move was taking out is back where it was: the move did not happen.
            if (QStringList* sentences = toldOf(item); sentences && !movedBack.isEmpty())
                sentences->append(QStringLiteral("\u201C%1\u201D was not moved, because the move was interrupted: it is back in \u201C%2\u201D.")
                                      .arg(displayText(movedBack), displayText(parentPath(at))));
            if (stays) {
                if (stays->code == EEXIST) keepTelling(item, &WorkRecord::Item::toldWaiting, stays->message);
                else kept.append(item);
                continue;
            }
            if (QStringList* sentences = toldOf(item); sentences && leftInPlace) sentences->append(leftInPlace->message);
            removed.append(item.path);
            continue;
        }
        const bool taken = proven ? !removeProvenWorkItem(at, found.identity) : removeEmpty(at, found);
        if (taken) removed.append(item.path);
        else kept.append(item);
    }
    if (!record->open.isEmpty() && kept.size() == record->open.size() && !toldNow) return;
    if (kept.isEmpty()) {
        ::unlinkat(place, name.constData(), 0);
        return;
    }
    record->open = kept;
    replaceRecord(place, name, *record);
}

}  // namespace

namespace WorkSweep {

QList<QByteArray> removeEnded(const std::function<bool(const QByteArray& path)>& inScope, Told* told) {
    QList<QByteArray> removed;
    if (!processLivenessKnown() || !WorkRecord::currentOwner()) return removed;
    const Descriptor place(WorkRecord::openFolder(false));
    if (!place) return removed;

    QList<QByteArray> names;
    {
        const int listed = ::dup(place.get());
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(listed >= 0 ? ::fdopendir(listed) : nullptr, ::closedir);
        if (!listing) {
            if (listed >= 0) ::close(listed);
            return removed;
        }
        const QByteArray own = WorkRecord::ownFileName();
        while (const dirent* entry = ::readdir(listing.get())) {
            const QByteArray name(entry->d_name);
            if (name.endsWith(".record") && !name.startsWith('.') && name != own) names.append(name);
        }
    }
    for (const QByteArray& name : names) sweepRecord(place.get(), name, inScope, removed, told);
    return removed;
}

}  // namespace WorkSweep
