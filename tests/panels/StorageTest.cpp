/*
 * Checks how mounted volumes are read, worded and drawn, from a mount table down to the storage
 * window's Open buttons. The reading tests pass table text and a FakeSystem probe to
 * StorageVolume::read, so their results do not depend on the machine's disks; one last check reads
 * the live table. The window tests replace the controller's reader with a lambda returning
 * ready-made volumes, then wait for the state line to show the expected count before looking at
 * cards. A reload reads on the shared thread pool and its answer comes back through the event
 * loop, so these tests must let events run.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QLabel>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>

#include "common/QtPrinters.h"
#include "chrome/ControlBuilders.h"
#include "common/TestDir.h"
#include "common/Waiting.h"
#include "explorer/Explorer.h"
#include "panels/StorageOverview.h"
#include "panels/StorageVolume.h"
#include "platform/Dialogs.h"
#include "platform/Volumes.h"

namespace {

// The system as a fixture: capacities by mount point, device facts by source.
struct FakeSystem {
    // Keyed by the decoded mount point, so a name with a space is stored with the space and not
    // its escape.
    QHash<QByteArray, Volumes::Capacity> capacities;
    // Keyed by the source column of the table. A source missing here yields a default-constructed
    // Device, as for the NFS share and the rclone remote below.
    QHash<QByteArray, Volumes::Device> devices;

    // The lambdas hold this and look things up when called, so the FakeSystem must outlive the
    // probe and may not be moved meanwhile.
    Volumes::Probe probe() const {
        return Volumes::Probe{
            [this](const QByteArray& path) -> std::optional<Volumes::Capacity> {
                // value() alone would turn a missing entry into a default Capacity, and "not
                // reported" could no longer be told from real figures.
                if (!capacities.contains(path)) return std::nullopt;
                return capacities.value(path);
            },
            [this](const Volumes::Mount& mount) { return devices.value(mount.source); }};
    }
};

// The default figures give 1000 - 400 = 600 used, which is 60%. The fields local and usedSpace
// keep their own defaults, so a test that cares about them sets them afterwards.
StorageVolume volume(const QString& path, const QString& name, std::optional<qint64> total = 1000,
                     std::optional<qint64> free = 400) {
    StorageVolume made;
    made.url = QUrl::fromLocalFile(path);
    made.name = name;
    made.total = total;
    made.free = free;
    made.internalDisk = path == "/";
    return made;
}

// The search goes through nested widgets too. Leaving out empty labels matters to cardNames, which
// takes the first text found as the card's name.
QStringList labelTexts(QWidget* card) {
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts.append(label->text());
    return texts;
}

QStringList cardNames(const StorageOverviewController& controller) {
    QStringList names;
    // value(0) gives an empty string for a card without any text, where indexing an empty list
    // would be an error.
    for (QWidget* card : controller.list->cards()) names.append(labelTexts(card).value(0));
    return names;
}

// qWaitFor runs the event loop while it waits, which lets a finished read reach the controller. It
// returns false after five seconds, so callers wrap it in ASSERT_TRUE.
bool shows(const StorageOverviewController& controller, const QString& state) {
    return QTest::qWaitFor([&] { return controller.state->text() == state; }, 5000);
}

}  // namespace

TEST(StorageVolumes, ReadFromAMountTableWithTheRootFirstThenByName) {
    // In this table format a space in a path is written as \040, exactly three octal digits:
    // "Disk\04010" is "Disk 10" and "Disk\0402" is "Disk 2". The third column is the device
    // number, and the two twin lines share 8:33.
    const QByteArray table =
        "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "30 28 8:17 / /media/u/Disk\\04010 rw - ext4 /dev/sdb1 rw\n"
        "31 28 8:18 / /media/u/Disk\\0402 rw - ext4 /dev/sdb2 rw\n"
        "32 28 0:40 / /mnt/nas rw - nfs4 nas:/share rw\n"
        "33 28 8:33 / /media/u/Twin rw - ext4 /dev/sdc1 rw\n"
        "34 28 8:33 / /mnt/twin-again rw - ext4 /dev/sdc1 rw\n"
        "35 28 8:49 / /media/u/sdd rw - ext4 /dev/sdd1 rw\n"
        "36 28 0:41 / /mnt/plain rw - fuse.rclone remote: rw\n";
    FakeSystem system;
    // A capacity without its used figure is taken as total - free.
    const std::optional<qint64> untold;
    // The figures are total, free and used. "Disk 10", "sdd" and "plain" are left out on purpose:
    // they must still be listed, just without figures.
    system.capacities = {{"/", {500'000'000'000, 290'000'000'000, untold}},
                         {"/media/u/Disk 2", {100, 300, untold}},
                         {"/mnt/nas", {1000, 500, 300}},  // 200 kept back for the system
                         {"/media/u/Twin", {10, 5, 5}},
                         {"/mnt/twin-again", {10, 5, 5}}};
    // The label "photos" replaces the folder name "sdd" in the result, while the root stays "File
    // System" despite its label "Ubuntu".
    system.devices = {{"/dev/sda2", {QStringLiteral("Ubuntu"), QStringLiteral("ROOT-UUID"), true}},
                      {"/dev/sdb1", {std::nullopt, std::nullopt, false}},
                      {"/dev/sdb2", {std::nullopt, std::nullopt, false}},
                      {"/dev/sdc1", {std::nullopt, QStringLiteral("TWIN-UUID"), false}},
                      {"/dev/sdd1", {QStringLiteral("photos"), QStringLiteral("PHOTO-UUID"), true}}};
    const QList<StorageVolume> volumes = StorageVolume::read(table, system.probe());

    // Order is part of the result. After the root, digits compare by value (Disk 2 before Disk 10)
    // and case is ignored (plain before Twin).
    QStringList names, paths;
    for (const StorageVolume& v : volumes) {
        names.append(v.name);
        paths.append(v.url.toLocalFile());
    }
    // The root's own line in the table goes as a duplicate; of two mounts of one volume the
    // first listed stays.
    EXPECT_EQ(names, (QStringList{"File System", "Disk 2", "Disk 10", "nas", "photos", "plain", "Twin"}));
    EXPECT_EQ(paths, (QStringList{"/", "/media/u/Disk 2", "/media/u/Disk 10", "/mnt/nas", "/media/u/sdd",
                                  "/mnt/plain", "/media/u/Twin"}));

    const StorageVolume& root = volumes[0];
    EXPECT_TRUE(root.local && root.internalDisk);
    // No used figure was given, so this is 500 - 290 = 210 billion bytes.
    EXPECT_EQ(root.used(), 210'000'000'000);
    // 100 - 300 would be -200; the result stops at zero.
    EXPECT_EQ(volumes[1].used(), 0);                  // more free than total
    EXPECT_FALSE(volumes[2].total || volumes[2].free || volumes[2].used());  // no capacity reported
    // The reported figure wins over total - free, which would give 1000 - 500 = 500.
    EXPECT_EQ(volumes[3].used(), 300);
    EXPECT_FALSE(volumes[3].local);                   // NFS
    EXPECT_FALSE(volumes[3].internalDisk);
    // Mounted below /media, yet internal: the device's flag decides, not the path.
    EXPECT_TRUE(volumes[4].internalDisk);
    EXPECT_FALSE(volumes[5].local);                   // rclone
    EXPECT_FALSE(volumes[1].internalDisk);
}

TEST(StorageVolumes, AnUnreadableTableGivesTheRootAlone) {
    FakeSystem system;
    system.capacities = {{"/", {100, 40, 60}}};
    // A missing table and an empty one are separate inputs that must give the same single volume.
    for (const std::optional<QByteArray>& table : {std::optional<QByteArray>(), std::optional<QByteArray>("")}) {
        const QList<StorageVolume> volumes = StorageVolume::read(table, system.probe());
        ASSERT_EQ(volumes.size(), 1);
        EXPECT_EQ(volumes[0].url, QUrl::fromLocalFile("/"));
        EXPECT_EQ(volumes[0].name, "File System");
        EXPECT_TRUE(volumes[0].local && volumes[0].internalDisk);
        EXPECT_EQ(volumes[0].used(), 60);
    }
    // The machine's own table always gives the root first, whatever else is mounted.
    const QList<StorageVolume> live = StorageVolume::read();
    ASSERT_FALSE(live.isEmpty());
    EXPECT_EQ(live[0].url, QUrl::fromLocalFile("/"));
}

TEST(StorageOverview, CardLinesAndBarsFollowTheFigures) {
    struct Case {
        std::optional<qint64> total, free;
        bool local, internal;
        QString detail;
        double bar;
        QString symbol;
        // No figure and a figure of zero differ. With total 1000 and free 0, none means 1000 used
        // and a full bar, while 0 leaves used + free at zero, so there is no share to show.
        std::optional<qint64> usedSpace = std::nullopt;  // none: total - free
    };
    // The percentage in the text is cut to a whole number while the bar keeps the fraction: 379 of
    // 1000 reads "37% used" with a bar of 37.9. Sizes count in thousands and are rounded, so 1500
    // bytes read "2 KB".
    const Case cases[] = {
        {500'000'000'000, 290'000'000'000, true, true,
         "42% used  \u2022  210 GB used  \u2022  290 GB free  \u2022  500 GB total", 42, "internaldrive"},
        {1000, 621, true, false, "37% used  \u2022  379 bytes used  \u2022  621 bytes free  \u2022  1 KB total", 37.9,
         "externaldrive"},
        {1000, 1500, false, true, "0% used  \u2022  0 bytes used  \u2022  2 KB free  \u2022  1 KB total", 0, "network"},
        {1000, 0, true, true, "100% used  \u2022  1 KB used  \u2022  0 bytes free  \u2022  1 KB total", 100, "internaldrive"},
        // Blocks kept back for the system are neither used nor free: the bar is used / (used + free).
        {1000, 700, true, true, "26% used  \u2022  250 bytes used  \u2022  700 bytes free  \u2022  1 KB total",
         250.0 / 950.0 * 100.0, "internaldrive", 250},
        {1000, 950, true, true, "0% used  \u2022  0 bytes used  \u2022  950 bytes free  \u2022  1 KB total", 0,
         "internaldrive", 0},
        {1000, 0, true, true, "Storage information unavailable", 0, "internaldrive", 0},  // all of it kept back
        {0, 0, true, true, "Storage information unavailable", 0, "internaldrive"},
        {std::nullopt, 10, true, true, "Storage information unavailable", 0, "internaldrive"},
        {1000, std::nullopt, true, true, "Storage information unavailable", 0, "internaldrive"},
    };
    for (const Case& c : cases) {
        StorageVolume v = volume("/mnt/x", "Data", c.total, c.free);
        v.usedSpace = c.usedSpace;
        v.local = c.local;
        v.internalDisk = c.internal;
        const StorageCardTexts texts = storageCardTexts(v);
        EXPECT_EQ(texts.detail, c.detail);
        EXPECT_DOUBLE_EQ(texts.barValue, c.bar) << c.detail.toStdString();
        // Being remote outranks being internal: the third row has local false and internal true,
        // and expects "network".
        EXPECT_EQ(storageSymbolName(v), c.symbol) << c.detail.toStdString();
        // The label repeats the number before the first percent sign, so "42% used ..." expects
        // "Data: 42 percent used". The "unavailable" text does not contain "used" and expects no
        // label.
        if (c.detail.contains("used"))
            EXPECT_EQ(texts.barLabel, "Data: " + c.detail.section('%', 0, 0) + " percent used");
        else
            EXPECT_FALSE(texts.barLabel.has_value());
    }
}

TEST(StorageOverview, DrawsACardPerVolumeWithItsPathShortenedInTheMiddle) {
    const QString longPath = "/media/u/" + QString(40, 'a') + "/" + QString(40, 'b') + "/" + QString(40, 'c') + "/end";
    StorageOverviewController controller;
    // Set before the first reload, so that the machine's own mounts do not end up on the cards.
    controller.reader = [longPath] { return QList<StorageVolume>{volume(longPath, "Long")}; };
    EXPECT_EQ(controller.window()->windowTitle(), "Storage");
    EXPECT_EQ(controller.state->text(), "Reading connected drives\u2026");
    controller.showWindow();
    controller.reload();
    ASSERT_TRUE(shows(controller, "1 mounted volume"));
    ASSERT_EQ(controller.list->cards().size(), 1);
    QWidget* card = controller.list->cards().first();
    EXPECT_TRUE(labelTexts(card).contains("60% used  \u2022  600 bytes used  \u2022  400 bytes free  \u2022  1 KB total"));

    // text() still returns the whole path after shortening, which is why the label can be found by
    // it; shownText() is what appears on screen.
    TextLabel* path = nullptr;
    for (auto* label : card->findChildren<TextLabel*>())
        if (label->text() == longPath) path = label;
    ASSERT_TRUE(path);
    EXPECT_EQ(path->toolTip(), longPath);
    // The path is shortened to fit the label's width, so the layout must have given it one first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return path->width() > 0; }, 30000));
    const QString shown = path->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith("/media/u/") && shown.endsWith("/end")) << shown.toStdString();
}

TEST(StorageOverview, OnlyTheLatestReadIsDrawnAndAMountReadsAgain) {
    // Atomic because the readers run on pool threads while the test looks on from the main thread.
    std::atomic<int> calls = 0;
    std::atomic<bool> firstDone = false;
    QSemaphore firstMayFinish;
    // Whatever happens, the held read ends before the test does.
    const std::shared_ptr<void> release(nullptr, [&](void*) {
        // The deleter runs even for a null pointer, so this also happens when a failed ASSERT
        // leaves the test early. Without the release, the held reader would keep a pool thread
        // blocked and still refer to locals that are gone.
        if (!firstDone) firstMayFinish.release();
        QThreadPool::globalInstance()->waitForDone(5000);
    });
    bool mounted = false;
    StorageOverviewController controller;
    // Each read takes the reader of its own reload: the first is held back until the second
    // has been drawn.
    controller.reader = [&] {
        firstMayFinish.acquire();
        firstDone = true;
        return QList<StorageVolume>{volume("/", "Stale")};
    };
    controller.reload();
    controller.reader = [&] {
        ++calls;
        QList<StorageVolume> volumes{volume("/", "File System"), volume("/media/u/A", "A")};
        if (mounted) volumes.append(volume("/media/u/B", "B"));
        return volumes;
    };
    controller.reload();
    // The machine's own mounts and unmounts (other tests mount volumes) are told as well, each
    // one more read.
    int notices = 0;
    QObject::connect(&Volumes::MountMonitor::shared(), &Volumes::MountMonitor::changed, &controller, [&] { ++notices; });
    ASSERT_TRUE(shows(controller, "2 mounted volumes"));
    firstMayFinish.release();
    // Once the pool is through, the held read's answer waits among the events, and is taken now.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    ASSERT_TRUE(firstDone.load());
    // Delivers the held answer, so the next check shows that it was discarded and not merely still
    // on its way.
    QCoreApplication::processEvents();
    EXPECT_FALSE(cardNames(controller).contains("Stale"));
    EXPECT_NE(controller.state->text(), "1 mounted volumes");
    ASSERT_TRUE(shows(controller, "2 mounted volumes"));
    EXPECT_EQ(cardNames(controller), (QStringList{"File System", "A"}));

    // A mount, an unmount or a new label is told by the process's monitor.
    mounted = true;
    // Emitted by hand in place of a real mount; the counter connected above counts it like any
    // other notice.
    Q_EMIT Volumes::MountMonitor::shared().changed();
    ASSERT_TRUE(shows(controller, "3 mounted volumes"));
    EXPECT_EQ(cardNames(controller), (QStringList{"File System", "A", "B"}));
    // The 1 is the second reload, since the held reader does not count itself. With no outside
    // mounts, the emit above makes one notice and two calls. It waits because a notice's read may
    // still be running.
    EXPECT_TRUE(waitUntil([&] { return calls.load() == 1 + notices; }))
        << calls.load() << " reads for one reload and " << notices << " notices";
}

TEST(StorageOverview, OpenShowsTheVolumeInItsWindowAndTheWindowClosesWithIt) {
    TestDir dir({"start/", "volume/a.txt"});
    Dialogs::startScript();
    Dialogs::clearRecords();
    auto window = std::make_unique<Explorer>(QUrl::fromLocalFile(dir.path("start")));
    window->showStorageOverview();
    // A QPointer turns null when its object is destroyed, which the last check relies on.
    QPointer<StorageOverviewController> controller = window->storageOverview;
    ASSERT_TRUE(controller);
    const QString gone = dir.path("unmounted");
    const QString mounted = dir.path("volume");
    // The path "unmounted" was not created in the test folder, so its card stands for a volume
    // that went away after the read.
    controller->reader = [mounted, gone] { return QList<StorageVolume>{volume(mounted, "Volume"), volume(gone, "Gone")}; };
    window->showStorageOverview();
    EXPECT_EQ(window->storageOverview, controller);  // the same window, read again
    EXPECT_TRUE(controller->window()->isVisible());
    ASSERT_TRUE(shows(*controller, "2 mounted volumes"));

    // Looks the card up at each click, because a new read may have replaced the widgets.
    const auto openButton = [&](int card) { return controller->list->cards()[card]->findChild<StorageOpenButton*>(); };
    openButton(0)->click();
    EXPECT_EQ(window->current(), QUrl::fromLocalFile(dir.path("volume")));
    openButton(1)->click();  // unmounted since the read: the window says so and stays
    // One record in all also proves that opening the first volume raised no dialog.
    ASSERT_EQ(Dialogs::records().size(), 1);
    EXPECT_EQ(Dialogs::records()[0].title, "Folder not found");
    EXPECT_EQ(window->current(), QUrl::fromLocalFile(dir.path("volume")));

    // Closing the storage window keeps it for the next click; closing the explorer window
    // closes it for good, so no Open button outlives the window it opens volumes in.
    controller->window()->close();
    window->showStorageOverview();
    EXPECT_TRUE(controller->window()->isVisible());
    ASSERT_TRUE(shows(*controller, "2 mounted volumes"));
    window->close();
    // Checked before the explorer is destroyed: closing it is enough to take the storage window
    // off the screen.
    EXPECT_FALSE(controller->window()->isVisible());
    window.reset();
    EXPECT_FALSE(controller);
    Dialogs::stopScript();
}
