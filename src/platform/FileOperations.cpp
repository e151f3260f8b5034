#include "platform/FileOperations.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/CopyEngine.h"
#include "platform/Descriptor.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

namespace {

std::atomic<int> injectedCloseError{0};
std::atomic<void (*)()> afterFailedClose{nullptr};

QByteArray homeFolder() {
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? QFile::encodeName(fm.homePath()) : home;
}

}  // namespace

bool itemExists(const QByteArray& path) {
    struct stat facts {};
    return ::lstat(path.constData(), &facts) == 0;
}

bool sameItem(const QByteArray& first, const QByteArray& second) {
    const std::optional<ItemIdentity> one = identityOf(first);
    return one && one == identityOf(second);
}

FileResult createFolderExclusively(const QByteArray& path) {
    if (::mkdir(path.constData(), 0777) != 0) return systemError(errno);
    return std::nullopt;
}

FileResult createFolders(const QByteArray& path, unsigned mode) {
    QByteArray built;
    for (const QByteArray& part : standardizedNativePath(path).split('/')) {
        if (part.isEmpty()) continue;
        built += '/' + part;
        if (::mkdir(built.constData(), mode_t(mode)) == 0 || errno == EEXIST) continue;
        return systemError(errno);
    }
    struct stat facts {};
    if (::stat(built.constData(), &facts) != 0) return systemError(errno);
    if (!S_ISDIR(facts.st_mode)) return systemError(ENOTDIR);
    return std::nullopt;
}

FileResult createSymbolicLink(const QByteArray& target, const QByteArray& path) {
    if (::symlink(target.constData(), path.constData()) != 0) return systemError(errno);
    return std::nullopt;
}

