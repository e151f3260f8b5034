// A phone tab: its browser, listing and folder navigation, the window's controls while it shows,
// and the window's check for an attached phone.
#include "PhoneWindow.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QVBoxLayout>

#include "chrome/FlatButton.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "navpane/PinResolution.h"
#include "navpane/PinnedStore.h"
#include "panels/ExplorerPreviewPane.h"
#include "navpane/PlacesTable.h"
#include "platform/Volumes.h"
#include "views/ExplorerIconView.h"

namespace {

// Gathers the path bar's titles in the bar's own order, so a test compares the whole trail at once
// and an extra, missing or misplaced item fails it.
QStringList pathTitles(const Explorer& window) {
    QStringList titles;
    for (const PathBarItem& item : window.pathBar->items()) titles << item.title;
    return titles;
}

// The key must be one the window has a button for, because the value looked up is dereferenced
// straight away.
bool enabled(const Explorer& window, const char* key) { return window.actionButtons.value(key)->isEnabled(); }

}  // namespace

TEST_F(PhoneWindowTest, ANewBrowserStartsEmptyWithoutColumnsAndTakesThemOnceFromItsWindow) {
    AndroidBrowser fresh;
    // A browser made without a window has to stand on its own: no rows, no path, no request
    // running, and only the connecting text to show until a first listing is asked for.
    EXPECT_TRUE(fresh.items.isEmpty() && fresh.baseItems.isEmpty() && fresh.history.isEmpty());
    EXPECT_FALSE(fresh.busy);
    EXPECT_EQ(fresh.status->text(), QString::fromUtf8("Connecting\u2026"));
    EXPECT_TRUE(fresh.icons->isHidden() && fresh.phonePreview->isHidden() && fresh.phoneDetailsHost->isHidden());
    EXPECT_EQ(fresh.table->model()->columnCount(), 0);
    AndroidBrowser other;
    EXPECT_TRUE(fresh.thumbnailFolder.fileName().startsWith("Tarnwell-Thumbnails-"));
    // Two browsers can be alive at once, one for each phone tab, so the folder name needs more
    // than the common prefix to keep their thumbnails apart.
    EXPECT_NE(fresh.thumbnailFolder, other.thumbnailFolder);

    Explorer& window = openWindow();
    // Hidden before the browser is configured and only in the window's own table, so that finding
    // section 3 hidden in the browser later proves the state was carried over.
    window.table->header()->setSectionHidden(3, true);  // "kind"
    fresh.configureLikeExplorer(&window);
    // Changed between the two calls to tell apart what is taken once from what is taken each time.
    // Columns added again would make 12 instead of 6, while a row height taken only once would
    // still be the one from before compact was set.
    window.compact = true;
    fresh.configureLikeExplorer(&window);
    EXPECT_EQ(fresh.table->model()->columnCount(), 6) << "one copy of each column";
    EXPECT_TRUE(fresh.table->header()->isSectionHidden(3));
    EXPECT_EQ(fresh.table->rowHeight(), window.table->rowHeight()) << "the row height is taken every time";
}

TEST_F(PhoneWindowTest, TheRootListsStoragesAndAStorageListsItsFoldersFirst) {
    AndroidBrowser& root = show();
    EXPECT_EQ(names(root.items), QStringList{"Internal shared storage"});
    // A storage is listed as an item whose id is phoneRootId, the same id the tests use as parent
    // for whatever lies directly in that storage.
    EXPECT_EQ(root.items.first().id, phoneRootId);
    EXPECT_EQ(statusLine(), QString::fromUtf8("1 item \u2022 Double-click a folder to open it"));

    AndroidBrowser& top = showPath({"Internal shared storage"});
    EXPECT_EQ(&top, &root) << "a tab keeps its browser";
    // Folders come first, then files, so Z stands before .hidden. Within each group case is
    // ignored (m before Music) and numbers count by value (a9 before a10).
    EXPECT_EQ(names(top.baseItems), QStringList({"DCIM", "m", "Music", "Z", ".hidden", "a9", "a10", "b"}));
    // Index 4 is .hidden. baseItems keeps everything the phone listed, and items holds only the
    // rows shown, so 8 names give 7 rows here.
    EXPECT_FALSE(top.items.contains(top.baseItems[4])) << "hidden names stay out of the rows";
    EXPECT_EQ(statusLine(), QString::fromUtf8("7 items \u2022 Double-click a folder to open it"));

    // Showing hidden names brings the eighth name into the rows, and the count in the status line
    // follows the rows rather than baseItems.
    window->toggleHidden();
    settle(top);
    EXPECT_EQ(top.items.size(), 8);
    EXPECT_EQ(statusLine(), QString::fromUtf8("8 items \u2022 Double-click a folder to open it"));

    // Where there is no folder to open, the status does not tell how to open one.
    showPath({"Internal shared storage", "DCIM", "Camera"});
    EXPECT_EQ(statusLine(), "3 items");
}

