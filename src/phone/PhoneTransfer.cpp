/*
 * Copies files and folders both ways as a chain of phonewire requests, where each reply starts the
 * next step. Both directions take the first item off the list and keep the rest in a `next`
 * callback, which either passes a failure to `done` or goes on with the rest. A folder is created
 * first, then its contents go through the same public method again with `next` as their `done`, so
 * the chain climbs back to the folder's siblings. Cancelling is looked at only on the download
 * side, before each item and after each reply.
 */
#include "phone/PhoneTransfer.h"

#include "phone/PhoneBridge.h"
#include "phone/PhoneDate.h"
#include "phone/PhoneNames.h"
#include "phone/PhoneWorkFolders.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString clashMessage = QStringLiteral("An item with that name already exists. Nothing was overwritten.");

// Composed form makes names equal that differ only in encoding: "é" as one character and "e"
// followed by a combining accent compare as the same. Case still counts, so "A.jpg" and "a.jpg" do
// not clash.
QString comparable(const QString& name) { return name.normalized(QString::NormalizationForm_C); }

// Every entry of a folder but "." and "..", hidden ones included, in the order the file
// system gives them; none when the folder cannot be read.
std::optional<QList<QByteArray>> folderEntries(const QByteArray& path) {
    // The open fails for a symbolic link in the last place and for anything but a folder, so a
    // folder swapped for a link is not walked.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    // Once fdopendir succeeds the stream owns the descriptor and closedir closes both. If it
    // fails, the descriptor is still ours to close.
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(fdopendir(descriptor), closedir);
    if (!stream) {
        ::close(descriptor);
        return std::nullopt;
    }
    QList<QByteArray> names;
    // readdir gives null at the end and on an error alike; errno alone tells them apart, so it is
    // cleared first. A folder read only in part counts as unreadable.
    errno = 0;
    while (const dirent* entry = readdir(stream.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.append(name);
    }
    if (errno != 0) return std::nullopt;
    return names;
}

// The times a copy off the phone takes: its access time stays, its modification time becomes
// the phone's, so a photo keeps its date in every sorted view; none when the phone lists none.
std::optional<std::array<timespec, 2>> phoneTimes(const std::optional<double>& modified) {
    const std::optional<double> seconds = phoneModified(modified);
    if (!seconds) return std::nullopt;
    // Rounding down keeps the nanoseconds positive for times before 1970 too: -1.25 becomes -2
    // seconds and 750,000,000 nanoseconds. The clamp holds the result in the range the system
    // accepts.
    const double whole = std::floor(*seconds);
    const long nanoseconds = std::clamp(long((*seconds - whole) * 1e9), 0L, 999'999'999L);
    return std::array<timespec, 2>{timespec{0, UTIME_OMIT}, timespec{time_t(whole), nanoseconds}};
}

// A finished download must be a plain file and never executable, whatever made it: a file
// from a phone is data, and a double-click must not run it.
FileResult makeInert(const QByteArray& path, const std::optional<double>& modified) {
    // Checks and changes go through this one descriptor, so they concern the same file even if the
    // name is given to another meanwhile. O_NONBLOCK keeps the open from waiting on a pipe. A mode
    // of 0755 becomes 0644; set-id and sticky bits go as well.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return systemError(errno);
    struct stat info {};
    // The error is kept here because closing the descriptor may change errno.
    int code = 0;
    if (fstat(descriptor, &info) != 0) code = errno;
    else if (!S_ISREG(info.st_mode)) code = EINVAL;
    else if ((info.st_mode & 07111) && fchmod(descriptor, info.st_mode & 0666) != 0) code = errno;
    // A volume that cannot store the time still gets the file.
    if (code == 0)
        if (const std::optional<std::array<timespec, 2>> times = phoneTimes(modified))
            (void)::futimens(descriptor, times->data());
    ::close(descriptor);
    if (code != 0) return systemError(code);
    return std::nullopt;
}

QString folderText(const QUrl& folder) { return displayText(nativeName(folder)); }

}  // namespace

FileResult PhoneTransfer::placeDownloadedFile(const QByteArray& work, const QByteArray& target,
                                              const std::optional<double>& modified) {
    // A filled FileResult is a failure. Mode and time are set while the file still has its work
    // name, so it appears under its real name only when ready.
    if (FileResult failure = makeInert(work, modified)) return failure;
    return renameWithoutReplacing(work, target);
}

