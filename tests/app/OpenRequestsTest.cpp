#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>

#include "app/AppDelegate.h"
#include "common/QtPrinters.h"
#include "common/ScopedHome.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"
#include "settings/DefaultBrowserSettings.h"

namespace {

struct OpenRequests : ::testing::Test {
    ScopedHome home;
    TestDir dir{{"one/", "two/", "two/file.txt", "two/other.txt", "two/.hidden", "three/"}};
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();

    void SetUp() override {
        Defaults::resetForTesting();
        delegate->install();
        delegate->didFinishLaunching = true;
        delegate->externalRequestRetryInterval = 20;
        Dialogs::startScript();
    }
    void TearDown() override {
        Dialogs::stopScript();
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QUrl at(const QString& relative) const { return QUrl::fromLocalFile(dir.path(relative)); }
    // Requests open within the time each turn of the event loop may spend on them.
    void receive(const QList<QUrl>& urls) {
        delegate->receiveExternalURLs(urls);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->externalRequestsWaiting(); }, 60000));
    }
    Explorer* window(const QList<QString>& tabs) {
        auto* made = new Explorer(at(tabs.first()));
        for (qsizetype i = 1; i < tabs.size(); ++i) made->tabs.append(TabState(at(tabs[i])));
        delegate->adopt(made);
        made->show();
        return made;
    }
    static QStringList tabFolders(const Explorer* window) {
        QStringList names;
        for (const TabState& tab : window->tabs) names.append(tab.url.fileName());
        return names;
    }
    static QStringList selectedNames(const Explorer* window) {
        QStringList names;
        for (const Entry& entry : window->selected()) names.append(entry.name());
        return names;
    }
};

TEST_F(OpenRequests, AFolderShownInATabIsReusedElseTheKeyWindowGetsATab) {
    Explorer* first = window({"one"});
    Explorer* second = window({"one", "three", "two"});
    Explorer* third = window({"two"});
    QApplication::setActiveWindow(first);

    // The first window in the list that shows it wins, and in it the leftmost tab.
    receive({at("two")});
    EXPECT_EQ(second->active, 2);
    EXPECT_EQ(third->tabs.size(), 1);
    EXPECT_EQ(first->tabs.size(), 1);
    EXPECT_EQ(delegate->windows.size(), 3);
    Explorer::finishRememberingLastFolder();
    EXPECT_EQ(Defaults::standard().stringValue("lastFolder"), dir.path("two"));

    // A folder no tab shows becomes the last tab of the key window, its history only itself.
    dir.create({"four/"});
    receive({at("four")});
    ASSERT_EQ(tabFolders(first), QStringList({"one", "four"}));
    EXPECT_EQ(first->active, 1);
    EXPECT_EQ(first->tabs[1].history, QList<QUrl>{at("four")});

    // A busy key window is passed over for the first window that is not busy.
    first->beginBusy();
    dir.create({"five/"});
    receive({at("five")});
    EXPECT_EQ(tabFolders(second), QStringList({"one", "three", "two", "five"}));

    // With every window busy, a new window opens, and takes the plan's later folders as tabs.
    second->beginBusy();
    third->beginBusy();
    dir.create({"six/", "seven/"});
    receive({at("six"), at("seven")});
    ASSERT_EQ(delegate->windows.size(), 4);
    EXPECT_EQ(tabFolders(delegate->windows.last()), QStringList({"six", "seven"}));
    for (Explorer* busy : {first, second, third}) busy->endBusy();
}

TEST_F(OpenRequests, RequestedItemsAreSelectedInTheWholeFolder) {
    Explorer* shown = window({"two"});
    shown->tabs[shown->active].query = "other";
    shown->search->setText("other");
    shown->refresh();
    ASSERT_EQ(shown->entries.size(), 1);

    receive({at("two/file.txt"), at("two/.hidden")});
    EXPECT_TRUE(shown->search->text().isEmpty());
    EXPECT_TRUE(shown->tabs[shown->active].query.isEmpty());
    EXPECT_TRUE(shown->showHidden) << "a hidden item asked for shows hidden items";
    EXPECT_EQ(shown->entries.size(), 3);
    EXPECT_EQ(selectedNames(shown), QStringList({".hidden", "file.txt"}));
    EXPECT_TRUE(shown->fileListFocused());
    EXPECT_EQ(shown->tabs.size(), 1);
}

