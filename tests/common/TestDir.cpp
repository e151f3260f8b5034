#include "common/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/Defaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

TestDir::TestDir() = default;

TestDir::TestDir(const QStringList& names) { create(names); }

void TestDir::create(const QStringList& names) const {
    for (const QString& name : names) {
        const QString full = path(name);
        if (name.endsWith('/')) {
            QDir().mkpath(full);
            continue;
        }
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        if (file.open(QIODevice::WriteOnly)) file.write(name.toUtf8());
    }
}

QString TestDir::path() const { return dir.path(); }

QString TestDir::path(const QString& relative) const {
    QString rel = relative;
    while (rel.endsWith('/')) rel.chop(1);
    return rel.isEmpty() ? dir.path() : dir.path() + '/' + rel;
}

QString usePrivateHome() {
    // A save still queued from before lands in the home it was made in, not in the next one.
    Defaults::finishSavesQueued();
    static QTemporaryDir root;
    static int serial = 0;
    const QString base = root.path() + "/home" + QString::number(++serial);
    const QStringList subfolders = {"", "/.config", "/.local/share", "/.local/state", "/.cache", "/runtime"};
    for (const QString& sub : subfolders) QDir().mkpath(base + sub);
    QFile::setPermissions(base + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", base.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (base + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (base + "/.local/share").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (base + "/.local/state").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (base + "/.cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (base + "/runtime").toLocal8Bit());
    return base;
}

namespace {

// Empties the folder open as `folder`, depth first, through descriptors, so a deep tree or a
// name of any bytes costs nothing but its own removal.
bool emptyFolderAt(int folder) {
    DIR* listing = ::fdopendir(::dup(folder));
    if (!listing) return false;
    bool emptied = true;
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        struct stat facts {};
        if (::fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(facts.st_mode)) {
            // A test may have left a folder it could not search or write: give them back first.
            ::fchmodat(folder, name, 0700, 0);
            const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                emptied = emptyFolderAt(inner) && emptied;
                ::close(inner);
            }
            emptied = ::unlinkat(folder, name, AT_REMOVEDIR) == 0 && emptied;
        } else {
            emptied = ::unlinkat(folder, name, 0) == 0 && emptied;
        }
    }
    ::closedir(listing);
    return emptied;
}

}  // namespace

bool removeTreeByBytes(const QByteArray& path) {
    struct stat facts {};
    if (::lstat(path.constData(), &facts) != 0) return errno == ENOENT;
    if (!S_ISDIR(facts.st_mode)) return ::unlink(path.constData()) == 0;
    ::chmod(path.constData(), 0700);
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    emptyFolderAt(folder);
    ::close(folder);
    return ::rmdir(path.constData()) == 0;
}

QByteArray usePrivateTemporaryFolder(const QByteArray& prefix) {
    QByteArray name = QFile::encodeName(QDir::tempPath()) + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(name.data())) return {};
    // As open as the folder it stands for: tests that drop to another user make their files here.
    ::chmod(name.constData(), 01777);
    qputenv("TMPDIR", name);
    return name;
}
