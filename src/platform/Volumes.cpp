#include "platform/Volumes.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/FolderWatcher.h"
#include "platform/PlatformNouns.h"

namespace Volumes {

namespace {

// The kernel writes a space, tab, newline or backslash in a path as a backslash and three octal
// digits ("\040"). A backslash not followed by three octal digits is taken as it stands. None
// when the result holds NUL, which no path can.
std::optional<QByteArray> unescape(const QByteArray& field) {
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const auto octal = [&](qsizetype at) { return field[at] >= '0' && field[at] <= '7'; };
            if (octal(i + 1) && octal(i + 2) && octal(i + 3)) {
                const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
                if (value <= 0xFF) {
                    if (value == 0) return std::nullopt;
                    bytes += char(value);
                    i += 3;
                    continue;
                }
            }
        }
        bytes += c;
    }
    return bytes;
}

std::optional<int> number(const QByteArray& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0) return std::nullopt;
    return value;
}

bool pathIsAtOrBelow(const QByteArray& path, const QByteArray& folder) {
    return path == folder || path.startsWith(folder + '/');
}

// Memory, container-layer and package-image file systems: real to the kernel, but never a
// place where someone keeps files they would look for as a drive.
bool isSystemStorageType(const QByteArray& type) {
    static const QSet<QByteArray> types = {"tmpfs",       "ramfs",           "squashfs",    "overlay",
                                           "aufs",        "selinuxfs",       "fuse.portal", "fuse.gvfsd-fuse",
                                           "fuse.lxcfs",  "fuse.snapfuse",   "nsfs",        "none"};
    return types.contains(type);
}

// Folders where only the system's own plumbing is mounted.
bool isSystemMountPoint(const QByteArray& point) {
    static const QList<QByteArray> folders = {"/proc", "/sys", "/dev", "/boot", "/efi", "/etc",
                                              "/snap", "/var/lib", "/var/snap", "/var/run"};
    for (const QByteArray& folder : folders)
        if (pathIsAtOrBelow(point, folder)) return true;
    // /run holds the system's state, but removable media land in /run/media/<user>.
    if (pathIsAtOrBelow(point, "/run") && !point.startsWith("/run/media/")) return true;
    // A mount inside a hidden folder (a portal under ~/.cache, a FUSE helper's own mount).
    for (const QByteArray& component : point.split('/'))
        if (component.startsWith('.')) return true;
    return false;
}

bool isHidden(const Mount& mount, const QList<Mount>& all) {
    if (mount.mountPoint == "/") return false;
    if (isPseudoFileSystem(mount.type) || isSystemStorageType(mount.type)) return true;
    if (isSystemMountPoint(mount.mountPoint)) return true;
    // A folder of a file system that is also mounted whole is that volume again, not another.
    if (mount.root != "/") {
        for (const Mount& other : all)
            if (&other != &mount && other.root == "/" && other.major == mount.major && other.minor == mount.minor)
                return true;
    }
    return false;
}

qint64 bytes(unsigned long long blocks, unsigned long long blockSize) {
    if (blockSize != 0 && blocks > (unsigned long long)std::numeric_limits<qint64>::max() / blockSize)
        return std::numeric_limits<qint64>::max();
    return qint64(blocks * blockSize);
}

std::optional<Capacity> liveCapacity(const QByteArray& path) {
    struct statvfs info {};
    if (::statvfs(path.constData(), &info) != 0) return std::nullopt;
    const unsigned long long unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return capacityFromBlocks(info.f_blocks, info.f_bfree, info.f_bavail, unit);
}

// The block device behind a mount: its source when that names a device node, else the
// device number the table gives, when sysfs knows it as a block device.
std::optional<dev_t> blockDevice(const Mount& mount) {
    if (mount.source.startsWith("/dev/")) {
        struct stat info {};
        if (::stat(mount.source.constData(), &info) == 0 && S_ISBLK(info.st_mode)) return info.st_rdev;
    }
    if (mount.major == 0) return std::nullopt;
    const QByteArray sys = "/sys/dev/block/" + QByteArray::number(mount.major) + ':' + QByteArray::number(mount.minor);
    if (::access(sys.constData(), F_OK) != 0) return std::nullopt;
    return makedev(mount.major, mount.minor);
}

// The name of the link in `folder` that leads to the block device `device`.
std::optional<QByteArray> linkTo(const char* folder, dev_t device) {
    DIR* directory = ::opendir(folder);
    if (!directory) return std::nullopt;
    std::optional<QByteArray> found;
    while (const dirent* item = ::readdir(directory)) {
        if (item->d_name[0] == '.') continue;
        struct stat info {};
        if (::fstatat(::dirfd(directory), item->d_name, &info, 0) == 0 && S_ISBLK(info.st_mode) &&
            info.st_rdev == device) {
            found = QByteArray(item->d_name);
            break;
        }
    }
    ::closedir(directory);
    return found;
}