// How often a folder is opened for reading while `work` runs, as the kernel tells it (its
// closes are watched too, as the kernel folds repeated events that follow each other).
int readsOfFolder(const QString& folder, const std::function<void()>& work) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) return -1;
    work();
    int reads = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_OPEN) && (event->mask & IN_ISDIR) && event->len == 0) ++reads;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    ::close(watch);
    return reads;
}

// The window a request opens lists its folder once; a second read is only for a listing that
// changes (a search to clear, hidden items to show).
TEST_F(OpenRequests, TheRequestedFolderIsListedOnce) {
    EXPECT_EQ(readsOfFolder(dir.path("two"), [&] { delegate->receiveExternalURLs({at("two/file.txt")}); }), 1);
    ASSERT_EQ(delegate->windows.size(), 1);
    Explorer* shown = delegate->windows.first();
    EXPECT_EQ(selectedNames(shown), QStringList{"file.txt"});

    EXPECT_EQ(readsOfFolder(dir.path("two"), [&] { delegate->receiveExternalURLs({at("two/.hidden")}); }), 2)
        << "the tab brought forward, then listed with hidden items";
    EXPECT_EQ(selectedNames(shown), QStringList{".hidden"});
}

TEST_F(OpenRequests, MissingItemsAreReported) {
    // Beside an item that is there: the status line says so, no alert.
    Explorer* shown = window({"one"});
    receive({at("two/file.txt"), at("two/gone.txt")});
    EXPECT_EQ(shown->current().toLocalFile(), dir.path("two"));
    EXPECT_EQ(shown->status->text(), "Could not find 1 requested item");
    EXPECT_TRUE(Dialogs::records().isEmpty());

    // Nothing that could be shown: the status line and an alert listing the paths.
    receive({at("gone"), at("also gone")});
    EXPECT_EQ(shown->status->text(), "Could not find 2 requested items");
    ASSERT_EQ(Dialogs::records().size(), 1);
    EXPECT_EQ(Dialogs::records()[0].title, "Requested item is unavailable");
    EXPECT_EQ(Dialogs::records()[0].text, dir.path("gone") + "\n" + dir.path("also gone"));

    // With no window at all, one opens first.
    shown->close();
    Dialogs::clearRecords();
    receive({at("gone")});
    EXPECT_EQ(delegate->windows.size(), 1);
    EXPECT_EQ(Dialogs::records().size(), 1);
}

TEST_F(OpenRequests, RequestsWaitWhileAModalWindowIsUp) {
    Explorer* shown = window({"one"});
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 30000));
    delegate->receiveExternalURLs({at("two")});
    delegate->receiveExternalURLs({at("three")});
    QTest::qWait(100);
    EXPECT_EQ(shown->tabs.size(), 1) << "nothing opens behind a modal window";
    EXPECT_EQ(delegate->pendingExternalRequests.size(), 2);

    modal.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->pendingExternalRequests.isEmpty(); }, 30000));
    EXPECT_EQ(tabFolders(shown), QStringList({"one", "two", "three"})) << "in the order they came";
}

// A long request opens what it can in each turn of the event loop; one that comes meanwhile waits
// for it to end, so folders still open in the order they were asked for.
TEST_F(OpenRequests, ARequestArrivingWhileManyFoldersOpenWaitsItsTurn) {
    Explorer* shown = window({"one"});
    QList<QUrl> many;
    QStringList expected{"one"};
    for (int i = 0; i < 40; ++i) {
        dir.create({QStringLiteral("f%1/").arg(i)});
        many.append(at(QStringLiteral("f%1").arg(i)));
        expected.append(QStringLiteral("f%1").arg(i));
    }
    delegate->receiveExternalURLs(many);
    delegate->receiveExternalURLs({at("two")});
    EXPECT_LT(shown->tabs.size(), 41) << "the rest opens on later turns";
    EXPECT_EQ(delegate->pendingExternalRequests.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->pendingExternalRequests.isEmpty() && shown->tabs.size() == 42; }, 60000));
    EXPECT_EQ(tabFolders(shown), expected + QStringList{"two"});
    EXPECT_EQ(shown->current(), at("two"));
}

TEST_F(OpenRequests, ReopenBringsAWindowBackOrOpensOne) {
    delegate->applicationShouldHandleReopen();
    ASSERT_EQ(delegate->windows.size(), 1);
    Explorer* shown = delegate->windows.first();
    shown->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isMinimized(); }, 30000));
    delegate->applicationShouldHandleReopen();
    EXPECT_EQ(delegate->windows.size(), 1);
    EXPECT_FALSE(shown->isMinimized());
}

}  // namespace
