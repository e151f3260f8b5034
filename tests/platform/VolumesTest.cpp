#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "panels/StorageOverview.h"
#include "platform/Volumes.h"

namespace {

QList<QByteArray> pointsOf(const QList<Volumes::Mount>& mounts) {
    QList<QByteArray> points;
    for (const Volumes::Mount& mount : mounts) points.append(mount.mountPoint);
    return points;
}

}  // namespace

TEST(MountTable, ReadsEachFieldAndUndoesTheKernelsEscapes) {
    const QByteArray table =
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "67 28 7:0 / /media/u/Backup\\040Disk rw,relatime shared:40 master:2 - ext4 /dev/loop0 rw\n"
        "68 28 0:51 /sub /srv/tab\\011new\\012line\\134back rw - nfs4 server:/export\\040one rw,vers=4.2\n"
        "69 28 0:52 / /mnt/caf\\303\\251 rw - vfat /dev/sdb1 rw";
    const QList<Volumes::Mount> mounts = Volumes::parseMountInfo(table);
    ASSERT_EQ(mounts.size(), 4);
    EXPECT_EQ(mounts[0].id, 28);
    EXPECT_EQ(mounts[0].parent, 1);
    EXPECT_EQ(mounts[0].major, 254u);
    EXPECT_EQ(mounts[0].minor, 0u);
    EXPECT_EQ(mounts[0].type, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/vda");
    EXPECT_EQ(mounts[1].mountPoint, "/media/u/Backup Disk");
    EXPECT_EQ(mounts[1].type, "ext4");  // found past any number of optional tags
    EXPECT_EQ(mounts[2].root, "/sub");
    EXPECT_EQ(mounts[2].mountPoint, "/srv/tab\tnew\nline\\back");
    EXPECT_EQ(mounts[2].source, "server:/export one");
    EXPECT_EQ(mounts[3].mountPoint, "/mnt/caf\xc3\xa9");
}

TEST(MountTable, LinesThatDoNotFollowTheFormatAreSkippedAndNothingElse) {
    struct Case {
        QByteArray line;
        std::optional<QByteArray> point;  // none: the line is skipped
    };
    const QByteArray huge = "/" + QByteArray(1 << 20, 'x');
    const Case cases[] = {
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"36 35 98:0 / /mnt rw - ext3", std::nullopt},               // no source
        {"36 35 98:0 / /mnt rw ext3 /dev/sda rw", std::nullopt},     // no separator
        {"x 35 98:0 / /mnt rw - ext3 /dev/sda rw", std::nullopt},    // id not a number
        {"36 35 98 / /mnt rw - ext3 /dev/sda rw", std::nullopt},     // no minor
        {"36 35 98:y / /mnt rw - ext3 /dev/sda rw", std::nullopt},
        {"36 35 -1:0 / /mnt rw - ext3 /dev/sda rw", std::nullopt},
        {"36 35 98:0 / mnt rw - ext3 /dev/sda rw", std::nullopt},    // relative mount point
        {"36 35 98:0 / /mnt\\000x rw - ext3 /dev/sda rw", std::nullopt},  // NUL in a path
        {"36 35 98:0 / /mnt rw -  /dev/sda rw", std::nullopt},       // empty type
        {"36 35 98:0 / /a\\9 rw - ext3 /dev/sda rw", QByteArray("/a\\9")},
        {"36 35 98:0 / /a\\ rw - ext3 /dev/sda rw", QByteArray("/a\\")},
        {"36 35 98:0 / /a\\04 rw - ext3 /dev/sda rw", QByteArray("/a\\04")},
        {"36 35 98:0 / /a\\400 rw - ext3 /dev/sda rw", QByteArray("/a\\400")},
        {"36 35 98:0 / /\xff\xfe rw - ext3 /dev/sda rw", QByteArray("/\xff\xfe")},
        {"36 35 98:0 / /a rw - - /dev/sda rw", QByteArray("/a")},   // a type named "-"
        {"36 35 98:0 / " + huge + " rw - ext3 /dev/sda rw", huge},
    };
    for (const Case& c : cases) {
        const QList<Volumes::Mount> mounts = Volumes::parseMountInfo(c.line + "\n");
        if (!c.point) {
            EXPECT_TRUE(mounts.isEmpty()) << c.line.left(80).constData();
        } else {
            ASSERT_EQ(mounts.size(), 1) << c.line.left(80).constData();
            EXPECT_EQ(mounts[0].mountPoint, *c.point) << c.line.left(80).constData();
        }
    }
}