TEST_F(PhoneWindowTest, EnteringAndLeavingFoldersGoesThroughTheTabsAddresses) {
    AndroidBrowser& browser = showPath({"Internal shared storage", "DCIM"});
    EXPECT_EQ(names(browser.history), QStringList({"Internal shared storage", "DCIM"}));
    EXPECT_EQ(window->tabs[window->active].history.size(), 4) << "the local folder, root, storage, DCIM";
    // The address carries the whole path of items, so a tab can return to a phone folder from its
    // URL alone, without asking what the browser showed before.
    EXPECT_EQ(PhoneLocation::decode(window->current()), browser.history);

    // Double-click: only the row under the pointer opens; blank space opens nothing.
    browser.table->clickedRow = std::nullopt;
    // openFolder() takes its row from clickedRow, which the test sets in place of a real
    // double-click. With no row there the path keeps its two entries.
    browser.openFolder();
    EXPECT_EQ(browser.history.size(), 2);
    browser.table->clickedRow = *rowOf(browser, "Camera");
    browser.openFolder();
    settle(browser);
    EXPECT_EQ(browser.history.last().name, "Camera");

    // One step up for each call: Camera to DCIM, then DCIM to the storage. Each listing has to
    // settle before the next step, because a busy browser keeps its folder.
    browser.back();
    settle(browser);
    browser.back();
    settle(browser);
    // The rows follow the window's sorting, which puts a9, a10 and b before DCIM, although
    // baseItems has its folders first.
    EXPECT_EQ(names(browser.items), QStringList({"a9", "a10", "b", "DCIM", "m", "Music", "Z"}))
        << "the window's order: by name, folders not first";
    browser.back();
    settle(browser);
    EXPECT_TRUE(browser.history.isEmpty());
    // Taken at the root, so that the next back() can be shown to add no address to the tab.
    const int visited = int(window->tabs[window->active].history.size());
    browser.back();
    EXPECT_EQ(window->tabs[window->active].history.size(), visited) << "nowhere above the root";

    // The window's Back walks the tab's addresses.
    window->back();
    // Going up in the browser visits new addresses instead of stepping back through old ones. The
    // tab has been to the storage, DCIM, Camera, DCIM, the storage and the root, so the window's
    // Back leads from the root to the storage and not to the local folder.
    settle(browser);
    EXPECT_EQ(names(browser.history), QStringList{"Internal shared storage"});
}

TEST_F(PhoneWindowTest, AFailedListingShowsThePhonesSentenceAndAListingWhileBusyIsIgnored) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    // Set by hand to stand for a folder whose name still waits for the next listing. The failed
    // listing must clear it, or a later one could act on a name that is no longer meant.
    browser.pendingNewFolder = "m";
    phone.setPresent(false);
    phone.save();
    browser.reload();
    settle(browser);
    EXPECT_TRUE(browser.items.isEmpty());
    EXPECT_FALSE(browser.pendingNewFolder) << "forgotten after an error";
    // The wording is the phone's own, so the test only asks that there is a sentence and that it
    // is not a count of items left from the listing before.
    EXPECT_FALSE(statusLine().contains("items"));
    EXPECT_FALSE(statusLine().isEmpty());

    // The reload that follows must return without a request. If it started one, the text given to
    // lock() would be replaced.
    browser.lock("Sending to phone\u2026");
    browser.reload();
    EXPECT_EQ(statusLine(), QString::fromUtf8("Sending to phone\u2026"));
    // An empty path is the root, so following this address would leave history empty. It still has
    // the storage as its one entry.
    window->navigate(PhoneLocation::url({}), true);
    EXPECT_EQ(browser.history.size(), 1) << "a busy browser keeps its folder";
}

