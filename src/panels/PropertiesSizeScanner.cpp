#include "panels/PropertiesSizeScanner.h"

#include <QByteArray>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/NativePath.h"

namespace PropertiesSizeScanner {
namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    FolderOpener opener;
    std::chrono::milliseconds interval{250};
};

std::mutex settingsLock;
Settings settings;

Settings currentSettings() {
    std::lock_guard<std::mutex> hold(settingsLock);
    return settings;
}

int openFolderAt(int parent, const char* name) {
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Sizes of these file systems describe kernel state, not disk: /proc/kcore alone claims the
// whole address space.
bool isVirtualFileSystem(int folder) {
    struct statfs info {};
    if (fstatfs(folder, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case NSFS_MAGIC:
        return true;
    default:
        return false;
    }
}

struct Inode {
    dev_t device;
    ino_t number;
    bool operator==(const Inode&) const = default;
};

struct InodeHash {
    size_t operator()(const Inode& inode) const {
        return std::hash<unsigned long long>()((static_cast<unsigned long long>(inode.number) * 0x9E3779B97F4A7C15ull) ^
                                               static_cast<unsigned long long>(inode.device));
    }
};

dev_t deviceOf(const struct statx& info) { return makedev(info.stx_dev_major, info.stx_dev_minor); }

constexpr unsigned statMask = STATX_TYPE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS;
constexpr int statFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

// A folder listed and waiting to be entered.
struct Subfolder {
    std::string name;
    Inode inode;
};

// One open level of the walk. Only the deepest levels keep their descriptors; an older one is
// closed while the walk is deep below it and opened again through ".." on the way back up,
// so a tree of any depth never runs the process out of descriptors.
struct Level {
    int descriptor = -1;
    Inode inode{};
    std::vector<Subfolder> subfolders;
    size_t next = 0;
};

constexpr size_t openLevelLimit = 48;

class Walk {
public:
    Walk(const Cancelled& isCancelled, const Progress& progress, Settings settings, bool rememberEverything)
        : isCancelled(isCancelled), progress(progress), settings(std::move(settings)),
          rememberEverything(rememberEverything), lastReport(Clock::now()), buffer(64 * 1024) {
        if (!this->settings.opener) this->settings.opener = openFolderAt;
    }

    ~Walk() { closeLevels(); }

    PropertiesSizeSummary run(const std::vector<QByteArray>& roots) {
        for (const QByteArray& root : roots) {
            if (cancelled()) {
                summary.cancelled = true;
                return summary;
            }
            struct statx info {};
            if (statx(AT_FDCWD, root.constData(), statFlags, statMask, &info) != 0) {
                ++summary.unreadable;
                continue;
            }
            if (take(info, true) != Taken::folder) continue;
            const int descriptor = settings.opener(AT_FDCWD, root.constData());
            if (descriptor < 0) {
                ++summary.unreadable;
                continue;
            }
            if (isVirtualFileSystem(descriptor)) {
                close(descriptor);
                continue;
            }
            walk(descriptor, Inode{deviceOf(info), info.stx_ino});
            if (summary.cancelled) return summary;
        }
        return summary;
    }

private:
    enum class Taken { nothing, item, folder };

    bool cancelled() const { return isCancelled && isCancelled(); }

    // Counts one item unless it was met before; says what it was.
    Taken take(const struct statx& info, bool root) {
        const bool folder = S_ISDIR(info.stx_mode);
        // With one given item only folders and hard-linked files can be met twice (through a
        // bind mount or another link); with several, any item can lie beneath another.
        const bool remember = rememberEverything || folder || info.stx_nlink > 1;
        if (remember && !visited.insert(Inode{deviceOf(info), info.stx_ino}).second) return Taken::nothing;
        if (folder) {
            if (!root) ++summary.folders;
            return Taken::folder;
        }
        ++summary.files;
        if (info.stx_mask & STATX_SIZE) summary.logicalBytes += qint64(info.stx_size);
        else ++summary.unreadable;
        if (info.stx_mask & STATX_BLOCKS) summary.allocatedBytes += qint64(info.stx_blocks) * 512;
        else ++summary.unavailableAllocation;
        return Taken::item;
    }

    void reportIfDue() {
        const Clock::time_point now = Clock::now();
        if (now - lastReport <= settings.interval) return;
        if (progress) progress(summary);
        lastReport = now;
    }

    // Reads every item of the folder on top of the walk. False when the scan was cancelled.
    bool list(Level& level) {
        for (;;) {
            const ssize_t length = getdents64(level.descriptor, buffer.data(), buffer.size());
            if (length == 0) return true;
            if (length < 0) {
                // The rest of this folder cannot be read; what was read still counts.
                ++summary.unreadable;
                return true;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* item = reinterpret_cast<const dirent64*>(buffer.data() + at);
                at += item->d_reclen;
                const char* name = item->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                if (cancelled()) {
                    summary.cancelled = true;
                    return false;
                }
                struct statx info {};
                if (statx(level.descriptor, name, statFlags, statMask, &info) != 0) {
                    ++summary.unreadable;
                } else if (take(info, false) == Taken::folder) {
                    level.subfolders.push_back(Subfolder{name, Inode{deviceOf(info), info.stx_ino}});
                }
                reportIfDue();
            }
        }
    }

    void walk(int rootDescriptor, Inode rootInode) {
        levels.push_back(Level{rootDescriptor, rootInode, {}, 0});
        oldestOpen = 0;
        if (list(levels.back())) descend();
        closeLevels();
    }

    void descend() {
        while (!levels.empty()) {
            Level& top = levels.back();
            if (top.next == top.subfolders.size()) {
                if (!leave()) return;
                continue;
            }
            const Subfolder next = std::move(top.subfolders[top.next++]);
            const int descriptor = settings.opener(top.descriptor, next.name.c_str());
            if (descriptor < 0) {
                ++summary.unreadable;
                if (cancelled()) return;
                continue;
            }
            if (next.inode.device != top.inode.device && isVirtualFileSystem(descriptor)) {
                close(descriptor);
                continue;
            }
            levels.push_back(Level{descriptor, next.inode, {}, 0});
            if (levels.size() - oldestOpen > openLevelLimit) {
                close(levels[oldestOpen].descriptor);
                levels[oldestOpen].descriptor = -1;
                ++oldestOpen;
            }
            if (!list(levels.back())) return;
        }
    }

    // Closes the deepest level, opening its parent again when it was put aside. False when
    // the way back up no longer leads to the folder that was listed (it moved meanwhile).
    bool leave() {
        const size_t index = levels.size() - 1;
        const int descriptor = levels[index].descriptor;
        bool found = true;
        if (index > 0 && levels[index - 1].descriptor < 0) {
            const int reopened = openat(descriptor, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat info {};
            if (reopened >= 0 && fstat(reopened, &info) == 0 && Inode{info.st_dev, info.st_ino} == levels[index - 1].inode) {
                levels[index - 1].descriptor = reopened;
                oldestOpen = index - 1;
            } else {
                if (reopened >= 0) close(reopened);
                ++summary.unreadable;
                found = false;
            }
        }
        close(descriptor);
        levels.pop_back();
        return found;
    }

    void closeLevels() {
        for (const Level& level : levels)
            if (level.descriptor >= 0) close(level.descriptor);
        levels.clear();
    }

    const Cancelled& isCancelled;
    const Progress& progress;
    Settings settings;
    const bool rememberEverything;
    PropertiesSizeSummary summary;
    std::unordered_set<Inode, InodeHash> visited;
    Clock::time_point lastReport;
    std::vector<char> buffer;
    std::vector<Level> levels;
    size_t oldestOpen = 0;
};

// The item's path with its parent folder resolved: "/tmp/../var/x" walks /var/x, and a given
// symbolic link stays the link.
QByteArray rootPath(const QUrl& url) {
    const QByteArray path = nativePath(standardizedItemURL(url));
    if (path.isEmpty() || path == "/") return path;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    QByteArray parent = slash <= 0 ? QByteArray("/") : path.left(slash);
    char resolved[PATH_MAX];
    if (realpath(parent.constData(), resolved)) parent = QByteArray(resolved);
    if (!parent.endsWith('/')) parent += '/';
    return parent + name;
}

}  // namespace

PropertiesSizeSummary scan(const QList<QUrl>& urls, const Cancelled& isCancelled, const Progress& progress) {
    std::vector<QByteArray> roots;
    roots.reserve(size_t(urls.size()));
    qint64 notLocal = 0;
    for (const QUrl& url : urls) {
        const QByteArray root = rootPath(url);
        if (root.isEmpty()) ++notLocal;
        else roots.push_back(root);
    }
    // Shortest first: a folder is walked before anything given beneath it, which its walk
    // then has already counted.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const QByteArray& a, const QByteArray& b) { return a.size() < b.size(); });
    Walk walk(isCancelled, progress, currentSettings(), roots.size() > 1);
    PropertiesSizeSummary summary = walk.run(roots);
    summary.unreadable += notLocal;
    return summary;
}

void setFolderOpener(FolderOpener opener) {
    std::lock_guard<std::mutex> hold(settingsLock);
    settings.opener = std::move(opener);
}

void setProgressInterval(std::chrono::milliseconds interval) {
    std::lock_guard<std::mutex> hold(settingsLock);
    settings.interval = interval;
}

}  // namespace PropertiesSizeScanner
