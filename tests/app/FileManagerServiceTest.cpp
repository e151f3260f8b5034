#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDialog>
#include <memory>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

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
    // Another program's call.
    QDBusPendingCall send(const QString& method, const QStringList& uris) {
        QDBusConnection asking = QDBusConnection::connectToBus(bus.address, "asking");
        QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                              "org.freedesktop.FileManager1", method);
        message << uris << QString();
        return asking.asyncCall(message, patience);
    }
    // A call answered without an error. Waited for as long as a loaded machine takes: what is
    // waited for is the answer, never a fixed time.
    bool call(const QString& method, const QStringList& uris) {
        QDBusPendingCall pending = send(method, uris);
        return QTest::qWaitFor([&] { return pending.isFinished(); }, patience) && !pending.isError();
    }
    // Until what was asked for has opened.
    bool settled() {
        return QTest::qWaitFor([&] { return !delegate->externalRequestsWaiting(); }, patience);
    }
    static constexpr int patience = 240000;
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
    ASSERT_TRUE(settled());
    ASSERT_EQ(delegate->windows.size(), 1);
    EXPECT_EQ(delegate->windows.last()->current().toLocalFile(), dir.path("folder"));
    EXPECT_EQ(selectedNames(), QStringList{"item.txt"});

    ASSERT_TRUE(call("ShowFolders", {QUrl::fromLocalFile(dir.path("other")).toString()}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(delegate->windows.last()->current().toLocalFile(), dir.path("other"));

    ASSERT_TRUE(call("ShowItemProperties", {item}));
    ASSERT_TRUE(settled());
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabsAtNextEvent >= 0; }, patience));
    EXPECT_FALSE(watcher.isError()) << watcher.error().message().toStdString();
    EXPECT_LT(tabsAtAnswer, 100);
    EXPECT_LT(tabsAtNextEvent, 100);

    ASSERT_EQ(delegate->windows.size(), 1);
    Explorer* window = delegate->windows.first();
    // The call named more items than are looked at, and more folders than open.
    const QString refusal =
        "Only the first 1000 requested items were looked at. Only the first 100 requested folders were opened";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->status->text() == refusal; }, patience)) << window->status->text().toStdString();
    ASSERT_EQ(window->tabs.size(), 100);
    EXPECT_EQ(window->tabs.first().url.toLocalFile(), many.filePath("0"));
    EXPECT_EQ(window->current().toLocalFile(), many.filePath("99"));
}

// A call naming thousands of items of one folder, every other one of it: the first items one
// call may name are shown selected, the window says that the others were left out, and the
// call is answered (16384 separate rows kept the window busy for minutes).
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
    ASSERT_TRUE(settled());
    ASSERT_EQ(delegate->windows.size(), 1);
    Explorer* window = delegate->windows.last();
    EXPECT_EQ(window->current().toLocalFile(), folder.path());
    EXPECT_EQ(window->status->text(), "Only the first 1000 requested items were looked at");
    const QList<Entry> selected = window->selected();
    ASSERT_EQ(selected.size(), FileManagerService::maximumItems);
    EXPECT_EQ(selected.first().name(), "00000-a");
    EXPECT_EQ(selected.last().name(), QStringLiteral("%1-a").arg(FileManagerService::maximumItems - 1, 5, 10, QChar('0')));
}

// How many tabs a window gained at most between two looks, taken each turn of the event loop that
// a 5 ms timer is due in: a window that opens folders a few at a time, turn after turn, answers
// in between; one that opened a flood in one go would not. Counted, not timed, so a machine that
// takes the processor away for a while changes nothing.
struct TabsPerTurn {
    QTimer ticks;
    const Explorer* window;
    qsizetype last, most = 0;
    int turns = 0;
    explicit TabsPerTurn(const Explorer* shown) : window(shown), last(shown->tabs.size()) {
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [this] { look(); });
        ticks.start();
    }
    // Also once at the end: tabs opened since the last tick, in no turn at all, count too.
    void look() {
        const qsizetype now = window->tabs.size();
        most = std::max(most, now - last);
        if (now != last) ++turns;
        last = now;
    }
};

