#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>

#include <memory>

#include "common/NativeFiles.h"
#include "common/QtPrinters.h"
#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/Recorded.h"
#include "fileops/TransferProgressEdge.h"
#include "phone/SimulatedPhoneTest.h"

namespace {

// Phone items dropped on a local list come down from a real phonewire serving a simulated phone,
// with the window busy and its progress bar running meanwhile.
class PhoneDrops : public SimulatedPhoneTest {
protected:
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    std::unique_ptr<ExplorerFixture> fixture;
    QList<PhoneItem> items;

    void SetUp() override {
        const quint32 internal = phone.addStorage("Internal shared storage");
        const quint32 trip = phone.addFolder(internal, phoneRootId, "Trip");
        const quint32 photo = phone.addFile(internal, trip, "a.jpg", "jpeg bytes");
        (void)photo;
        const quint32 note = phone.addFile(internal, phoneRootId, "b.txt", "from the phone");
        usePhone();
        items = {PhoneItem(trip, internal, "Trip", true, 0), PhoneItem(note, internal, "b.txt", false, 14)};
        // Only now: a window looks for a phone as it opens, starting phonewire on the bridge's
        // thread with the environment of that moment, which the phone's set-up changes.
        fixture = std::make_unique<ExplorerFixture>(QStringList{"into/", "b.txt"});
    }
};

TEST_F(PhoneDrops, ItemsComeDownIntoTheFolderAndAClashStopsWithItsSentence) {
    const ExplorerFixture& f = *fixture;
    Explorer& window = *f.window;
    ASSERT_TRUE(window.downloadDroppedPhoneItems(items, QUrl::fromLocalFile(f.dir.path("into"))));
    EXPECT_TRUE(window.busy());
    EXPECT_TRUE(window.transferProgress->running);
    waitUntil([&] { return !window.busy(); });
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("into/Trip/a.jpg"))), "jpeg bytes");
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("into/b.txt"))), "from the phone");
    EXPECT_TRUE(recorded("alert").isEmpty());

    // Into the folder shown, where "b.txt" is taken: the folder before it still comes down.
    ASSERT_TRUE(window.downloadDroppedPhoneItems(items, window.current()));
    waitUntil([&] { return !window.busy(); });
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "Copy from phone");
    EXPECT_EQ(recorded("alert")[0].text, "b.txt already exists. Nothing was overwritten.");
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("b.txt"))), "b.txt");
    EXPECT_TRUE(f.shownNames().contains("Trip")) << "the listing was refreshed";
    EXPECT_FALSE(window.fileUndo.has_value()) << "a phone download has no undo";
}

}  // namespace
