#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

// Any program on the bus may ask for thousands of folders: the first hundred open a few at a
// time, the caller has its answer and the window handles events while they open, and the status
// line says that the others were not opened.
TEST_F(FileManagerBus, AFloodOfFoldersOpensAHundredWhileTheWindowKeepsAnswering) {
    ASSERT_TRUE(service->registerOn(serving));
    // In memory where there is such a file system: removing 3000 folders from a disk can take
    // longer than the whole test.
    const QTemporaryDir many((QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) + "/many-XXXXXX");
    QStringList uris;
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(QDir(many.path()).mkdir(QString::number(i)));
        uris.append(QUrl::fromLocalFile(many.filePath(QString::number(i))).toString());
    }

    QDBusConnection asking = QDBusConnection::connectToBus(bus.address, "asking");
    QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                          "org.freedesktop.FileManager1", "ShowFolders");
    message << uris << QString();
    QDBusPendingCallWatcher watcher(asking.asyncCall(message));
    qsizetype tabsAtAnswer = -1, tabsAtNextEvent = -1;
    const auto tabs = [&] { return delegate->windows.isEmpty() ? 0 : delegate->windows.first()->tabs.size(); };
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] {
        tabsAtAnswer = tabs();
        QTimer::singleShot(0, delegate.get(), [&] { tabsAtNextEvent = tabs(); });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabsAtNextEvent >= 0; }, 60000));
    EXPECT_FALSE(watcher.isError()) << watcher.error().message().toStdString();
    EXPECT_LT(tabsAtAnswer, 100);
    EXPECT_LT(tabsAtNextEvent, 100);

    ASSERT_EQ(delegate->windows.size(), 1);
    Explorer* window = delegate->windows.first();
    const QString refusal = "Only the first 100 requested folders were opened";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->status->text() == refusal; }, 60000)) << window->status->text().toStdString();
    ASSERT_EQ(window->tabs.size(), 100);
    EXPECT_EQ(window->tabs.first().url.toLocalFile(), many.filePath("0"));
    EXPECT_EQ(window->current().toLocalFile(), many.filePath("99"));
}

// A call naming thousands of items of one folder, every other one of it: the first items one
// call may name are shown selected, and the call is answered (16384 separate rows kept the
// window busy for minutes).
TEST_F(FileManagerBus, ManyItemsOfOneFolderAreBoundedAndShownSelected) {
    ASSERT_TRUE(service->registerOn(serving));
    const QTemporaryDir folder((QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) + "/items-XXXXXX");
    QStringList uris;
    for (int i = 0; i < 16384; ++i) {
        for (const char* kind : {"a", "b"}) {
            QFile file(folder.filePath(QStringLiteral("%1-%2").arg(i, 5, 10, QChar('0')).arg(kind)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        uris.append(QUrl::fromLocalFile(folder.filePath(QStringLiteral("%1-a").arg(i, 5, 10, QChar('0')))).toString());
    }
    ASSERT_TRUE(call("ShowItems", uris));
    ASSERT_EQ(delegate->windows.size(), 1);
    Explorer* window = delegate->windows.last();
    EXPECT_EQ(window->current().toLocalFile(), folder.path());
    const QList<Entry> selected = window->selected();
    ASSERT_EQ(selected.size(), FileManagerService::maximumItems);
    EXPECT_EQ(selected.first().name(), "00000-a");
    EXPECT_EQ(selected.last().name(), QStringLiteral("%1-a").arg(FileManagerService::maximumItems - 1, 5, 10, QChar('0')));
}

TEST_F(FileManagerBus, ANameHeldByAnotherFileManagerIsLeftToIt) {
    QDBusConnection other = QDBusConnection::connectToBus(bus.address, "other");
    ASSERT_TRUE(other.registerService("org.freedesktop.FileManager1"));
    EXPECT_FALSE(service->registerOn(serving));
    QDBusConnection::disconnectFromBus("other");
}

}  // namespace