TEST(MountTable, OnlyTheVolumesAPersonWouldLookForAreVisible) {
    const QByteArray table =
        "22 28 0:21 / /proc rw - proc proc rw\n"
        "23 28 0:22 / /sys rw - sysfs sysfs rw\n"
        "24 28 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
        "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
        "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "29 28 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
        "30 28 8:3 / /home rw - ext4 /dev/sda3 rw\n"
        "31 28 0:30 / /run rw - tmpfs tmpfs rw\n"
        "32 31 0:31 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
        "33 28 7:4 / /snap/core/1 ro - squashfs /dev/loop4 ro\n"
        "34 28 8:17 / /media/u/USB rw - vfat /dev/sdb1 rw\n"
        "35 31 8:33 / /run/media/u/Disk rw - exfat /dev/sdc1 rw\n"
        "36 28 0:40 / /mnt/nas rw - nfs4 nas:/share rw\n"
        "37 28 8:3 /u/data /srv/data rw - ext4 /dev/sda3 rw\n"            // a folder of /home again
        "38 28 8:2 /etc/hosts /etc/hosts rw - ext4 /dev/sda2 rw\n"
        "39 28 0:45 / /home/u/.cache/doc rw - fuse.sshfs host:/x rw\n"
        "40 28 8:49 / /mnt/old rw - ext4 /dev/sdd1 rw\n"
        "41 28 0:46 / /mnt/old rw - tmpfs tmpfs rw\n"                      // covers the disk
        "42 28 0:47 / /var/lib/docker/overlay2/m/merged rw - overlay overlay rw\n"
        "43 28 9:0 /@data /data rw - btrfs /dev/md0 rw\n";                 // only mounted this way
    EXPECT_EQ(Volumes::visibleMountPoints(Volumes::parseMountInfo(table)),
              (QList<QByteArray>{"/", "/home", "/media/u/USB", "/run/media/u/Disk", "/mnt/nas", "/data"}));

    const QList<Volumes::Mount> mounts = Volumes::parseMountInfo(table);
    EXPECT_EQ(Volumes::mountAt(mounts, "/mnt/old")->type, "tmpfs");
    EXPECT_TRUE(Volumes::isNetworkMount(*Volumes::mountAt(mounts, "/mnt/nas")));
    EXPECT_TRUE(Volumes::isNetworkMount(*Volumes::mountAt(mounts, "/home/u/.cache/doc")));
    EXPECT_FALSE(Volumes::isNetworkMount(*Volumes::mountAt(mounts, "/home")));
    EXPECT_EQ(pointsOf(mounts).size(), 20);
}

TEST(MountTable, LabelsComeBackFromUdevsEscapes) {
    EXPECT_EQ(Volumes::decodeDeviceLinkName("Backup\\x20Disk"), "Backup Disk");
    EXPECT_EQ(Volumes::decodeDeviceLinkName("a\\x2fb"), "a/b");
    EXPECT_EQ(Volumes::decodeDeviceLinkName("caf\\xc3\\xa9"), QString::fromUtf8("café"));
    EXPECT_EQ(Volumes::decodeDeviceLinkName("odd\\xzz\\x"), "odd\\xzz\\x");
}

// A shell in a mount namespace of its own mounts a tmpfs when told to; the monitor watches that
// shell's mount table, so nothing outside the test sees the mount.
TEST(MountMonitor, AMountInTheWatchedTableIsReported) {
    QProcess shell;
    shell.start("unshare", {"--mount", "--propagation", "private", "sh", "-c",
                            "echo ready; read go; mount -t tmpfs tarnwell-test /mnt && echo mounted; read end"});
    // Generous deadlines: on a busy machine the shell may take seconds to start and to mount, and a
    // skip for slowness would pass without looking.
    if (!shell.waitForStarted(60000) || !shell.waitForReadyRead(60000) || !shell.readAll().contains("ready"))
        GTEST_SKIP() << "no private mount namespace here";
    const QByteArray table = "/proc/" + QByteArray::number(shell.processId()) + "/mountinfo";
    Volumes::MountMonitor monitor(table, {}, 10);
    ASSERT_TRUE(monitor.watching());
    QSignalSpy changed(&monitor, &Volumes::MountMonitor::changed);
    QTest::qWait(50);
    EXPECT_EQ(changed.count(), 0);

    shell.write("go\n");
    if (!shell.waitForReadyRead(60000) || !shell.readAll().contains("mounted")) {
        shell.kill();
        shell.waitForFinished();
        GTEST_SKIP() << "mounting is not allowed here";
    }
    EXPECT_TRUE(changed.wait(60000));
    shell.write("end\n");
    shell.waitForFinished(60000);
}

