#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

#include "app/AppDelegate.h"
#include "app/FileManagerService.h"
#include "common/PrivateBus.h"
#include "common/QtPrinters.h"
#include "common/ScopedHome.h"
#include "explorer/Explorer.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"
#include "platform/Workspace.h"

namespace {

struct FileManagerBus : ::testing::Test {
    ScopedHome home;
    PrivateBus bus;
    TestDir dir{{"folder/", "folder/item.txt", "other/"}};
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();
    std::unique_ptr<FileManagerService> service;
    QDBusConnection serving{QString()};

    void SetUp() override {
        if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        Defaults::resetForTesting();
        delegate->install();
        delegate->didFinishLaunching = true;
        Dialogs::startScript();
        serving = QDBusConnection::connectToBus(bus.address, "serving");
        service = std::make_unique<FileManagerService>(delegate.get());
    }
    void TearDown() override {
        Dialogs::stopScript();
        service.reset();
        delegate.reset();
        QDBusConnection::disconnectFromBus("serving");
        QDBusConnection::disconnectFromBus("asking");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Another program's call, answered while the test waits.
    bool call(const QString& method, const QStringList& uris) {
        QDBusConnection asking = QDBusConnection::connectToBus(bus.address, "asking");
        QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                              "org.freedesktop.FileManager1", method);
        message << uris << QString();
        QDBusPendingCall pending = asking.asyncCall(message, 5000);
        return QTest::qWaitFor([&] { return pending.isFinished(); }, 5000) && !pending.isError();
    }
    QStringList selectedNames() const {
        QStringList names;
        for (const Entry& entry : delegate->windows.last()->selected()) names.append(entry.name());
        return names;
    }
};

TEST_F(FileManagerBus, OtherProgramsShowFoldersAndItemsHere) {
    ASSERT_TRUE(service->registerOn(serving));
    const QString item = QUrl::fromLocalFile(dir.path("folder/item.txt")).toString();
    ASSERT_TRUE(call("ShowItems", {item, "https://example.com/x", "file://elsewhere/etc/passwd", "not a uri"}));
    ASSERT_EQ(delegate->windows.size(), 1);
    EXPECT_EQ(delegate->windows.last()->current().toLocalFile(), dir.path("folder"));
    EXPECT_EQ(selectedNames(), QStringList{"item.txt"});

    ASSERT_TRUE(call("ShowFolders", {QUrl::fromLocalFile(dir.path("other")).toString()}));
    EXPECT_EQ(delegate->windows.last()->current().toLocalFile(), dir.path("other"));

    ASSERT_TRUE(call("ShowItemProperties", {item}));
    EXPECT_EQ(delegate->windows.last()->current().toLocalFile(), dir.path("folder"));
    EXPECT_EQ(delegate->windows.last()->propertiesWindows.size(), 1);
}

// Show in Folder asks the desktop's file manager; while that is us, we answer it ourselves
// without a round trip to our own service.
TEST_F(FileManagerBus, RevealNeverCallsOurOwnService) {
    ASSERT_TRUE(service->registerOn(serving));
    int fellBack = 0;
    Workspace::reveal({QUrl::fromLocalFile(dir.path("folder/item.txt"))}, [&] { ++fellBack; }, serving, 300);
    QTest::qWait(100);
    EXPECT_EQ(fellBack, 1);
    EXPECT_TRUE(delegate->windows.isEmpty()) << "our service was not called";
}

TEST_F(FileManagerBus, ANameHeldByAnotherFileManagerIsLeftToIt) {
    QDBusConnection other = QDBusConnection::connectToBus(bus.address, "other");
    ASSERT_TRUE(other.registerService("org.freedesktop.FileManager1"));
    EXPECT_FALSE(service->registerOn(serving));
    QDBusConnection::disconnectFromBus("other");
}

}  // namespace