FileResult createFileExclusively(const QByteArray& path, const QByteArray& contents, ItemVersion* made) {
    // Made, and taken back where it cannot be finished, through the folder it was made in: by the
    // time it is taken back, the path may lead to another folder.
    const QByteArray name = lastComponent(path);
    if (name.isEmpty()) return systemError(EEXIST);
    // A path ending in "/" names a folder, never a new file.
    if (path.endsWith('/')) return systemError(EISDIR);
    const Descriptor folder(::open(parentPath(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return systemError(errno);
    return createFileExclusively(folder.get(), name, contents, made);
}

namespace {

// The error of a file made as `name` in the open folder `folder` (`file`, none when its identity
// could not be read) that could not be finished (`error`): the file goes again, but only while
// the name holds it. In a folder others may rename in, another member may have renamed it away,
// and another item of anyone's to its name, between the failed close and its removal: that item
// stays (see takeBackPlacedCopy, which takes the file through a private work folder there), and so
// does the file made, and the error says so.
Error unfinishedFileError(int folder, const QByteArray& name, const std::optional<ItemIdentity>& file, int error) {
    Error failure = systemError(error);
    // Unknown, the file made cannot be told from another item under its name.
    if (!file) {
        failure.message += QStringLiteral(". \u201C%1\u201D was left as it is.").arg(displayText(name));
        return failure;
    }
    const FileResult left = takeBackPlacedCopy(folder, name, *file, {*file});
    if (!left) return failure;
    QString said;
    if (left->code == ESTALE)
        said = nameHoldsAnotherItem(name, QStringLiteral("made"), QStringLiteral("it was left as it is")).message;
    else if (left->code == ENOENT)
        said = QStringLiteral("\u201C%1\u201D no longer names the file made, which was left wherever it is now.").arg(displayText(name));
    else
        said = left->message;
    failure.message += QStringLiteral(". ") + said;
    return failure;
}

}  // namespace

FileResult createFileExclusively(int folder, const QByteArray& name, const QByteArray& contents, ItemVersion* made) {
    Descriptor out(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out) return systemError(errno);
    const char* at = contents.constData();
    qsizetype left = contents.size();
    int error = 0;
    while (left > 0 && !error) {
        size_t chunk = size_t(left);
        if ((error = CopyEngine::limitForInjectedFailure(chunk))) break;
        const ssize_t written = ::write(out.get(), at, chunk);
        if (written < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        CopyEngine::noteWritten(written, nullptr);
        at += written;
        left -= written;
    }
    // The file as made, read through the descriptor that made it: what taking it back goes by.
    struct stat facts {};
    std::optional<ItemIdentity> file;
    if (::fstat(out.get(), &facts) == 0) file = identityOf(facts);
    else if (!error) error = errno;
    if (!error && made) *made = versionOf(facts);
    if (!error && ::close(out.release()) != 0) error = errno;
    if (!error && (error = injectedCloseError.load()))
        if (void (*hook)() = afterFailedClose.load()) hook();
    if (error) return unfinishedFileError(folder, name, file, error);
    return std::nullopt;
}

FileResult protectedLocationError(const QByteArray& path) {
    const QByteArray standard = standardizedNativePath(path);
    // A link is moved or removed as itself: only the folder holding it is resolved.
    QByteArray real = QByteArrayLiteral("/");
    if (standard != "/") {
        const QByteArray parent = parentPath(standard);
        real = resolvedNativePath(parent).value_or(parent);
        if (!real.endsWith('/')) real += '/';
        real += lastComponent(standard);
    }
    const auto refusal = [](const QString& message) { return Error::make(ErrorDomain::posix, EPERM, message); };
    if (real == "/") return refusal(QStringLiteral("The root folder cannot be moved or deleted."));
    const QByteArray home = locationIdentity(homeFolder());
    if (real == home) return refusal(QStringLiteral("Your home folder cannot be moved or deleted."));
    struct stat facts {};
    if (::lstat(real.constData(), &facts) == 0 && S_ISDIR(facts.st_mode) && isMountPoint(real))
        return refusal(QStringLiteral("\u201C%1\u201D is where a volume is mounted; it cannot be moved or deleted.")
                           .arg(displayText(lastComponent(real))));
    return std::nullopt;
}

bool mayBeProtectedLocation(const struct statx& facts) {
    if (!(facts.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) || (facts.stx_attributes & STATX_ATTR_MOUNT_ROOT)) return true;
    // The home folder by its device and inode alone: this errs only towards asking.
    struct stat home {};
    return ::stat(homeFolder().constData(), &home) != 0 ||
           (home.st_ino == facts.stx_ino && home.st_dev == ::makedev(facts.stx_dev_major, facts.stx_dev_minor));
}

bool isMountPoint(const QByteArray& path) {
    const std::optional<QByteArray> real = resolvedNativePath(path);
    if (!real) return false;
    if (*real == "/") return true;
    struct stat self {}, parent {};
    if (::stat(real->constData(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    if (::stat(parentPath(*real).constData(), &parent) != 0) return false;
    if (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino) return true;
    // A bind mount of a folder of the same file system keeps the device: only the table knows.
    return CopyEngine::mountPoints().contains(*real);
}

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

QString volumeNamed(const QByteArray& path) {
    QByteArray at = path;
    struct stat facts {};
    while (at.startsWith('/') && ::stat(at.constData(), &facts) != 0 && at != "/") at = parentPath(at);
    const std::optional<QByteArray> real = at.startsWith('/') ? resolvedNativePath(at) : std::nullopt;
    if (!real || ::stat(real->constData(), &facts) != 0) return QStringLiteral("its volume");
    return QStringLiteral("the volume at ") + displayText(volumeTop(*real, facts.st_dev));
}

QByteArray parentPath(const QByteArray& path) {
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
    qsizetype slash = trimmed.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    while (slash > 0 && trimmed[slash - 1] == '/') --slash;
    if (slash == 0) return QByteArrayLiteral("/");
    return trimmed.left(slash);
}

QByteArray lastComponent(const QByteArray& path) {
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
    if (trimmed == "/") return {};
    const qsizetype slash = trimmed.lastIndexOf('/');
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

std::optional<QByteArray> resolvedNativePath(const QByteArray& path) {
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved) return std::nullopt;
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

void injectCloseFailure(int error, void (*hook)()) {
    afterFailedClose.store(hook);
    injectedCloseError.store(error);
}