// The steps call shared_from_this, which needs an object owned by a shared_ptr. The private Key
// leaves this as the way for outside code to make one.
std::shared_ptr<PhoneTransfer> PhoneTransfer::create() { return std::make_shared<PhoneTransfer>(Key{}); }

bool PhoneTransfer::valid(const QString& name) { return isSafeLocalName(name); }

QString PhoneTransfer::cancelledMessage() { return QStringLiteral("The download was cancelled."); }

// Lists the destination, then compares names before sending. Subfolders come through here too, so
// a newly made phone folder is listed before it is filled.
void PhoneTransfer::upload(const QList<QUrl>& sources, const PhoneItem& folder, Done done) {
    // An empty local folder ends here, after its phone folder was made, without another request.
    if (sources.isEmpty()) {
        done(std::nullopt);
        return;
    }
    PhoneBridge::run({QString::number(folder.storage), QString::number(folder.id)}, {},
                     [self = shared_from_this(), sources, folder, done](const PhoneReply& reply) {
                         if (reply.error) return done(reply.error);
                         QSet<QString> taken;
                         if (reply.items)
                             for (const PhoneItem& item : *reply.items) taken.insert(comparable(item.name));
                         // All names are compared before the first is sent: a clash at the third
                         // of five sources sends none of them.
                         for (const QUrl& source : sources)
                             if (taken.contains(comparable(displayText(nativeName(source))))) return done(clashMessage);
                         self->uploadNext(sources, folder, done);
                     });
}

// Sends the first source and leaves the rest to `next`: of a, b and c, a is sent while `next`
// holds b and c. The list is taken by value because it is used up here.
void PhoneTransfer::uploadNext(QList<QUrl> sources, const PhoneItem& folder, Done done) {
    if (sources.isEmpty()) return done(std::nullopt);
    const QUrl source = sources.takeFirst();
    const QByteArray nativeSourceName = nativeName(source);
    const std::optional<QString> name = phonewirePathText(nativeSourceName);
    const std::optional<QString> path = phonewirePathText(nativePath(source));
    const std::optional<FileFacts> facts = fm.linkFacts(source);
    // A refused source ends the whole upload, and sources sent before it stay on the phone.
    if (!name || !path || !valid(*name) || !facts || facts->symlink)
        return done("Unsupported or inaccessible source: " + displayText(nativeSourceName));

    Done next = [self = shared_from_this(), rest = std::move(sources), folder, done](const std::optional<QString>& message) {
        if (message) return done(message);
        self->uploadNext(rest, folder, done);
    };
    if (facts->directory) return uploadFolder(source, *name, folder, done, std::move(next));
    if (!facts->regular) return done(QStringLiteral("Only regular files and folders can be sent."));

    // `progress` may be unset, and calling an empty function would throw, hence the test before
    // the first report.
    const std::function<void(double)> observer = progress;
    if (observer) observer(0);
    PhoneBridge::run({"put", QString::number(folder.storage), QString::number(folder.id), *path}, observer,
                     [next = std::move(next)](const PhoneReply& reply) { next(reply.error); });
}

// The local folder is read before the phone is asked for anything, so an unreadable one leaves no
// empty folder there.
void PhoneTransfer::uploadFolder(const QUrl& source, const QString& name, const PhoneItem& folder, Done done, Done next) {
    const std::optional<QList<QByteArray>> entries = folderEntries(nativePath(source));
    if (!entries) return done("Cannot read " + name);
    QList<QUrl> children;
    children.reserve(entries->size());
    for (const QByteArray& entry : *entries) children.append(childURL(source, entry));
    PhoneBridge::run({"mkdir", QString::number(folder.storage), QString::number(folder.id), name}, {},
                     [self = shared_from_this(), children, name, folder, done, next](const PhoneReply& reply) {
                         if (reply.error) return done(reply.error);
                         // Without the new folder's id there is no destination for the children.
                         if (!reply.id) return done(QStringLiteral("Folder creation failed"));
                         // A failure among the children reaches `next`, which hands it to `done`;
                         // success goes on with the folder's siblings.
                         self->upload(children, PhoneItem(*reply.id, folder.storage, name, true, 0), next);
                     });
}