TEST_F(PhoneWindowTest, AnswersForAClosedWindowOrABackgroundTabChangeNothing) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    // A second tab on a local folder: the phone tab's late answer must not touch the window.
    window->newTab();
    window->navigate(QUrl::fromLocalFile(home.path()), true);
    // Title and status are kept from before the reload, so any trace of the background tab's
    // answer in the window shows up as a difference.
    const QString localTitle = window->windowTitle();
    const QString localStatus = statusLine();
    browser.reload();
    settle(browser);
    EXPECT_EQ(window->windowTitle(), localTitle);
    EXPECT_EQ(statusLine(), localStatus);

    window->activateTab(0);
    settle(*window->activePhone());
    // Not waited for on purpose: the request has to be still on its way when the window is
    // destroyed on the next line.
    window->activePhone()->reload();
    window.reset();  // the reply arrives for a window and browser that are gone
    // Time for the late reply to arrive. There is nothing left to compare, so the test passes by
    // getting through this wait without a crash.
    QTest::qWait(300);
    SUCCEED();
}

TEST_F(PhoneWindowTest, ATabKeepsItsBrowserAndEachPhoneTabHasItsOwn) {
    AndroidBrowser& first = showPath({"Internal shared storage", "Music"});
    window->navigate(QUrl::fromLocalFile(home.path()), true);
    // A local address in the same tab only hides the phone side. The browser itself stays with the
    // tab and is the same object when a phone address comes back.
    EXPECT_FALSE(window->activePhone());
    EXPECT_TRUE(window->phoneHost->isHidden());
    // Only the location in the query names a folder. The DCIM in the URL's path is not read as
    // one, and the root is listed instead.
    AndroidBrowser& again = show(QUrl("android://phone/DCIM"));  // no location: the root
    EXPECT_EQ(&again, &first);
    EXPECT_TRUE(again.history.isEmpty());
    EXPECT_EQ(names(again.items), QStringList{"Internal shared storage"});

    window->newTab();
    // A location that cannot be decoded is treated like none at all: the path is empty and the tab
    // shows the root.
    AndroidBrowser& second = show(QUrl("android://phone?location=not-base64"));
    EXPECT_NE(&second, &first);
    EXPECT_TRUE(second.history.isEmpty());
    window->activateTab(0);
    // Only direct children are counted, so this checks that the host holds the active tab's
    // browser alone and that the second tab's was taken out when the tabs changed.
    EXPECT_EQ(window->phoneHost->findChildren<AndroidBrowser*>(Qt::FindDirectChildrenOnly),
              QList<AndroidBrowser*>{&first});
    EXPECT_EQ(window->focusWidget(), first.table) << "the phone table takes the focus";
    EXPECT_TRUE(window->fileListFocused());
}

// A phone folder of thousands is counted as the computer's folders are, its digits grouped as the
// locale groups them: in the status line and in the selection.
TEST_F(PhoneWindowTest, AFolderOfThousandsIsCountedAsTheDesktopCounts) {
    const quint32 many = phone.addFolder(storage, phoneRootId, "Many");
    for (int i = 0; i < 1200; ++i) phone.addFile(storage, many, QStringLiteral("photo %1.jpg").arg(i), "x");
    phone.save();
    AndroidBrowser& browser = showPath({"Internal shared storage", "Many"});
    ASSERT_EQ(browser.items.size(), 1200);
    // The list has files only, so the hint about opening a folder is left out and the count stands
    // alone.
    EXPECT_EQ(statusLine(), "1,200 items");
    browser.table->selectAll();
    EXPECT_EQ(window->countLabel->text(), "1,200 selected");
}