QString inMemory(const char* pattern) {
    return (QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/") : QDir::tempPath() + "/") + pattern;
}

// Many calls, each of them within the bound of one call: what waits is bounded, so at most a
// hundred folders open however many calls come, the calls beyond are refused saying why, and
// the window answers throughout. The calls all arrive while a modal window holds the openings
// back, as a flood arrives faster than folders open; without it, how many calls came in before
// the first hundred had opened would be up to the machine's load.
TEST_F(FileManagerBus, ThirtyCallsOfAHundredFoldersOpenAtMostAHundredWhileTheWindowAnswers) {
    ASSERT_TRUE(service->registerOn(serving));
    Explorer* window = delegate->newWindow();
    const QTemporaryDir many(inMemory("calls-XXXXXX"));
    QList<QStringList> calls(30);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(QDir(many.path()).mkdir(QString::number(i)));
        calls[i / 100].append(QUrl::fromLocalFile(many.filePath(QString::number(i))).toString());
    }
    auto modal = std::make_unique<QDialog>();
    modal->setWindowModality(Qt::ApplicationModal);
    modal->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, patience));
    QList<QDBusPendingCall> pending;
    for (const QStringList& uris : calls) pending.append(send("ShowFolders", uris));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(pending.begin(), pending.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
        },
        patience));
    EXPECT_EQ(window->tabs.size(), 1) << "nothing opens behind a modal window";

    TabsPerTurn opening(window);
    modal.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->externalRequestsWaiting(); }, patience));

    opening.look();

    qsizetype taken = 0;
    for (const QDBusPendingCall& answered : pending) {
        if (!answered.isError()) {
            ++taken;
            continue;
        }
        EXPECT_EQ(answered.error().name(), "org.freedesktop.DBus.Error.LimitsExceeded");
        EXPECT_EQ(answered.error().message(),
                  "Too many folders are waiting to open: at most 100 may wait at a time. Ask again once they have opened.");
    }
    ASSERT_EQ(delegate->windows.size(), 1);
    const qsizetype opened = window->tabs.size() - 1;
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(opened, taken * 100);
    EXPECT_LE(opening.most, 25) << "tabs opened in one turn of the event loop, in " << opening.turns << " turns";
}

// While folders wait (here behind a modal window), a call to show items of one of them gives
// it the newest selection instead of waiting beside it, also when no more folders may wait.
TEST_F(FileManagerBus, ShowingItemsOfAWaitingFolderReplacesItsSelection) {
    ASSERT_TRUE(service->registerOn(serving));
    Explorer* window = delegate->newWindow();
    const QTemporaryDir many(inMemory("waiting-XXXXXX"));
    QStringList folders;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(QDir(many.path()).mkdir(QString::number(i)));
        folders.append(QUrl::fromLocalFile(many.filePath(QString::number(i))).toString());
    }
    QStringList items;
    for (int i = 0; i < 20; ++i) {
        QFile file(many.filePath(QStringLiteral("99/item-%1").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        items.append(QUrl::fromLocalFile(file.fileName()).toString());
    }
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, patience));

    ASSERT_TRUE(call("ShowFolders", folders));
    EXPECT_FALSE(call("ShowFolders", {QUrl::fromLocalFile(dir.path("other")).toString()})) << "a hundred wait already";
    for (const QString& item : items) ASSERT_TRUE(call("ShowItems", {item}));
    EXPECT_EQ(delegate->pendingExternalRequests.size(), 1) << "the items joined the folder that waits";
    EXPECT_EQ(window->tabs.size(), 1) << "nothing opens behind a modal window";

    modal.close();
    ASSERT_TRUE(settled());
    ASSERT_EQ(window->tabs.size(), 101);
    ASSERT_EQ(window->current().toLocalFile(), many.filePath("99"));
    EXPECT_EQ(selectedNames(), QStringList{"item-19"});
}

// A call naming nothing that exists is answered at once; the alert that says so comes after,
// and does not hold the caller up.
TEST_F(FileManagerBus, ACallForAMissingFolderIsAnsweredBeforeItsAlert) {
    ASSERT_TRUE(service->registerOn(serving));
    // A real alert, with its own event loop. An earlier test of this process that asked the
    // application to quit leaves every later loop ending at once (ctest runs each test alone).
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
    if (probe.exec() != 1) GTEST_SKIP() << "event loops of this process end at once";
    Dialogs::stopScript();
    bool answeredWhileAlertUp = false, alertSeen = false;
    QDBusPendingCall pending = send("ShowFolders", {QUrl::fromLocalFile(dir.path("gone")).toString()});
    // Closes the alert once the caller has its answer, or after a long while without one.
    QTimer poll;
    QElapsedTimer up;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert) return;
        if (!alertSeen) up.start();
        alertSeen = true;
        if (pending.isFinished()) answeredWhileAlertUp = true;
        if (answeredWhileAlertUp || up.elapsed() > 10000) alert->accept();
    });
    poll.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished() && alertSeen && !QApplication::activeModalWidget(); },
                                patience));
    EXPECT_FALSE(pending.isError());
    EXPECT_TRUE(answeredWhileAlertUp);
}

TEST_F(FileManagerBus, ANameHeldByAnotherFileManagerIsLeftToIt) {
    QDBusConnection other = QDBusConnection::connectToBus(bus.address, "other");
    ASSERT_TRUE(other.registerService("org.freedesktop.FileManager1"));
    EXPECT_FALSE(service->registerOn(serving));
    QDBusConnection::disconnectFromBus("other");
}

}  // namespace