QByteArray readSmallFile(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(64).trimmed();
}

// Whether the disk sits inside the computer: not on USB, not a removable medium and not a
// disk image attached through a loop device.
bool internalDisk(dev_t device) {
    const QByteArray sys = "/sys/dev/block/" + QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    char resolved[PATH_MAX];
    if (!::realpath(sys.constData(), resolved)) return true;
    const QByteArray path(resolved);
    if (path.contains("/usb") || path.contains("/virtual/block/loop")) return false;
    // A partition's removable flag is its disk's.
    const bool partition = ::access((path + "/partition").constData(), F_OK) == 0;
    const QByteArray disk = partition ? path.left(path.lastIndexOf('/')) : path;
    return readSmallFile(disk + "/removable") != "1";
}

// The device node of a block device: the mount's source when it names it, else the node the
// kernel names in sysfs.
QByteArray deviceNode(const Mount& mount, dev_t device) {
    if (mount.source.startsWith("/dev/")) {
        struct stat info {};
        if (::stat(mount.source.constData(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device)
            return mount.source;
    }
    QFile events(QStringLiteral("/sys/dev/block/%1:%2/uevent").arg(major(device)).arg(minor(device)));
    if (!events.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : events.read(4096).split('\n'))
        if (line.startsWith("DEVNAME=") && !line.contains("..")) return "/dev/" + line.mid(8);
    return {};
}

std::optional<QString> udevLabel(dev_t device) {
    QFile record(QStringLiteral("/run/udev/data/b%1:%2").arg(major(device)).arg(minor(device)));
    if (!record.open(QIODevice::ReadOnly)) return std::nullopt;
    return labelInUdevRecord(record.read(1 << 16));
}

Device liveDevice(const Mount& mount) {
    Device device;
    const std::optional<dev_t> block = blockDevice(mount);
    if (!block) return device;
    const QByteArray node = deviceNode(mount, *block);
    if (!node.isEmpty()) device.label = fileSystemLabel(node);
    if (!device.label) device.label = udevLabel(*block);
    if (!device.label)
        if (const auto label = linkTo("/dev/disk/by-label", *block)) device.label = decodeDeviceLinkName(*label);
    if (const auto uuid = linkTo("/dev/disk/by-uuid", *block)) device.uuid = QString::fromLatin1(*uuid);
    device.internal = internalDisk(*block);
    return device;
}

}  // namespace

QList<Mount> parseMountInfo(const QByteArray& text) {
    QList<Mount> mounts;
    for (const QByteArray& line : text.split('\n')) {
        // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue": ids,
        // device, root, mount point, options, optional tags, "-", type, source, options.
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-", 6);
        if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size()) continue;
        const QList<QByteArray> device = fields[2].split(':');
        const std::optional<int> id = number(fields[0]), parent = number(fields[1]);
        if (!id || !parent || device.size() != 2) continue;
        const std::optional<int> major = number(device[0]), minor = number(device[1]);
        const std::optional<QByteArray> root = unescape(fields[3]), point = unescape(fields[4]);
        const std::optional<QByteArray> source = unescape(fields[separator + 2]);
        if (!major || !minor || !root || !point || !source) continue;
        if (!root->startsWith('/') || !point->startsWith('/') || fields[separator + 1].isEmpty()) continue;
        mounts.append(Mount{*id, *parent, quint32(*major), quint32(*minor), *root, *point, fields[separator + 1], *source});
    }
    return mounts;
}

bool isPseudoFileSystem(const QByteArray& type) {
    static const QSet<QByteArray> pseudo = {"proc",     "sysfs",     "devtmpfs",   "devpts",    "cgroup",
                                            "cgroup2",  "debugfs",   "tracefs",    "securityfs", "pstore",
                                            "bpf",      "configfs",  "fusectl",    "mqueue",    "efivarfs",
                                            "binfmt_misc", "hugetlbfs", "autofs",   "rpc_pipefs", "nsfs"};
    return pseudo.contains(type);
}

bool isNetworkMount(const Mount& mount) {
    static const QSet<QByteArray> network = {
        "nfs",        "nfs4",        "cifs",         "smb3",           "smbfs",          "ncpfs",
        "afs",        "coda",        "ceph",         "glusterfs",      "lustre",         "9p",
        "davfs",      "fuse.sshfs",  "fuse.rclone",  "fuse.s3fs",      "fuse.glusterfs", "fuse.curlftpfs",
        "fuse.smbnetfs", "fuse.davfs2", "fuse.ceph", "fuse.cephfs"};
    return network.contains(mount.type);
}

QList<QByteArray> visibleMountPoints(const QList<Mount>& mounts) {
    QList<QByteArray> points;
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        const Mount& mount = mounts[i];
        if (mountAt(mounts, mount.mountPoint) != &mount) continue;  // covered by a later mount
        if (isHidden(mount, mounts)) continue;
        points.append(mount.mountPoint);
    }
    return points;
}

