#include "panels/PropertiesSizeScanner.h"

#include <QByteArray>
#include <QThread>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Dispatch.h"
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

// The inodes taken up so far, in shards with a lock each: every walker of the scan looks up
// each folder and hard-linked file it meets, and one lock for all would make them queue.
class VisitedSet {
public:
    bool insert(const Inode& inode) {
        Shard& shard = shards[(InodeHash()(inode) >> 32) % shardCount];
        std::lock_guard<std::mutex> hold(shard.lock);
        return shard.items.insert(inode).second;
    }

private:
    static constexpr size_t shardCount = 64;
    struct alignas(64) Shard {
        std::mutex lock;
        std::unordered_set<Inode, InodeHash> items;
    };
    std::array<Shard, shardCount> shards;
};

void add(PropertiesSizeSummary& into, const PropertiesSizeSummary& more) {
    into.logicalBytes += more.logicalBytes;
    into.allocatedBytes += more.allocatedBytes;
    into.files += more.files;
    into.folders += more.folders;
    into.unreadable += more.unreadable;
    into.unavailableAllocation += more.unavailableAllocation;
}

// A folder listed and waiting to be entered.
struct Subfolder {
    std::string name;
    Inode inode;
};

// An open folder whose subtree no walker has taken yet.
struct Subtree {
    int descriptor;
    Inode inode;
};

// At most this many folders of one walker are open at a time; the walkers of a scan share it
// out, each keeping at least the smaller figure.
constexpr size_t openLevelLimit = 48;
constexpr size_t openLevelsPerWalker = 12;

// How often the scanning thread, while it waits for the others, asks whether to stop and
// whether a report is due.
constexpr std::chrono::milliseconds waitingPoll{10};

class Walker;

// What the walkers of one scan share. Each given folder is walked by the scanning thread and
// any idle threads of the pool for long work: a walker that meets subfolders while another waits
// opens some of them and hands them over, so the work spreads like the folders it follows.
// Every walker asks `isCancelled`, and once one has heard a yes the others stop without
// asking; only the scanning thread reports progress.
class Scan {
public:
    Scan(const Cancelled& isCancelled, const Progress& progress, Settings settings, bool rememberEverything)
        : isCancelled(isCancelled), progress(progress), settings(std::move(settings)),
          rememberEverything(rememberEverything), lastReport(Clock::now()) {
        if (!this->settings.opener) this->settings.opener = openFolderAt;
    }

    PropertiesSizeSummary run(const std::vector<QByteArray>& roots);

    // The next subtree for a walker, or nothing when the tree is done or the scan stops.
    std::optional<Subtree> next(Walker& walker);
    // Takes a walker's counts into the totals; `finished` when it is done with its subtree.
    void settle(Walker& walker, bool finished);
    void give(const std::vector<Subtree>& subtrees);

    // A yes met while walking stops the scan and marks it cancelled; one met after a folder
    // could not be read only stops it, as a listing that gives up does.
    bool stopRequested(bool marksCancelled) {
        if (stopping.load(std::memory_order_relaxed)) return true;
        if (!isCancelled || !isCancelled()) return false;
        std::lock_guard<std::mutex> hold(lock);
        if (marksCancelled) cancelled = true;
        stopping.store(true);
        changed.notify_all();
        return true;
    }

    void reportIfDue(Walker& walker);

    // How many subtrees the idle walkers would take now; a hint, read without the lock.
    size_t wanted() const { return idleWalkers.load(std::memory_order_relaxed); }

    bool onScanningThread() const { return std::this_thread::get_id() == scanningThread; }
    const Settings& options() const { return settings; }
    size_t levelLimit() const { return openLevels; }
    bool remembersEverything() const { return rememberEverything; }
    bool firstVisit(const Inode& inode) { return visited.insert(inode); }

private:
    void walkTree(Subtree root);
    void updateWanted() { idleWalkers.store(waiting > queued.size() ? waiting - queued.size() : 0); }
    void closeQueued() {
        for (const Subtree& subtree : queued) close(subtree.descriptor);
        queued.clear();
    }

    const Cancelled& isCancelled;
    const Progress& progress;
    Settings settings;
    const bool rememberEverything;
    const std::thread::id scanningThread = std::this_thread::get_id();
    VisitedSet visited;
    Clock::time_point lastReport;
    size_t openLevels = openLevelLimit;

    std::atomic_bool stopping{false};
    std::atomic<size_t> idleWalkers{0};
    std::mutex lock;  // guards what follows
    std::condition_variable changed;
    std::vector<Subtree> queued;
    size_t walking = 0;  // walkers busy with a subtree
    size_t waiting = 0;  // walkers waiting for one
    bool cancelled = false;
    PropertiesSizeSummary totals;
};

// One open level of a walker. Only the deepest levels keep their descriptors; an older one is
// closed while the walk is deep below it and opened again through ".." on the way back up,
// so a tree of any depth never runs the process out of descriptors.
struct Level {
    int descriptor = -1;
    Inode inode{};
    std::vector<Subfolder> subfolders;
    size_t next = 0;
};

