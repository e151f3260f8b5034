#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;
class FolderWatcher;

// The mounted volumes of the computer as a file browser shows them, read from the kernel's
// mount table (/proc/self/mountinfo) and statvfs, with the labels of the file systems, the UUIDs
// udev keeps under /dev/disk and the bus a disk hangs on from sysfs.
namespace Volumes {

// One line of the mount table. Paths are the file system's bytes, escapes undone.
struct Mount {
    int id = 0;
    int parent = 0;
    quint32 major = 0;
    quint32 minor = 0;
    QByteArray root;        // the folder of the file system that is mounted here ("/" for all of it)
    QByteArray mountPoint;
    QByteArray type;        // "ext4", "nfs4", "fuse.sshfs"
    QByteArray source;      // "/dev/sda1", "server:/export", "tmpfs"
};

// The mounts of a table in the kernel's mountinfo format, in its order. A line that does not
// follow the format (too few fields, no separator, numbers that are not numbers, a path that
// is not absolute or holds NUL) is skipped; nothing in the text can make it fail.
QList<Mount> parseMountInfo(const QByteArray& text);

// The kernel's file systems that describe the running system rather than hold anyone's files.
bool isPseudoFileSystem(const QByteArray& type);

// Whether the mount reaches its files over the network (NFS, SMB, sshfs and the like).
bool isNetworkMount(const Mount& mount);

// The mount points of the volumes a file browser shows, in table order, one per mount point (a
// later mount on the same point covers the earlier one). Left out: pseudo and memory file
// systems, read-only package images, container layers, a folder of a volume that is also
// mounted whole, mounts inside hidden folders and the mount points of the system's own plumbing
// (/proc, /sys, /dev, /run, /boot, /etc...). Removable media under /media, /run/media and /mnt,
// network shares, separate partitions such as /home, and the root are shown.
QList<QByteArray> visibleMountPoints(const QList<Mount>& mounts);

// The mount on exactly this point (the one that covers the others), if any.
const Mount* mountAt(const QList<Mount>& mounts, const QByteArray& point);

// A volume's room as df reports it: its size counts every block, the ones the file system keeps
// back for the system included; "used" is what files take and "available" what an ordinary user
// can still write, so the kept blocks count as neither (on an ext4 disk with 5% kept back a
// fresh disk reads 0% used, not 5%).
struct Capacity {
    qint64 total = 0;      // bytes: the whole size
    qint64 available = 0;  // bytes an ordinary user can still write
    // bytes files take; none when the system does not tell it apart (then total - available)
    std::optional<qint64> used;
};
// The capacity of statvfs's block counts: total is all blocks, used all blocks but the free
// ones, available the blocks an ordinary user may still take.
Capacity capacityFromBlocks(quint64 blocks, quint64 freeBlocks, quint64 availableBlocks, quint64 blockSize);

// What udev and sysfs know of the block device behind a mount.
struct Device {
    std::optional<QString> label;
    std::optional<QString> uuid;
    std::optional<bool> internal;  // none when the mount has no block device
};

// The system's answers, replaceable by tests.
struct Probe {
    std::function<std::optional<Capacity>(const QByteArray& path)> capacity;
    std::function<Device(const Mount& mount)> device;
    // The live answers: statvfs; the label from the file system itself, else udev's record of
    // the device, else /dev/disk/by-label (containers and some systems have neither of the
    // last two); /dev/disk/by-uuid and /sys/dev/block.
    static Probe live();
};

// The volume facts of one mount point, each none when the system does not tell it.
struct Resources {
    std::optional<QString> name;
    std::optional<qint64> total;
    std::optional<qint64> available;
    std::optional<qint64> used;
    std::optional<bool> local;
    std::optional<bool> internal;
    std::optional<QString> uuid;
};
Resources resources(const QByteArray& mountPoint, const QList<Mount>& mounts, const Probe& probe);

// The mount table of this process; none when it cannot be read.
std::optional<QByteArray> readMountTable(const QByteArray& path = "/proc/self/mountinfo");

// udev writes characters of labels that are not allowed in a file name as "\xHH".
QString decodeDeviceLinkName(const QByteArray& name);

// The label written in the file system on a device (or a disk image), read by libblkid; none
// when it has none or the device cannot be read (an ordinary user may not read a disk).
std::optional<QString> fileSystemLabel(const QByteArray& device);
// The label udev's record of a device ("/run/udev/data/b8:1") holds, exactly as written.
std::optional<QString> labelInUdevRecord(const QByteArray& record);

// Tells when volumes are mounted, unmounted or renamed. The kernel marks the mount table with
// POLLPRI at every mount and unmount; a new label shows as a change of /dev/disk/by-label.
// Bursts (a disk with several partitions) arrive as one `changed`.
class MountMonitor : public QObject {
    Q_OBJECT
public:
    // The monitor of this process's mount table.
    static MountMonitor& shared();
    // A monitor of another mount table (a process in its own mount namespace, for tests).
    explicit MountMonitor(const QByteArray& mountTable, const QByteArray& labelFolder = {},
                          int quietMilliseconds = 150, QObject* parent = nullptr);
    ~MountMonitor() override;

    bool watching() const { return notifier != nullptr; }

Q_SIGNALS:
    void changed();

private:
    void noticed();

    int descriptor = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer* quiet = nullptr;
    std::unique_ptr<FolderWatcher> labels;
};

}  // namespace Volumes