const Mount* mountAt(const QList<Mount>& mounts, const QByteArray& point) {
    for (qsizetype i = mounts.size() - 1; i >= 0; --i)
        if (mounts[i].mountPoint == point) return &mounts[i];
    return nullptr;
}

Capacity capacityFromBlocks(quint64 blocks, quint64 freeBlocks, quint64 availableBlocks, quint64 blockSize) {
    // A file system in the middle of a change may report more free blocks than it has.
    const quint64 used = blocks > freeBlocks ? blocks - freeBlocks : 0;
    return Capacity{bytes(blocks, blockSize), bytes(availableBlocks, blockSize), bytes(used, blockSize)};
}

Probe Probe::live() { return Probe{liveCapacity, liveDevice}; }

Resources resources(const QByteArray& mountPoint, const QList<Mount>& mounts, const Probe& probe) {
    Resources facts;
    if (probe.capacity) {
        if (const std::optional<Capacity> capacity = probe.capacity(mountPoint)) {
            facts.total = capacity->total;
            facts.available = capacity->available;
            facts.used = capacity->used;
        }
    }
    const Mount* mount = mountAt(mounts, mountPoint);
    if (mount) {
        facts.local = !isNetworkMount(*mount);
        if (probe.device) {
            const Device device = probe.device(*mount);
            facts.name = device.label;
            facts.uuid = device.uuid;
            facts.internal = device.internal;
        }
    }
    // The computer's own disk goes by the product's one name for it, whatever its label.
    if (mountPoint == "/") facts.name = PlatformNouns::rootVolumeName;
    return facts;
}

std::optional<QByteArray> readMountTable(const QByteArray& path) {
    QFile table(QFile::decodeName(path));
    if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
    // A proc file has no size; it is read to its end.
    return table.readAll();
}

QString decodeDeviceLinkName(const QByteArray& name) {
    QByteArray bytes;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool ok = false;
            const int value = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok && value > 0) {
                bytes += char(value);
                i += 3;
                continue;
            }
        }
        bytes += name[i];
    }
    return QString::fromUtf8(bytes);
}

std::optional<QString> fileSystemLabel(const QByteArray& device) {
    const std::unique_ptr<blkid_struct_probe, void (*)(blkid_probe)> probe(
        blkid_new_probe_from_filename(device.constData()), blkid_free_probe);
    if (!probe) return std::nullopt;
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL);
    // The safe probe gives up on a device that two file systems claim rather than guess.
    if (blkid_do_safeprobe(probe.get()) != 0) return std::nullopt;
    const char* value = nullptr;
    std::size_t size = 0;
    if (blkid_probe_lookup_value(probe.get(), "LABEL", &value, &size) != 0 || !value) return std::nullopt;
    const QString label = QString::fromUtf8(value, qsizetype(::strnlen(value, size)));
    if (label.isEmpty()) return std::nullopt;
    return label;
}

std::optional<QString> labelInUdevRecord(const QByteArray& record) {
    // ID_FS_LABEL has every character udev finds unsafe replaced; ID_FS_LABEL_ENC keeps them
    // all, escaped as in udev's links.
    std::optional<QString> plain, exact;
    for (const QByteArray& line : record.split('\n')) {
        if (line.startsWith("E:ID_FS_LABEL_ENC=")) exact = decodeDeviceLinkName(line.mid(18));
        else if (line.startsWith("E:ID_FS_LABEL=")) plain = QString::fromUtf8(line.mid(14));
    }
    std::optional<QString> label = exact ? exact : plain;
    if (label && label->isEmpty()) return std::nullopt;
    return label;
}

MountMonitor& MountMonitor::shared() {
    static MountMonitor* monitor = new MountMonitor("/proc/self/mountinfo", "/dev/disk/by-label");
    return *monitor;
}

MountMonitor::MountMonitor(const QByteArray& mountTable, const QByteArray& labelFolder, int quietMilliseconds,
                           QObject* parent)
    : QObject(parent) {
    quiet = new QTimer(this);
    quiet->setSingleShot(true);
    quiet->setInterval(quietMilliseconds);
    connect(quiet, &QTimer::timeout, this, &MountMonitor::changed);
    descriptor = ::open(mountTable.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        notifier = new QSocketNotifier(descriptor, QSocketNotifier::Exception, this);
        connect(notifier, &QSocketNotifier::activated, this, &MountMonitor::noticed);
    }
    if (!labelFolder.isEmpty() && ::access(labelFolder.constData(), F_OK) == 0)
        labels = std::make_unique<FolderWatcher>(QFile::decodeName(labelFolder), [this] { noticed(); });
}

MountMonitor::~MountMonitor() {
    delete notifier;
    if (descriptor >= 0) ::close(descriptor);
}

void MountMonitor::noticed() { quiet->start(); }

}  // namespace Volumes