void PhoneTransfer::download(const QList<PhoneItem>& items, const QUrl& folder, Done done) {
    if (cancelled) return done(cancelledMessage());
    if (items.isEmpty()) return done(std::nullopt);
    const PhoneItem& item = items.first();
    // The name comes from the phone and becomes part of a local path: "../x" holds a "/" and is
    // refused, so the target stays inside `folder`.
    if (!valid(item.name)) return done(QStringLiteral("Invalid phone filename"));
    const QUrl target = childURL(folder, item.name.toUtf8());
    // An early look that spares a pointless transfer. It cannot rule out a name taken during the
    // transfer; the rename that refuses to replace covers that.
    if (fm.fileExists(target)) return done(item.name + " already exists. Nothing was overwritten.");

    Done next = [self = shared_from_this(), rest = items.mid(1), folder, done](const std::optional<QString>& message) {
        if (message) return done(message);
        self->download(rest, folder, done);
    };
    if (item.folder) downloadFolder(item, target, done, std::move(next));
    else downloadFile(item, folder, target, done, std::move(next));
}

void PhoneTransfer::downloadFile(const PhoneItem& item, const QUrl& folder, const QUrl& target, Done done, Done next) {
    // The work file lies in the destination folder itself, so the final step is a rename within
    // one folder and not a second copy.
    const QByteArray work = nativePath(childURL(folder, ".Tarnwell-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper()));
    const std::optional<QString> workText = phonewirePathText(work);
    if (!workText)
        return done(QStringLiteral("\u201C%1\u201D couldn\u2019t be saved in \u201C%2\u201D: its path is not valid UTF-8.")
                        .arg(item.name, folderText(folder)));
    const std::function<void(double)> observer = progress;
    if (observer) observer(0);
    PhoneBridge::run({"get", QString::number(item.id), *workText}, observer,
                     [self = shared_from_this(), work, target, name = item.name, modified = item.modified, folder, done, next](const PhoneReply& reply) {
                         // Looked at before the reply's own result, so a file that arrived whole
                         // after a cancel is dropped as well.
                         if (self->cancelled) {
                             ::unlink(work.constData());
                             return done(cancelledMessage());
                         }
                         if (reply.error) {
                             ::unlink(work.constData());
                             return done(reply.error);
                         }
                         if (const FileResult failure = placeDownloadedFile(work, nativePath(target), modified)) {
                             ::unlink(work.constData());
                             return done(QStringLiteral("\u201C%1\u201D couldn\u2019t be saved in \u201C%2\u201D: %3.")
                                             .arg(name, folderText(folder), failure->message));
                         }
                         next(std::nullopt);
                     });
}

// The local folder is made only after the phone's listing has arrived, so a failed listing leaves
// nothing behind. An existing folder is an error; contents are not merged into it.
void PhoneTransfer::downloadFolder(const PhoneItem& item, const QUrl& target, Done done, Done next) {
    PhoneBridge::run({QString::number(item.storage), QString::number(item.id)}, {},
                     [self = shared_from_this(), item, target, done, next](const PhoneReply& reply) {
                         if (self->cancelled) return done(cancelledMessage());
                         if (reply.error) return done(reply.error);
                         if (const FileResult failure = createFolderExclusively(nativePath(target)))
                             return done(QStringLiteral("The folder \u201C%1\u201D couldn\u2019t be created: %2.")
                                             .arg(item.name, failure->message));
                         // Filling the folder changes its time: the phone's is set once it is full.
                         Done filled = [target, modified = item.modified, next](const std::optional<QString>& message) {
                             // The time is set only when the contents arrived in full, and a
                             // failure to set it is ignored.
                             if (!message)
                                 if (const std::optional<std::array<timespec, 2>> times = phoneTimes(modified))
                                     (void)::utimensat(AT_FDCWD, nativePath(target).constData(), times->data(),
                                                       AT_SYMLINK_NOFOLLOW);
                             next(message);
                         };
                         // A reply without a list counts as an empty folder, which is then
                         // finished at once.
                         self->download(reply.items.value_or(QList<PhoneItem>()), target, std::move(filled));
                     });
}