// Walks subtrees depth first for one thread, counting into a summary of its own that the scan
// takes in now and then.
class Walker {
public:
    explicit Walker(Scan& scan)
        : scan(scan), onScanningThread(scan.onScanningThread()), buffer(64 * 1024) {}

    ~Walker() { closeLevels(); }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    enum class Taken { nothing, item, folder };

    // Counts one item unless it was met before; says what it was.
    Taken take(const struct statx& info, bool root) {
        const bool folder = S_ISDIR(info.stx_mode);
        // With one given item only folders and hard-linked files can be met twice (through a
        // bind mount or another link); with several, any item can lie beneath another.
        const bool remember = scan.remembersEverything() || folder || info.stx_nlink > 1;
        if (remember && !scan.firstVisit(Inode{deviceOf(info), info.stx_ino})) return Taken::nothing;
        if (folder) {
            if (!root) ++counted.folders;
            return Taken::folder;
        }
        ++counted.files;
        if (info.stx_mask & STATX_SIZE) counted.logicalBytes += qint64(info.stx_size);
        else ++counted.unreadable;
        if (info.stx_mask & STATX_BLOCKS) counted.allocatedBytes += qint64(info.stx_blocks) * 512;
        else ++counted.unavailableAllocation;
        return Taken::item;
    }

    void countUnreadable() { ++counted.unreadable; }

    // Hands the counts over to whoever adds them up, starting afresh.
    PropertiesSizeSummary takeCounted() { return std::exchange(counted, PropertiesSizeSummary{}); }

    bool isOnScanningThread() const { return onScanningThread; }

    void walk(Subtree subtree) {
        levels.push_back(Level{subtree.descriptor, subtree.inode, {}, 0});
        oldestOpen = 0;
        if (list(levels.back())) descend();
        closeLevels();
        scan.settle(*this, true);
    }

    // Walks what the others hand out until the tree is done.
    void work() {
        while (const std::optional<Subtree> subtree = scan.next(*this)) walk(*subtree);
    }

private:
    bool stopRequested(bool marksCancelled) { return scan.stopRequested(marksCancelled); }

    // Reads every item of the folder on top of the walk. False when the scan stops.
    bool list(Level& level) {
        size_t sinceSettled = 0;
        for (;;) {
            const ssize_t length = getdents64(level.descriptor, buffer.data(), buffer.size());
            if (length == 0) break;
            if (length < 0) {
                // The rest of this folder cannot be read; what was read still counts.
                ++counted.unreadable;
                break;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* item = reinterpret_cast<const dirent64*>(buffer.data() + at);
                at += item->d_reclen;
                const char* name = item->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                if (stopRequested(true)) return false;
                struct statx info {};
                if (statx(level.descriptor, name, statFlags, statMask, &info) != 0) {
                    ++counted.unreadable;
                } else if (take(info, false) == Taken::folder) {
                    level.subfolders.push_back(Subfolder{name, Inode{deviceOf(info), info.stx_ino}});
                }
                if (onScanningThread) {
                    scan.reportIfDue(*this);
                } else if (++sinceSettled == 1024) {
                    // A huge folder shows in the running totals before its end.
                    scan.settle(*this, false);
                    sinceSettled = 0;
                }
            }
        }
        if (!onScanningThread) scan.settle(*this, false);
        return true;
    }

    // Opens a listed subfolder; -1 when it cannot be read or lies on a virtual file system.
    int open(const Level& parent, const Subfolder& folder) {
        const int descriptor = scan.options().opener(parent.descriptor, folder.name.c_str());
        if (descriptor < 0) {
            ++counted.unreadable;
            return -1;
        }
        if (folder.inode.device != parent.inode.device && isVirtualFileSystem(descriptor)) {
            close(descriptor);
            return -1;
        }
        return descriptor;
    }

    // Opens subfolders for the walkers that wait, the shallowest first: they hold the larger
    // subtrees. The folder this walker enters next stays its own.
    void share() {
        const size_t wanted = scan.wanted();
        std::vector<Subtree> given;
        for (size_t index = oldestOpen; index < levels.size() && given.size() < wanted; ++index) {
            Level& level = levels[index];
            if (level.descriptor < 0) continue;
            const size_t keep = index + 1 == levels.size() ? 1 : 0;
            while (given.size() < wanted && level.subfolders.size() > level.next + keep) {
                const Subfolder folder = std::move(level.subfolders.back());
                level.subfolders.pop_back();
                const int descriptor = open(level, folder);
                if (descriptor >= 0) given.push_back(Subtree{descriptor, folder.inode});
            }
        }
        if (!given.empty()) scan.give(given);
    }

    void descend() {
        while (!levels.empty()) {
            if (scan.wanted() > 0) share();
            Level& top = levels.back();
            if (top.next == top.subfolders.size()) {
                if (!leave()) return;
                continue;
            }
            const Subfolder next = std::move(top.subfolders[top.next++]);
            const int descriptor = open(top, next);
            if (descriptor < 0) {
                if (stopRequested(false)) return;
                continue;
            }
            levels.push_back(Level{descriptor, next.inode, {}, 0});
            if (levels.size() - oldestOpen > scan.levelLimit()) {
                ::close(levels[oldestOpen].descriptor);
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
                if (reopened >= 0) ::close(reopened);
                ++counted.unreadable;
                found = false;
            }
        }
        ::close(descriptor);
        levels.pop_back();
        return found;
    }