// The size is every block; used is what files take and free what a user may still write, so the
// blocks the file system keeps back for the system count as neither, as df counts them.
TEST(VolumeCapacity, ReservedBlocksCountAsNeitherUsedNorFree) {
    struct Case {
        quint64 blocks, freeBlocks, availableBlocks;
        qint64 total, used, available;
    };
    const Case cases[] = {
        {1000, 800, 750, 1000 * 4096, 200 * 4096, 750 * 4096},  // 5% kept back: 200 used, 750 free
        {1000, 1000, 1000, 1000 * 4096, 0, 1000 * 4096},        // nothing kept back (tmpfs)
        {1000, 1200, 1000, 1000 * 4096, 0, 1000 * 4096},        // more free than blocks: none used
    };
    for (const Case& c : cases) {
        const Volumes::Capacity capacity = Volumes::capacityFromBlocks(c.blocks, c.freeBlocks, c.availableBlocks, 4096);
        EXPECT_EQ(capacity.total, c.total) << c.blocks << " " << c.freeBlocks << " " << c.availableBlocks;
        EXPECT_EQ(capacity.used, c.used) << c.blocks << " " << c.freeBlocks << " " << c.availableBlocks;
        EXPECT_EQ(capacity.available, c.available) << c.blocks << " " << c.freeBlocks << " " << c.availableBlocks;
    }
}

// A labelled ext4 disk that keeps a fifth of its blocks back, made from an image. Its label is
// read from the image itself; then a shell in a mount namespace of its own mounts it (nothing
// outside the test sees the mount, and no /dev/disk links exist for it) and says what df reads:
// the card's size, used and free figures are df's Size, Used and Avail, and its bar df's Use%.
TEST(VolumeCapacity, ALabelledDiskReadsAsDfAndItsLabelSay) {
    const QString mkfs = QStandardPaths::findExecutable("mkfs.ext4", {"/usr/sbin", "/sbin"});
    if (mkfs.isEmpty()) GTEST_SKIP() << "no mkfs.ext4";
    TestDir dir({"mount/"});
    QFile image(dir.path("disk.img"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly) && image.resize(8 << 20));
    image.close();
    QProcess make;
    make.start(mkfs, {"-q", "-F", "-m", "20", "-L", "Holiday Photos", image.fileName()});
    ASSERT_TRUE(make.waitForFinished(30000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
    EXPECT_EQ(Volumes::fileSystemLabel(QFile::encodeName(image.fileName())), "Holiday Photos");
    EXPECT_EQ(Volumes::fileSystemLabel(QFile::encodeName(dir.path("mount"))), std::nullopt);

    const QByteArray point = QFile::encodeName(dir.path("mount"));
    QProcess shell;
    shell.start("unshare", {"--mount", "--propagation", "private", "sh", "-c",
                            "mount -o loop \"$0\" \"$1\" && echo mounted && df -B1 --output=size,used,avail,pcent \"$1\" | tail -n 1;"
                            " read end",
                            image.fileName(), dir.path("mount")});
    if (!shell.waitForStarted(3000) || !QTest::qWaitFor([&] { return shell.canReadLine() || shell.state() != QProcess::Running; }, 10000) ||
        !shell.readLine().startsWith("mounted")) {
        shell.kill();
        shell.waitForFinished();
        GTEST_SKIP() << "mounting a disk image is not allowed here";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.canReadLine(); }, 10000));
    const QList<QByteArray> df = shell.readLine().simplified().split(' ');
    ASSERT_EQ(df.size(), 4);
    const qint64 size = df[0].toLongLong(), used = df[1].toLongLong(), available = df[2].toLongLong();
    const int percent = df[3].chopped(1).toInt();
    ASSERT_GT(size, used + available) << "a fifth is kept back";

    const QByteArray inside = "/proc/" + QByteArray::number(shell.processId()) + "/root";
    const std::optional<Volumes::Capacity> capacity = Volumes::Probe::live().capacity(inside + point);
    ASSERT_TRUE(capacity);
    StorageVolume volume;
    volume.total = capacity->total;
    volume.free = capacity->available;
    volume.usedSpace = capacity->used;
    EXPECT_EQ(volume.total, size);
    EXPECT_EQ(volume.used(), used);
    EXPECT_EQ(volume.free, available);
    // df rounds its percentage up; the bar keeps the fraction itself.
    const double bar = storageCardTexts(volume).barValue;
    EXPECT_GT(bar, percent - 1 - 1e-9);
    EXPECT_LE(bar, percent + 1e-9);
    const std::optional<QByteArray> table = Volumes::readMountTable(inside.chopped(4) + "mountinfo");
    ASSERT_TRUE(table);
    const QList<Volumes::Mount> mounts = Volumes::parseMountInfo(*table);
    const Volumes::Mount* mount = Volumes::mountAt(mounts, point);
    ASSERT_TRUE(mount);
    EXPECT_EQ(Volumes::Probe::live().device(*mount).label, "Holiday Photos");

    shell.write("end\n");
    shell.waitForFinished(3000);
}