TEST_F(PhoneWindowTest, TheWindowsControlsDescribeThePhoneFolder) {
    AndroidBrowser& root = show();
    EXPECT_EQ(pathTitles(*window), QStringList{"Android USB"});
    EXPECT_EQ(window->address->text(), "Android USB");
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Android USB \u2014 Tarnwell"));
    EXPECT_FALSE(window->upButton->isEnabled());
    EXPECT_FALSE(window->phoneSendButton->isEnabled());
    // At the root there are only storages, so nothing can be made, renamed or deleted there,
    // whatever is selected.
    for (const char* key : {"new", "rename", "trash"}) EXPECT_FALSE(enabled(*window, key)) << key;
    select(root, {"Internal shared storage"});
    EXPECT_FALSE(enabled(*window, "copy")) << "a storage is never copied";
    EXPECT_FALSE(window->phoneSaveButton->isEnabled());

    AndroidBrowser& browser = showPath({"Internal shared storage", "DCIM", "Camera"});
    EXPECT_EQ(pathTitles(*window), QStringList({"Android USB", "Internal shared storage", "DCIM", "Camera"}));
    EXPECT_EQ(window->address->text(), "Android USB/Internal shared storage/DCIM/Camera");
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Camera \u2014 Tarnwell"));
    EXPECT_TRUE(window->backButton->isEnabled());
    EXPECT_FALSE(window->forwardButton->isEnabled());
    EXPECT_EQ(window->countLabel->text(), "") << "no count of nothing";
    select(browser, {"a.jpg", "b.jpg"});
    EXPECT_EQ(window->countLabel->text(), "2 selected");
    // Two items can be copied or deleted together, but rename is off for more than one.
    EXPECT_TRUE(enabled(*window, "copy") && enabled(*window, "trash") && !enabled(*window, "rename"));
    EXPECT_EQ(window->actionButtons.value("trash")->toolTip(), "Delete permanently from phone");

    browser.lock("Working");
    EXPECT_EQ(statusLine(), "Working");
    // The two photos are still selected, and copy and trash were on a moment ago, so it is the
    // lock alone that turns these buttons off.
    for (const char* key : {"new", "rename", "trash", "pin", "copy", "cut"}) EXPECT_FALSE(enabled(*window, key)) << key;
    EXPECT_FALSE(window->phoneSendButton->isEnabled());
    browser.unlock("Done");
    EXPECT_EQ(statusLine(), "Done");

    // A click on the second path item opens the storage itself.
    window->pathBar->clickItem(1);
    settle(browser);
    EXPECT_EQ(names(browser.history), QStringList{"Internal shared storage"});

    // The pin button names what a click would do.
    browser.table->clearSelection();
    EXPECT_EQ(window->actionButtons.value("pin")->title(), "Pin folder");
    window->pinAction();
    EXPECT_EQ(window->actionButtons.value("pin")->title(), "Unpin");
}

TEST_F(PhoneWindowTest, ThePhoneShowsInThePaneOnlyWhileItAnswers) {
    // Short enough for several answers to fall within the waits below, which the check for a
    // single rebuild depends on.
    PhonePresence::setIntervalMilliseconds(50);
    Explorer& window = openWindow();
    const auto last = [&] { return window.places.isEmpty() ? QString() : window.places.last().title; };
    ASSERT_TRUE(waitFor([&] { return window.androidConnected; }));
    EXPECT_EQ(last(), "Android USB");
    EXPECT_EQ(window.places.last().url, QUrl("android://phone"));

    // The pane is built again too when its pins or volumes answer, and at every mount on the
    // machine (other tests mount volumes of their own): once the pins and volumes have answered,
    // the window stops following mounts, so each rebuild counted below is the phone's.
    ASSERT_TRUE(waitFor([&] { return !window.volumesReading && !PinResolution::awaiting(); }));
    QObject::disconnect(&Volumes::MountMonitor::shared(), nullptr, &window, nullptr);
    int rebuilds = 0;
    // Building the pane again resets its model, so counting resets counts rebuilds.
    QObject::connect(window.sidebar->model(), &QAbstractItemModel::modelReset, [&] { ++rebuilds; });
    phone.setPresent(false);
    phone.save();
    ASSERT_TRUE(waitFor([&] { return !window.androidConnected; }));
    EXPECT_NE(last(), "Android USB");
    // At one question every 50 milliseconds this leaves room for about six answers. They all say
    // the same, so none of them may build the pane again.
    QTest::qWait(300);  // several answers without a phone
    EXPECT_EQ(rebuilds, 1) << "rebuilt once, when the answer changed";
}
