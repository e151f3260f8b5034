#include "platform/CopyWorkItems.h"

#include <QSet>
#include <QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Descriptor.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"

namespace {

constexpr QByteArrayView prefix = ".Tarnwell-Copy-";
constexpr qsizetype uuidLength = 36;

QByteArray notesFolder() { return joinedPath(xdgHome("XDG_STATE_HOME", ".local/state"), "tarnwell/copies"); }

QList<QByteArray> namesIn(const QByteArray& folder) {
    QList<QByteArray> names;
    DIR* stream = ::opendir(folder.constData());
    if (!stream) return names;
    while (const dirent* item = ::readdir(stream)) names.append(QByteArray(item->d_name));
    ::closedir(stream);
    return names;
}

QByteArray readAll(const QByteArray& path) {
    QByteArray bytes;
    Descriptor file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file) return bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buffer, got);
    }
    return bytes;
}

// The folders this process has noted already, for the process that noted them: a forked
// child is another process with a note of its own.
std::mutex notedLock;
QByteArray notedBy;
QSet<QByteArray> noted;

}  // namespace

namespace CopyWorkItems {

QByteArray newName() {
    return prefix.toByteArray() + currentOwnerTag() + '-' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

std::optional<ProcessStamp> ownerOf(const QByteArray& name) {
    if (!name.startsWith(prefix)) return std::nullopt;
    const QByteArrayView rest = QByteArrayView(name).sliced(prefix.size());
    if (rest.size() <= uuidLength + 1 || rest[rest.size() - uuidLength - 1] != '-') return std::nullopt;
    if (QUuid::fromString(QLatin1StringView(rest.last(uuidLength))).isNull()) return std::nullopt;
    return parseOwnerTag(rest.first(rest.size() - uuidLength - 1));
}

void removeDeadIn(const QByteArray& folder) {
    if (!processLivenessKnown()) return;
    for (const QByteArray& name : namesIn(folder)) {
        const std::optional<ProcessStamp> owner = ownerOf(name);
        if (!owner || processIsRunning(*owner)) continue;
        // Only our own: in a shared folder another user's copy may be under way in a process
        // this one cannot see.
        const QByteArray path = joinedPath(folder, name);
        struct stat facts {};
        if (::lstat(path.constData(), &facts) == 0 && facts.st_uid == ::geteuid()) (void)removeUnfinishedCopy(path);
    }
}

void noteFolder(const QByteArray& folder) {
    const QByteArray owner = currentOwnerTag();
    std::lock_guard<std::mutex> hold(notedLock);
    if (notedBy != owner) {
        notedBy = owner;
        noted.clear();
    }
    if (noted.contains(folder)) return;
    const QByteArray notes = notesFolder();
    if (createFolders(notes, 0700)) return;
    Descriptor note(::open(joinedPath(notes, owner).constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!note) return;
    // One write per record, so records of a note never interleave; a path holds no NUL.
    const QByteArray record = folder + '\0';
    if (::write(note.get(), record.constData(), size_t(record.size())) == record.size()) noted.insert(folder);
}

void removeLeftovers() {
    if (!processLivenessKnown()) return;
    const QByteArray notes = notesFolder();
    for (const QByteArray& name : namesIn(notes)) {
        const std::optional<ProcessStamp> owner = parseOwnerTag(name);
        if (!owner || processIsRunning(*owner)) continue;
        const QByteArray note = joinedPath(notes, name);
        for (const QByteArray& folder : readAll(note).split('\0'))
            if (folder.startsWith('/')) removeDeadIn(folder);
        ::unlink(note.constData());
    }
}

void forgetFolders() {
    std::lock_guard<std::mutex> hold(notedLock);
    ::unlink(joinedPath(notesFolder(), currentOwnerTag()).constData());
    notedBy.clear();
    noted.clear();
}

}  // namespace CopyWorkItems