    void closeLevels() {
        for (const Level& level : levels)
            if (level.descriptor >= 0) ::close(level.descriptor);
        levels.clear();
    }

    Scan& scan;
    const bool onScanningThread;
    PropertiesSizeSummary counted;
    std::vector<char> buffer;
    std::vector<Level> levels;
    size_t oldestOpen = 0;
};

PropertiesSizeSummary Scan::run(const std::vector<QByteArray>& roots) {
    Walker here(*this);
    for (const QByteArray& root : roots) {
        if (stopRequested(true)) break;
        struct statx info {};
        if (statx(AT_FDCWD, root.constData(), statFlags, statMask, &info) != 0) {
            here.countUnreadable();
            continue;
        }
        if (here.take(info, true) != Walker::Taken::folder) continue;
        const int descriptor = settings.opener(AT_FDCWD, root.constData());
        if (descriptor < 0) {
            here.countUnreadable();
            continue;
        }
        if (isVirtualFileSystem(descriptor)) {
            close(descriptor);
            continue;
        }
        // The roots are walked one after another, so a folder is done before anything given
        // beneath it comes up and finds itself counted.
        settle(here, false);
        walkTree(Subtree{descriptor, Inode{deviceOf(info), info.stx_ino}});
        if (std::lock_guard<std::mutex> hold(lock); cancelled) break;
        // A walk that gave up after a folder could not be read ends only itself; the next
        // given item asks again.
        stopping = false;
    }
    settle(here, false);
    std::lock_guard<std::mutex> hold(lock);
    PropertiesSizeSummary summary = totals;
    summary.cancelled = cancelled;
    return summary;
}

void Scan::walkTree(Subtree root) {
    const qsizetype walkers = std::max(1, QThread::idealThreadCount());
    openLevels = std::max(openLevelsPerWalker, openLevelLimit / size_t(walkers));
    {
        std::lock_guard<std::mutex> hold(lock);
        walking = 1;  // the scanning thread, with the given folder
        updateWanted();
    }
    // The scanning thread lists the given folder itself, so the first totals come from it as
    // the listing goes. The helpers wait until it hands them subfolders; since none of them
    // returns before the tree is done, one of the parts is always left to the calling thread.
    // The pool is not the shared one: a scan can run for minutes, and copies, previews and
    // thumbnails would queue behind it.
    bool rootTaken = false;
    Dispatch::concurrentPerformLong(walkers, [this, root, &rootTaken](qsizetype) {
        Walker walker(*this);
        if (walker.isOnScanningThread() && !rootTaken) {
            rootTaken = true;
            walker.walk(root);
        }
        walker.work();
    });
    std::lock_guard<std::mutex> hold(lock);
    closeQueued();
    updateWanted();
}

std::optional<Subtree> Scan::next(Walker& walker) {
    std::unique_lock<std::mutex> guard(lock);
    ++waiting;
    updateWanted();
    for (;;) {
        std::optional<Subtree> taken;
        if (stopping) {
            closeQueued();
        } else if (!queued.empty()) {
            taken = queued.back();
            queued.pop_back();
            ++walking;
        } else if (walking > 0) {
            if (!walker.isOnScanningThread()) {
                changed.wait(guard);
                continue;
            }
            changed.wait_for(guard, waitingPoll);
            guard.unlock();
            // The other walkers listed the items this stands for.
            if (!stopRequested(true)) reportIfDue(walker);
            guard.lock();
            continue;
        }
        --waiting;
        updateWanted();
        // The last walker out wakes the others: the tree is done.
        if (!taken) changed.notify_all();
        return taken;
    }
}

void Scan::settle(Walker& walker, bool finished) {
    const PropertiesSizeSummary counted = walker.takeCounted();
    std::lock_guard<std::mutex> hold(lock);
    add(totals, counted);
    if (finished && --walking == 0 && queued.empty()) changed.notify_all();
}

void Scan::give(const std::vector<Subtree>& subtrees) {
    std::lock_guard<std::mutex> hold(lock);
    if (stopping) {
        for (const Subtree& subtree : subtrees) close(subtree.descriptor);
        return;
    }
    queued.insert(queued.end(), subtrees.begin(), subtrees.end());
    updateWanted();
    changed.notify_all();
}

void Scan::reportIfDue(Walker& walker) {
    const Clock::time_point now = Clock::now();
    if (now - lastReport <= settings.interval) return;
    lastReport = now;
    if (!progress) return;
    const PropertiesSizeSummary counted = walker.takeCounted();
    PropertiesSizeSummary running;
    {
        std::lock_guard<std::mutex> hold(lock);
        add(totals, counted);
        running = totals;
    }
    progress(running);
}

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
    Scan walk(isCancelled, progress, currentSettings(), roots.size() > 1);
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
