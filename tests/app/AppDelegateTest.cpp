/*
 * Exercises the application delegate with real Explorer windows and scripted dialogs: when
 * quitting and closing are refused, what a launch opens, and how the window list changes. The
 * fixture installs a delegate and starts the dialog script for each test, and the two table tests
 * repeat both for every case so that alerts are counted per case. Work that the delegate posts
 * becomes visible only after events have run, so tests deliver them before checking. The
 * browser-change flag sits in a shared object that outlives the delegate and must be put back to
 * false.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/AppDelegate.h"
#include "common/TestDir.h"
#include <QLabel>
#include "explorer/Explorer.h"
#include "platform/Dialogs.h"
#include "settings/DefaultBrowserSettings.h"

namespace {

// Handling one event may post another, so a single pass could stop halfway; three rounds let short
// chains finish.
void runPostedWork() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

struct Shell : ::testing::Test {
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();
    void SetUp() override {
        delegate->install();
        Dialogs::startScript();
    }
    // The flag is shared by all tests and would otherwise leak into the next one. The delegate
    // goes before the deferred deletions are delivered, so that objects its destruction leaves to
    // deleteLater are freed here too.
    void TearDown() override {
        Dialogs::stopScript();
        DefaultBrowserSettings::shared().isChanging = false;
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The two quits take different routes: the command calls terminate() directly, the event reaches
// the application object as Qt's own quit request.
enum class Action { quitCommand, quitEvent, closeWindow };

struct QuitCase {
    const char* name;
    int windows;
    int transfersBegun;  // in the first window
    // Begun and ended are counts because transfers can overlap: 2 begun and 1 ended leaves the
    // window busy.
    int transfersEnded;
    bool browserChanging;
    Action action;
    // What the user sees and what happens.
    bool goesAhead;  // the quit is accepted, or the window closes
    // An empty title means that no alert may appear at all.
    QString alertTitle;
    QString alertText;
    bool beep;
    // Apart from goesAhead, since closing one of two windows goes ahead without ending the
    // program.
    bool terminates;
};

// These strings must stay above quitCases: globals of one source file are initialised in order,
// and the table copies them.
const QString quitTitle = "A file transfer is still running";
const QString quitText = "Wait for it to finish before quitting.";
const QString closeTitle = "Transfer in progress";
const QString closeText = "Wait for the current transfer to finish before closing this window.";

// The rules behind the rows: a running browser change refuses a quit with a beep alone, even when
// a transfer would have raised an alert. It does not stop a window from closing, but then closing
// the last window no longer ends the program. A transfer refuses both, each with its own words.
const QuitCase quitCases[] = {
    {"quit with nothing running", 1, 0, 0, false, Action::quitCommand, true, "", "", false, true},
    {"quit while one of two windows copies", 2, 1, 0, false, Action::quitCommand, false, quitTitle, quitText, false, false},
    {"Qt quit request while a window copies", 1, 1, 0, false, Action::quitEvent, false, quitTitle, quitText, false, false},
    {"Qt quit request with nothing running", 1, 0, 0, false, Action::quitEvent, true, "", "", false, true},
    {"quit while the browser change runs", 1, 0, 0, true, Action::quitCommand, false, "", "", true, false},
    {"quit while the browser change runs and a window copies", 1, 1, 0, true, Action::quitCommand, false, "", "", true,
     false},
    {"quit after the transfer ended", 1, 1, 1, false, Action::quitCommand, true, "", "", false, true},
    {"close a copying window", 1, 1, 0, false, Action::closeWindow, false, closeTitle, closeText, false, false},
    {"close after one of two overlapping transfers ended", 1, 2, 1, false, Action::closeWindow, false, closeTitle,
     closeText, false, false},
    {"close after both overlapping transfers ended", 1, 2, 2, false, Action::closeWindow, true, "", "", false, true},
    {"close the last idle window", 1, 0, 0, false, Action::closeWindow, true, "", "", false, true},
    {"close the last window while the browser change runs", 1, 0, 0, true, Action::closeWindow, true, "", "", false,
     false},
    {"close one of two idle windows", 2, 0, 0, false, Action::closeWindow, true, "", "", false, false},
};

TEST_F(Shell, QuitAndCloseRefusals) {
    for (const QuitCase& c : quitCases) {
        SCOPED_TRACE(c.name);
        // The new delegate is built before the assignment destroys the old one, so install() runs
        // when only the new one is left.
        delegate = std::make_unique<AppDelegate>();
        delegate->install();
        Dialogs::startScript();
        DefaultBrowserSettings::shared().isChanging = c.browserChanging;
        for (int i = 0; i < c.windows; ++i) delegate->newWindow();
        // Taken before the action, because a closed window leaves the list.
        Explorer* first = delegate->windows.first();
        for (int i = 0; i < c.transfersBegun; ++i) first->beginBusy();
        for (int i = 0; i < c.transfersEnded; ++i) first->endBusy();
        // A spy records only what is emitted after its creation, so it has to exist before the
        // action.
        QSignalSpy terminated(delegate.get(), &AppDelegate::willTerminate);

        bool wentAhead = false;
        switch (c.action) {
        case Action::quitCommand:
            wentAhead = delegate->terminate();
            break;
        case Action::quitEvent: {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
            // Read straight after the event, so this route must announce the termination while the
            // event is being handled.
            wentAhead = terminated.count() > 0;
            break;
        }
        case Action::closeWindow:
            // close() answers false when the window refuses its close event.
            wentAhead = first->close();
            break;
        }
        // Delivers what the action posted before anything is counted.
        runPostedWork();

        EXPECT_EQ(wentAhead, c.goesAhead);
        QList<Dialogs::Record> alerts;
        for (const Dialogs::Record& record : Dialogs::records())
            if (record.kind == "alert") alerts.append(record);
        if (c.alertTitle.isEmpty()) {
            EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).title.toStdString();
        } else {
            EXPECT_EQ(alerts.size(), 1);
            // value(0) gives an empty record when there is no alert, so a failed count above is
            // reported without reading past the end.
            EXPECT_EQ(alerts.value(0).title.toStdString(), c.alertTitle.toStdString());
            EXPECT_EQ(alerts.value(0).text.toStdString(), c.alertText.toStdString());
        }
        EXPECT_EQ(Dialogs::beepCount() > 0, c.beep);
        EXPECT_EQ(terminated.count(), c.terminates ? 1 : 0);
        if (c.action == Action::closeWindow) {
            // Only the pointer's value is compared; the window itself may already be freed.
            EXPECT_EQ(delegate->windows.contains(first), !c.goesAhead) << "a closed window leaves the list";
        } else {
            EXPECT_EQ(delegate->windows.size(), c.windows) << "quitting closes no window";
        }
        DefaultBrowserSettings::shared().isChanging = false;
    }
}

// The busy flag is shared by every long file command; the refusals keep the transfer's words for
// transfers and name the other work that runs, all of it, in the order it began.
TEST_F(Shell, RefusalsNameTheWorkThatRuns) {
    // Every case is a refusal. A quit names the work of both windows, a close only that of the
    // first one.
    struct Case {
        const char* name;
        std::vector<BusyWork> first, second;  // begun in each window
        std::vector<BusyWork> ended;          // in the first window, after
        Action action;
        QString title;
        QString text;
    };
    // The same work appears in two forms: "compression and transfer" inside this sentence, "A
    // compression and a file transfer" in the title of a refused quit.
    const QString closeThem = "Wait for the current %1 to finish before closing this window.";
    const Case cases[] = {
        {"quit while a window compresses", {BusyWork::compression}, {}, {}, Action::quitCommand,
         "A compression is still running", quitText},
        {"close a compressing window", {BusyWork::compression}, {}, {}, Action::closeWindow, "Compression in progress",
         closeThem.arg("compression")},
        {"quit while one window compresses and another copies", {BusyWork::compression}, {BusyWork::transfer}, {},
         Action::quitCommand, "A compression and a file transfer are still running", "Wait for them to finish before quitting."},
        {"close a window that compresses and copies", {BusyWork::compression, BusyWork::transfer}, {}, {},
         Action::closeWindow, "Compression and transfer in progress", closeThem.arg("compression and transfer")},
        {"close a window whose copy ended while its compression runs", {BusyWork::transfer, BusyWork::compression}, {},
         {BusyWork::transfer}, Action::closeWindow, "Compression in progress", closeThem.arg("compression")},
        {"close a window that makes links", {BusyWork::linkCreation}, {}, {}, Action::closeWindow,
         "Link creation in progress", closeThem.arg("link creation")},
        {"quit while a window deletes permanently", {BusyWork::permanentDeletion}, {}, {}, Action::quitCommand,
         "A permanent deletion is still running", quitText},
        {"close a window that moves items to the Trash", {BusyWork::moveToTrash}, {}, {}, Action::closeWindow,
         "Move to the Trash in progress", closeThem.arg("move to the Trash")},
        {"quit while a window undoes, moves to the Trash and makes links",
         {BusyWork::undo, BusyWork::moveToTrash}, {BusyWork::linkCreation}, {}, Action::quitCommand,
         "An undo, a move to the Trash and a link creation are still running", "Wait for them to finish before quitting."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = std::make_unique<AppDelegate>();
        delegate->install();
        Dialogs::startScript();
        Explorer* first = delegate->newWindow();
        Explorer* second = delegate->newWindow();
        // All work of the first window begins before that of the second, which fixes the expected
        // order: undo, move to the Trash, link creation.
        for (const BusyWork work : c.first) first->beginBusy(work);
        for (const BusyWork work : c.second) second->beginBusy(work);
        // Ends the given kind rather than the latest: after a transfer and a compression have
        // begun, ending the transfer leaves the compression to be named.
        for (const BusyWork work : c.ended) first->endBusy(work);
        const bool wentAhead = c.action == Action::closeWindow ? first->close() : delegate->terminate();
        runPostedWork();
        EXPECT_FALSE(wentAhead);
        QList<Dialogs::Record> alerts;
        for (const Dialogs::Record& record : Dialogs::records())
            if (record.kind == "alert") alerts.append(record);
        // Stops the test here, as the checks below index the first alert.
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].title.toStdString(), c.title.toStdString());
        EXPECT_EQ(alerts[0].text.toStdString(), c.text.toStdString());
        // Both windows still exist, since the close was refused. They are emptied of work, newest
        // first, before the next case replaces their delegate.
        for (Explorer* window : {first, second})
            while (window->busy()) window->endBusy(window->busyWork.back());
    }
}

// With no windows and no work the answer is yes. Each obstacle is then tried alone: the transfer
// ends before the browser flag is set, so the second refusal can only come from the flag.
TEST_F(Shell, LastWindowRule) {
    EXPECT_TRUE(delegate->applicationShouldTerminateAfterLastWindowClosed());
    Explorer* window = delegate->newWindow();
    window->beginBusy();
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
    window->endBusy();
    DefaultBrowserSettings::shared().isChanging = true;
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(Shell, PlainLaunchOpensExactlyOneWindow) {
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(delegate->didFinishLaunching);
    // Launching must only post the opening; a window made inside the call would fail here.
    EXPECT_TRUE(delegate->windows.isEmpty()) << "the first window opens on the next turn";
    runPostedWork();
    ASSERT_EQ(delegate->windows.size(), 1);
    EXPECT_TRUE(delegate->windows.first()->isVisible());

    // The program's own icon, from inside the program (no installed copy here): on the window,
    // and at the head of the band above the tabs, as the window draws its own frame.
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // Icons have no comparison of their own, so both are drawn at the same size and compared as
    // images.
    EXPECT_EQ(QApplication::windowIcon().pixmap(64).toImage(), AppDelegate::applicationIcon().pixmap(64).toImage());
    // Null when no label has this object name, hence the assertion before it is used.
    auto* icon = delegate->windows.first()->findChild<QLabel*>("applicationIcon");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_FALSE(icon->pixmap().isNull());
}

// Three requests, three outcomes: the folder "one" becomes the first tab, the file opens its
// folder "two" as the second, and the missing path is only counted in the status text.
TEST_F(Shell, LaunchWithRequestedFoldersShowsOnlyThem) {
    TestDir dir({"one/", "two/", "two/file.txt"});
    delegate->receiveExternalURLs({QUrl::fromLocalFile(dir.path("one")), QUrl::fromLocalFile(dir.path("two/file.txt")),
                                   QUrl::fromLocalFile(dir.path("missing"))});
    EXPECT_TRUE(delegate->windows.isEmpty()) << "requests wait for the launch";
    delegate->applicationDidFinishLaunching();
    runPostedWork();
    // Requests are finished while events run. The wait ends as soon as none is left; the minute is
    // only an upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->externalRequestsWaiting(); }, 60000));
    ASSERT_EQ(delegate->windows.size(), 1) << "the second folder is a tab of the window made for the first";
    Explorer* window = delegate->windows.first();
    ASSERT_EQ(window->tabs.size(), 2);
    EXPECT_EQ(window->tabs[0].url.toLocalFile(), dir.path("one"));
    EXPECT_EQ(window->current().toLocalFile(), dir.path("two")) << "a file shows in its folder";
    EXPECT_EQ(window->status->text(), "Could not find 1 requested item");
    EXPECT_TRUE(Dialogs::records().isEmpty()) << "something was shown, so no alert";
    EXPECT_TRUE(delegate->pendingExternalRequests.isEmpty());

    // The active tab is now "two", so ending at index 0 with still two tabs shows that the
    // existing tab was chosen.
    delegate->receiveExternalURLs({QUrl::fromLocalFile(dir.path("one"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->externalRequestsWaiting(); }, 60000));
    EXPECT_EQ(delegate->windows.size(), 1) << "after the launch a request opens at once, in the tab showing it";
    EXPECT_EQ(window->tabs.size(), 2);
    EXPECT_EQ(window->active, 0);
}

TEST_F(Shell, NewWindowsAreListedInOrderAndClosingRemovesOnlyThatWindow) {
    Explorer* first = delegate->newWindow();
    Explorer* second = delegate->newWindow();
    ASSERT_EQ(delegate->windows, (QList<Explorer*>{first, second}));
    // Clears itself when the window is destroyed, so the freeing can be checked without touching a
    // dangling pointer.
    QPointer<Explorer> closed(first);
    EXPECT_TRUE(first->close());
    EXPECT_EQ(delegate->windows, QList<Explorer*>{second});
    // Deferred deletions wait for an event loop to return to, and none runs here, so they are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()) << "the list owned the closed window, so it is freed";
}

}  // namespace
