/*
 * Checks how the explorer gets from one folder to another: by text typed into the address field,
 * by the path bar, and by the back, forward and up commands. The functions that only compute
 * something, such as addressDestination and planHistoryStep, run over tables of cases without a
 * window. The other tests mostly open an Explorer on a temporary folder, call its commands
 * directly and read its fields afterwards. Where a command may raise an alert, a ScriptedDialogs
 * object is alive, so the test can count the alerts instead of meeting them on screen.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "explorer/AddressParsing.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerHistory.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

namespace {

// Standardized so that a comparison depends on the folder and not on how its URL spells the path.
QString shownPath(const Explorer& window) { return standardizedPath(window.current().toLocalFile()); }

// Keeps Dialogs in script mode for its own lifetime. The records are cleared at the start, so a
// count covers this test alone, and the destructor ends the script even when a failed ASSERT
// leaves the test early.
struct ScriptedDialogs {
    ScriptedDialogs() {
        Dialogs::startScript();
        Dialogs::clearRecords();
    }
    ~ScriptedDialogs() { Dialogs::stopScript(); }
};

}  // namespace

TEST(AddressParsing, TypedTextLeadsWhereExpected) {
    // The home folder is passed in as an argument below, so the results do not depend on who runs
    // the test.
    const QUrl current = QUrl::fromLocalFile("/home/u");
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        {"~/Downloads", "/home/u/Downloads"},
        {"~", "/home/u"},
        {"~user", "/home/u/~user"},
        {"/", "/"},
        {"/etc/ssh", "/etc/ssh"},
        {"Documents", "/home/u/Documents"},
        {"a/b", "/home/u/a/b"},
        {"..", "/home"},
        {"", "/home/u"},
        {" Documents", "/home/u/ Documents"},
        {"android://phone/x", "/home/u/android:/phone/x"},
        {"//1", "/1"},
        {"///etc//ssh", "/etc/ssh"},
        {"//é/x", "/é/x"},
        {"/..", "/"},
        {"../../../../..", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(standardizedPath(addressDestination(c.text, current, "/home/u").toLocalFile()), c.expected)
            << "typed: \"" << c.text.toStdString() << "\"";
}

TEST(AddressParsing, ParentIsTakenOneComponentAtATime) {
    EXPECT_EQ(parentLocation(QUrl::fromLocalFile("/Volumes/Disk"))->toLocalFile(), "/Volumes");
    EXPECT_EQ(parentLocation(QUrl::fromLocalFile("/Volumes"))->toLocalFile(), "/");
    EXPECT_FALSE(parentLocation(QUrl::fromLocalFile("/")).has_value());
    // The byte 0xff is not valid UTF-8 and would not survive a trip through QString, so the paths
    // are compared as bytes.
    EXPECT_EQ(nativePath(*parentLocation(urlFromNativePath("/tmp/\xff/x"))), QByteArray("/tmp/\xff"));
}

// With the home folder at the root, "~/H" is "//H" before the slashes are collapsed.
TEST(AddressParsing, HomeAtTheRootStaysAPath) {
    EXPECT_EQ(standardizedPath(addressDestination("~/H", QUrl::fromLocalFile("/tmp"), "/").toLocalFile()), "/H");
    // Not standardized here: a bare "~" must already come back as "/", not as an empty path.
    EXPECT_EQ(addressDestination("~", QUrl::fromLocalFile("/tmp"), "/").toLocalFile(), "/");
    // Typed below a folder whose name is not UTF-8, the bytes of that folder stay.
    EXPECT_EQ(nativePath(addressDestination("a", urlFromNativePath("/tmp/\xfe"), "/home/u")), QByteArray("/tmp/\xfe/a"));
}

// U+FEFF is the three bytes EF BB BF in UTF-8. Qt drops such a mark at the start of text it
// decodes, so a name beginning with it could quietly turn into another file's name. It is tried
// both as the first character typed and in the middle of a full path.
TEST(AddressParsing, TypedByteOrderMarkStaysInTheName) {
    const QString typed = QChar(0xFEFF) + QStringLiteral("report.txt");
    EXPECT_EQ(nativePath(addressDestination(typed, QUrl::fromLocalFile("/tmp"), "/home/u")),
              QByteArray("/tmp/\xef\xbb\xbfreport.txt"));
    EXPECT_EQ(nativePath(addressDestination("/tmp/" + typed, QUrl::fromLocalFile("/"), "/home/u")),
              QByteArray("/tmp/\xef\xbb\xbfreport.txt"));
}

TEST(PathBar, ShowsOneComponentPerFolderFromTheRoot) {
    PathBar bar;
    bar.setURL(QUrl::fromLocalFile("/home/u/Docs"));
    const QList<PathBarItem> items = bar.items();
    // The root counts as a component of its own: "/", "home", "u" and "Docs" make four, and each
    // URL is the path up to and including its component.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].title, "File System");
    EXPECT_EQ(items[0].url.toLocalFile(), "/");
    EXPECT_EQ(items[3].title, "Docs");
    EXPECT_EQ(items[2].url.toLocalFile(), "/home/u");
}

TEST(PathBar, FoldsTheEarliestFoldersWhenTheyDoNotFit) {
    // Components 60 wide, separators 10, the "…" 20.
    struct Case {
        const char* what;
        QList<int> widths;
        int available;
        int firstShown;
    } cases[] = {
        {"all fit", {60, 60, 60}, 200, 0},
        {"exactly fit", {60, 60, 60}, 200, 0},
        {"one pixel short: the root folds", {60, 60, 60, 60}, 269, 1},
        {"the last alone", {60, 60, 60}, 50, 2},
        {"two nearest stay", {60, 60, 60, 60, 60}, 170, 3},
        {"one folder never folds", {300}, 100, 0},
        {"nothing", {}, 100, 0},
    };
    // Three components need 3 × 60 + 2 × 10 = 200, and four need 270, so 269 folds one. With 170
    // available, "…", a separator and the last two take 20 + 10 + 60 + 10 + 60 = 160, while a
    // third would make it 230, so the first shown is index 3. The last component stays even when
    // it does not fit, as with 50 available.
    for (const Case& c : cases)
        EXPECT_EQ(firstShownPathComponent(c.widths, 10, 20, c.available), c.firstShown) << c.what;
}

// Nine levels of long names: the search box keeps its width, the folders nearest the one shown
// stay whole, the earlier ones fold into a "…" that lists them and leads to them.
TEST(PathBar, ADeepFolderStaysReadableBesideAFullWidthSearchBox) {
    QString deep;
    for (int level = 1; level <= 8; ++level) deep += QString("level %1 with a rather long folder name/").arg(level);
    TestDir dir({deep});
    // The trailing slash made the last level a folder for TestDir; it is taken off again to get
    // the path.
    const QString shown = dir.path(deep.chopped(1));
    // At the narrowest window the search box gives way, down to 140, so the path stays readable.
    const std::pair<int, int> cases[] = {{1250, 270}, {720, 270}, {600, 172}};
    for (const auto& [width, searchWidth] : cases) {
        Explorer window(QUrl::fromLocalFile(shown));
        window.resize(width, 450);
        window.show();
        // The widths below mean something only once the window has been laid out and shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const std::string at = std::to_string(width) + " wide";
        QWidget* searchBox = window.search->parentWidget();
        EXPECT_EQ(searchBox->width(), searchWidth) << at;

        PathBar* bar = window.pathBar;
        // A copy, so the titles and URLs can still be compared after the click at the end has
        // moved the window elsewhere.
        const QList<PathBarItem> items = bar->items();
        // Must stop the test here: without a folded component, foldedCount() - 1 below would be
        // the index -1.
        ASSERT_GT(bar->foldedCount(), 0) << at;
        EXPECT_TRUE(bar->foldButton()->isVisible()) << at;
        for (int i = 0; i < items.size(); ++i) {
            QToolButton* component = bar->componentButton(i);
            EXPECT_EQ(component->isVisible(), i >= bar->foldedCount()) << at << ", component " << i;
            // The last component is left out of the checks for whole text, since it alone may be
            // shortened; it has its own checks after the loop.
            if (!component->isVisible() || i == items.size() - 1) continue;
            // Shown whole, not squeezed.
            EXPECT_EQ(component->text(), items[i].title) << at;
            EXPECT_GE(component->width(), component->sizeHint().width()) << at << ", component " << i;
            EXPECT_LE(component->geometry().right(), bar->width()) << at;
        }
        // The folder shown is always there, cut in the middle when it is wider than the bar.
        QToolButton* last = bar->componentButton(int(items.size()) - 1);
        EXPECT_TRUE(last->isVisible()) << at;
        EXPECT_LE(last->geometry().right(), bar->width()) << at;
        EXPECT_TRUE(last->text() == items.last().title || last->text().contains("…")) << at;
        EXPECT_GE(last->text().size(), 8) << at << ": " << last->text().toStdString();

        QMenu* folded = bar->foldButton()->menu();
        // Runs what is connected to the menu's opening without popping it up, which would need a
        // user to close it.
        Q_EMIT folded->aboutToShow();
        ASSERT_EQ(folded->actions().size(), bar->foldedCount()) << at;
        EXPECT_EQ(folded->actions().first()->text(), items.first().title) << at;
        // The folded entries are in path order, so the last one is the deepest folded folder, the
        // neighbour of the first component still shown.
        const int target = bar->foldedCount() - 1;
        folded->actions()[target]->trigger();
        EXPECT_EQ(window.current(), items[target].url) << at;
    }
}

TEST(AddressBox, GoesToTheTypedPathAndDiscardsAnAbandonedEdit) {
    TestDir dir({"Documents/"});
    Explorer window(QUrl::fromLocalFile(dir.path()));
    window.focusAddress();
    EXPECT_FALSE(window.address->isHidden());
    EXPECT_TRUE(window.pathBar->isHidden());
    window.address->setText("Documents");
    window.addressGo();
    EXPECT_EQ(shownPath(window), dir.path("Documents"));

    // An edit ended without addressGo leaves no trace: the window stays where it was and the field
    // takes the current folder's path again.
    window.focusAddress();
    window.address->setText("/somewhere/else");
    window.endAddressEditing();
    EXPECT_TRUE(window.address->isHidden());
    EXPECT_FALSE(window.pathBar->isHidden());
    EXPECT_EQ(window.address->text(), window.current().toLocalFile());
}

TEST(AddressBox, APathBarClickGoesToThatFolder) {
    TestDir dir({"a/b/"});
    Explorer window(QUrl::fromLocalFile(dir.path("a/b")));
    QObject::connect(window.pathBar, &PathBar::clicked, &window, &Explorer::pathClicked);
    window.pathBar->setURL(window.current());
    // The last item is the folder shown, "b", so the one before it is its parent, "a".
    const int parentIndex = int(window.pathBar->items().size()) - 2;
    window.pathBar->clickItem(parentIndex);
    EXPECT_EQ(shownPath(window), dir.path("a"));
}

// Each test gets its own new folders and an empty list of alerts, as the fixture is built again
// for every test.
class HistoryCommands : public testing::Test {
protected:
    TestDir dir{{"A/", "B/", "C/", "C/child/"}};
    ScriptedDialogs dialogs;

    // Puts a ready-made history into the active tab without walking through it. The tab shows
    // history[index], so index must lie within folders.
    void showHistory(Explorer& window, const QStringList& folders, int index) {
        QList<QUrl> history;
        for (const QString& folder : folders) history.append(QUrl::fromLocalFile(dir.path(folder)));
        window.tabs[window.active] = TabState(history[index], history, index);
    }
};

// From index 2, two steps back reach 0 and the third changes nothing; three steps forward then
// give 1, 2 and 2. Walking moves only the index, so the history keeps its three entries.
TEST_F(HistoryCommands, BackAndForwardWalkTheHistoryWithinItsBounds) {
    Explorer window(QUrl::fromLocalFile(dir.path("C")));
    showHistory(window, {"A", "B", "C"}, 2);
    window.back();
    window.back();
    EXPECT_EQ(shownPath(window), dir.path("A"));
    EXPECT_EQ(window.tabs[window.active].index, 0);
    window.back();  // nothing further back, and no alert
    EXPECT_EQ(window.tabs[window.active].index, 0);
    window.forward();
    EXPECT_EQ(shownPath(window), dir.path("B"));
    window.forward();
    window.forward();
    EXPECT_EQ(window.tabs[window.active].index, 2);
    EXPECT_EQ(window.tabs[window.active].history.size(), 3);
    EXPECT_TRUE(Dialogs::records().isEmpty());
}

TEST_F(HistoryCommands, AVanishedEntryIsReportedAndNothingMoves) {
    Explorer window(QUrl::fromLocalFile(dir.path("C")));
    showHistory(window, {"A", "B", "C"}, 2);
    ASSERT_TRUE(QDir(dir.path("B")).removeRecursively());
    // The step back aims at B, which is gone: it neither skips on to A nor drops the entry. The
    // second attempt shows that the first left the state alone, as it fails in the same way and
    // adds a second alert.
    for (int attempt = 0; attempt < 2; ++attempt) {
        window.back();
        EXPECT_EQ(shownPath(window), dir.path("C"));
        EXPECT_EQ(window.tabs[window.active].index, 2);
    }
    const auto records = Dialogs::records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].title, "Folder unavailable");
    EXPECT_EQ(records[0].text, dir.path("B"));
    EXPECT_EQ(window.tabs[window.active].history.size(), 3);
}

TEST_F(HistoryCommands, UpGoesToTheParentAndStopsAtTheRoot) {
    Explorer window(QUrl::fromLocalFile(dir.path("C/child")));
    window.up();
    EXPECT_EQ(shownPath(window), dir.path("C"));
    // The root has no parent, so going up from it stays there.
    Explorer atRoot(QUrl::fromLocalFile("/"));
    atRoot.up();
    EXPECT_EQ(atRoot.current().toLocalFile(), "/");
}

TEST_F(HistoryCommands, HiddenItemsSwitchFlipsBackAndForth) {
    Explorer window(QUrl::fromLocalFile(dir.path("A")));
    window.toggleHidden();
    EXPECT_TRUE(window.showHidden);
    window.toggleHidden();
    EXPECT_FALSE(window.showHidden);
}

// A phone entry whose browser turns the move down leaves the tab's index on what it shows.
TEST(HistoryStepPlan, DecidesBeforeAnythingMoves) {
    const QUrl phone("android://phone/DCIM");
    const QUrl local = QUrl::fromLocalFile("/here");
    const TabState tab(local, {phone, local, QUrl::fromLocalFile("/gone")}, 1);
    // The folder check is passed in, so none of these paths has to exist on disk.
    auto isFolder = [](const QUrl& folder) { return folder.toLocalFile() == "/here"; };
    // Entry 0 is the phone. With the flag set the step is dropped; without it the step goes ahead,
    // although isFolder would say no, since a phone URL has no local path to test. Entry 2 is
    // local and no folder, hence Unavailable, while 3 and -1 lie outside the three entries and are
    // ignored.
    EXPECT_EQ(planHistoryStep(tab, 0, true, isFolder).kind, HistoryStep::Nothing);
    EXPECT_EQ(planHistoryStep(tab, 0, false, isFolder).kind, HistoryStep::Go);
    EXPECT_EQ(planHistoryStep(tab, 2, false, isFolder).kind, HistoryStep::Unavailable);
    EXPECT_EQ(planHistoryStep(tab, 3, false, isFolder).kind, HistoryStep::Nothing);
    EXPECT_EQ(planHistoryStep(tab, -1, false, isFolder).kind, HistoryStep::Nothing);
}

// Leaving the field any way but Return returns to the path bar with the current folder's path.
TEST(AddressBox, LeavingTheFieldReturnsToThePathBar) {
    TestDir dir({"A/", "file.txt"});
    ScriptedDialogs dialogs;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    window.show();
    window.activateWindow();
    // Focus changes reach the widgets only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        const char* what;
        std::function<void()> leave;
    } cases[] = {
        {"the focus moves to the list", [&] { window.table->setFocus(Qt::MouseFocusReason); }},
        {"a click on a label beside it",
         [&] { QTest::mouseClick(window.countLabel, Qt::LeftButton, {}, QPoint(2, 2)); }},
        {"a failed path, then a click on the list",
         [&] {
             // The failed attempt must not count as leaving, nor may it stop the click that
             // follows from doing so.
             window.addressGo();
             QTest::mouseClick(window.table->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
         }},
    };
    // The cases share one window, so each has to end with the path bar back and the folder
    // unchanged for the next to start properly.
    for (const Case& c : cases) {
        window.focusAddress();
        ASSERT_FALSE(window.address->isHidden()) << c.what;
        window.address->setText("/no/such/folder");
        c.leave();
        // Lets anything queued by the focus change run before the checks.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.address->isHidden()) << c.what;
        EXPECT_FALSE(window.pathBar->isHidden()) << c.what;
        EXPECT_EQ(window.address->text(), dir.path()) << c.what;
        EXPECT_EQ(window.current().toLocalFile(), dir.path()) << c.what;
    }
}
