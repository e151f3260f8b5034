/*
 * Drives whole explorer windows and checks their navigation pane: pinning, tree expansion, keys
 * and clicks, drag reordering, and volume and phone rows. The fixture gives each test a temporary
 * folder tree, a private home and replaceable readers for volumes and pins, and it owns the
 * windows. Tests write pins to the stored defaults first and then open a window, which builds its
 * rows from them; later changes to expansion or connection state show after the places are set up
 * again. Volumes and pins are answered in the background, so tests either open a settled window or
 * wait for the row they need. Several tests open two windows, because a change to the pins must
 * reach both.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <memory>

#include <sys/stat.h>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/ListedWindow.h"
#include "navpane/NavigationPlaces.h"
#include "navpane/PinResolution.h"
#include "navpane/PinnedStore.h"
#include "navpane/PlacesTable.h"
#include "navpane/SidebarPinLayout.h"
#include "navpane/SidebarTree.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "platform/Volumes.h"

namespace {

QUrl folder(const QString& path) { return QUrl::fromLocalFile(path); }

// Windows over a temporary tree, with a fresh home, no mounted volumes and no pins unless a
// test writes some.
class PaneWindowTest : public testing::Test {
protected:
    // The empty volume reader makes the fixed rows the same on every machine. Pins are cleared
    // last, after the home and defaults have been replaced, so the write goes to the test's own
    // settings.
    PaneWindowTest()
        : dir({"A/", "A/a1/", "A/a2/", "B/", "C/", "empty/", "file.txt", "Tool.app/inner/", "deep/er/est/"}) {
        home = usePrivateHome();
        Defaults::resetForTesting();
        Dialogs::startScript();
        Dialogs::clearRecords();
        setPaneVolumeReaderForTesting([] { return QList<StorageVolume>{}; });
        PinResolution::resetForTesting();
        writePins({});
    }
    ~PaneWindowTest() override {
        // Windows go first, while the scripted dialogs and the test's readers are still in place,
        // so no window outlives what it was opened with.
        windows.clear();
        // An empty function puts the reader of the machine's real volumes back.
        setPaneVolumeReaderForTesting({});
        PinResolution::setResolverForTesting({});
        PinResolution::resetForTesting();
        Dialogs::stopScript();
    }

    // This goes straight to the stored defaults, past the pin store of any open window. A test
    // that calls it with a window open has to reload that window's pins itself.
    void writePins(const QStringList& paths) { Defaults::standard().setStringList(PinnedStore::defaultsKey, paths); }

    Explorer& open(const QString& path) {
        // Each window sits behind its own pointer, so the returned reference stays valid when the
        // vector grows. It ends when `windows` is cleared.
        windows.push_back(std::make_unique<Explorer>(folder(path)));
        return *windows.back();
    }
    // Shown, and by default with the pane's background reads answered (which rows unfold, the
    // pins' resolved folders), so that clicks meet the rows a user would see a moment later.
    Explorer& openOnScreen(const QString& path, bool settled = true) {
        Explorer& window = open(path);
        window.resize(900, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Passing false for `settled` is for tests that hold an answer back; waiting here would
        // then run into the 30-second limit.
        if (settled)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window.volumesReading && !PinResolution::awaiting(); }, 30000));
        return window;
    }

    static QStringList titles(const Explorer& window) {
        QStringList result;
        for (const Place& place : window.places) result.append(place.title);
        return result;
    }
    // Gives the topmost row with that title, or -1. Where a folder appears both in the tree and as
    // a pin, the lower row must be found another way.
    static int row(const Explorer& window, const QString& title) {
        for (int i = 0; i < window.places.size(); ++i)
            if (window.places[i].title == title) return i;
        return -1;
    }
    static QString selectedTitle(const Explorer& window) {
        // A negative row means no selection and must not be used as an index into the places.
        const int selected = window.sidebar->selectedRow();
        return selected < 0 ? QString("<none>") : window.places[selected].title;
    }
    static QStringList menuTitles(QMenu* menu) {
        QStringList result;
        for (QAction* action : menu->actions()) result.append(action->text());
        return result;
    }

    TestDir dir;
    QString home;
    std::vector<std::unique_ptr<Explorer>> windows;
};

TEST_F(PaneWindowTest, PinsAreListedInEveryWindowAtOnceAndSurviveARestart) {
    Explorer& first = open(dir.path("A"));
    Explorer& second = open(dir.path("B"));
    EXPECT_EQ(titles(second), QStringList({"Home", "Quick access", "Locations", "Applications", "File System"}));

    first.pinAction();  // nothing selected: the shown folder
    EXPECT_EQ(first.status->text(), "Pinned to Quick access — saved");
    for (Explorer* window : {&first, &second}) {
        EXPECT_EQ(titles(*window).mid(0, 4), QStringList({"Home", "Quick access", "A", "Locations"}));
        // Home is row 0 and the heading row 1, so the first pin is row 2.
        EXPECT_TRUE(window->sidebar->rows()->index(2).data(PlacesModel::PinnedRole).toBool());
    }
    FlatButton* button = first.actionButtons.value("pin");
    EXPECT_EQ(button->title(), "Unpin");
    EXPECT_EQ(button->toolTip(), "Unpin from Quick access");
    EXPECT_EQ(selectedTitle(first), "A") << "the pane keeps the shown folder selected";

    // Closing all windows and resetting the defaults stands in for a restart: the pin seen next
    // has to come from what was saved.
    windows.clear();
    Defaults::resetForTesting();
    Explorer& relaunched = open(dir.path("B"));
    EXPECT_EQ(titles(relaunched).mid(0, 4), QStringList({"Home", "Quick access", "A", "Locations"}));

    // The pane's menu on the pin removes it, from every window.
    Explorer& other = open(dir.path("C"));
    // The caller owns the menu, hence the unique pointer. A row without a menu gives null, which
    // the checks at the end of this test rely on.
    std::unique_ptr<QMenu> menu(relaunched.sidebarMenu(2));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuTitles(menu.get()),
              QStringList({"Open", "Open in new tab", "Unpin from Quick access", "Folder color\u2026"}));
    // Actions are picked by position; index 2 is the unpin entry, as the title list just compared
    // shows.
    menu->actions()[2]->trigger();
    EXPECT_EQ(row(relaunched, "A"), -1);
    EXPECT_EQ(row(other, "A"), -1);
    EXPECT_FALSE(relaunched.sidebarMenu(1)) << "no menu on a heading";
    // The number of places is one past the last valid row, so this also checks the upper bound.
    EXPECT_FALSE(relaunched.sidebarMenu(int(relaunched.places.size()))) << "no menu below the last row";
}

TEST_F(PaneWindowTest, PinCommandTargetsAndReports) {
    writePins({dir.path("A")});
    Explorer& window = open(dir.path());
    FlatButton* button = window.actionButtons.value("pin");

    // A is pinned already and B is not. The command unpins only when every selected folder is
    // pinned, so this mix still offers to pin.
    selectNames(window, {"A", "B"});
    EXPECT_EQ(window.pinActionTitle(), "Pin to Quick access");
    window.pinAction();
    EXPECT_EQ(window.pins->urls(), QList<QUrl>({folder(dir.path("A")), folder(dir.path("B"))}))
        << "a mix pins the rest and unpins nothing";
    // Both are pinned now, so the same selection turns the command into its opposite.
    selectNames(window, {"A", "B"});
    EXPECT_EQ(button->title(), "Unpin");
    window.pinAction();
    EXPECT_TRUE(window.pins->urls().isEmpty());
    EXPECT_EQ(window.status->text(), "Removed from Quick access");

    // A plain file and a folder named as a package are no pin targets, alone or together, and an
    // empty target list disables the button.
    for (const QStringList& names : {QStringList{"file.txt"}, QStringList{"Tool.app"}, QStringList{"file.txt", "Tool.app"}}) {
        selectNames(window, names);
        EXPECT_TRUE(window.pinTargets().isEmpty()) << names.join(", ").toStdString();
        EXPECT_FALSE(button->isEnabled()) << names.join(", ").toStdString();
    }

    // A pin the store refuses reports nothing.
    Explorer& gone = open(dir.path("empty"));
    gone.status->setText("before");
    // The folder is removed after the window opened on it, so the window still offers it as a
    // target and the refusal has to come from the store.
    ASSERT_TRUE(QDir(dir.path("empty")).removeRecursively());
    gone.pinAction();
    EXPECT_EQ(gone.status->text(), "before");
    EXPECT_TRUE(gone.pins->urls().isEmpty());
}

TEST_F(PaneWindowTest, OpenInANewTabKeepsTheActiveTabsFolder) {
    writePins({dir.path("B")});
    Explorer& window = open(dir.path("A"));
    std::unique_ptr<QMenu> menu(window.sidebarMenu(row(window, "B")));
    ASSERT_TRUE(menu);
    // Index 1 is "Open in new tab". The existing tab must keep its address while the new one
    // becomes active.
    menu->actions()[1]->trigger();
    ASSERT_EQ(window.tabs.size(), 2);
    EXPECT_EQ(window.tabs[0].url, folder(dir.path("A")));
    EXPECT_EQ(window.active, 1);
    EXPECT_EQ(window.current(), folder(dir.path("B")));
}

TEST_F(PaneWindowTest, SelectionFollowsTheShownFolderWithoutNavigating) {
    // Home is pinned as well, so the shown folder matches both row 0 and row 2. The upper row gets
    // the selection, but only the lower one carries the pinned mark.
    writePins({home, dir.path("A")});
    Explorer& window = open(home);
    EXPECT_EQ(selectedTitle(window), "Home") << "the upper of two rows of one folder";
    EXPECT_FALSE(window.sidebar->rows()->index(0).data(PlacesModel::PinnedRole).toBool()) << "no badge on Home";
    EXPECT_TRUE(window.sidebar->rows()->index(2).data(PlacesModel::PinnedRole).toBool());

    const int history = int(window.tabs[0].history.size());
    // Setting up the places rebuilds the rows and selects one again. That selection must not act
    // like a click, so neither the folder nor the length of the history may change.
    window.setupPlaces();
    EXPECT_EQ(window.current(), folder(home));
    EXPECT_EQ(window.tabs[0].history.size(), history);

    window.navigate(folder(dir.path("C")), true);
    EXPECT_EQ(selectedTitle(window), "<none>");
    EXPECT_FALSE(window.sidebar->rows()->flags(window.sidebar->rows()->index(1)) & Qt::ItemIsSelectable)
        << "headings cannot be selected";
}

TEST_F(PaneWindowTest, ChevronExpandsAndCollapsesKeepingTheSelectedRow) {
    writePins({dir.path("A"), dir.path("B")});
    Explorer& window = openOnScreen(dir.path("B"));
    // The focus starts in the file list, so the check after the click can show that the click
    // moved it to the pane.
    window.focusFileList();
    ASSERT_EQ(selectedTitle(window), "B");
    // This row number stays right throughout, since A's subfolders are inserted below it.
    const int pinA = row(window, "A");
    QTest::mouseClick(window.sidebar->viewport(), Qt::LeftButton, {}, window.sidebar->chevronRect(pinA).center());
    // Expanding puts two rows between A and B, so B moves from row 3 to row 5 and its selection
    // has to move along.
    EXPECT_EQ(titles(window).mid(2, 4), QStringList({"A", "a1", "a2", "B"}));
    EXPECT_TRUE(window.expandedSidebarPaths.contains(dir.path("A")));
    EXPECT_EQ(selectedTitle(window), "B") << "renumbered, still selected";
    EXPECT_EQ(window.current(), folder(dir.path("B"))) << "the chevron opens nothing";
    EXPECT_TRUE(window.focusIsInside(window.sidebar));

    // With true, the row is opened as well as selected. The folder shown is now inside A, so
    // collapsing A hides the selected row.
    window.selectSidebarTreeRow(row(window, "a2"), true);
    EXPECT_EQ(window.current(), folder(dir.path("A/a2")));
    QTest::mouseClick(window.sidebar->viewport(), Qt::LeftButton, {}, window.sidebar->chevronRect(pinA).center());
    EXPECT_EQ(titles(window).mid(2, 2), QStringList({"A", "B"}));
    EXPECT_EQ(selectedTitle(window), "A") << "collapsing over the selection selects the folder";
}

TEST_F(PaneWindowTest, TreeKeys) {
    writePins({dir.path("A"), dir.path("empty")});
    Explorer& window = openOnScreen(dir.path("A"));
    // The key goes straight to the window's handler after the pane takes the focus. The return
    // value tells whether the key was used up or left for others.
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        window.sidebar->setFocus();
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return window.handle(&event);
    };
    const auto select = [&](const QString& title) { window.selectSidebarTreeRow(row(window, title), false); };

    select("A");
    // Right on a collapsed folder unfolds it and keeps the selection; a second Right moves into
    // the first subfolder.
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(titles(window).mid(2, 3), QStringList({"A", "a1", "a2"}));
    EXPECT_TRUE(press(Qt::Key_Plus, Qt::KeypadModifier)) << "plus on an expanded folder";
    EXPECT_TRUE(press(Qt::Key_Right)) << "to the first subfolder, opening it";
    EXPECT_EQ(selectedTitle(window), "a1");
    EXPECT_EQ(window.current(), folder(dir.path("A/a1")));
    EXPECT_TRUE(window.focusIsInside(window.sidebar));
    EXPECT_TRUE(press(Qt::Key_Left)) << "a collapsed subfolder: up to its parent";
    EXPECT_EQ(selectedTitle(window), "A");
    EXPECT_EQ(window.current(), folder(dir.path("A")));
    // The keypad's minus folds A again, which leaves it collapsed for the checks on a collapsed
    // root below.
    EXPECT_TRUE(press(Qt::Key_Minus, Qt::KeypadModifier));
    EXPECT_EQ(row(window, "a1"), -1);

    // Keys that do nothing, yet are used up; Shift, or any other key, is left alone.
    select("empty");
    EXPECT_TRUE(press(Qt::Key_Right));
    // The snapshot is taken after "empty" has been expanded and with A collapsed. Every key
    // pressed from here to the comparison must leave the rows as they are.
    const QList<Place> before = window.places;
    EXPECT_TRUE(press(Qt::Key_Right)) << "expanded, nothing below";
    EXPECT_TRUE(press(Qt::Key_Plus, Qt::KeypadModifier));
    select("A");
    EXPECT_TRUE(press(Qt::Key_Left)) << "a collapsed root";
    EXPECT_TRUE(press(Qt::Key_Minus, Qt::KeypadModifier));
    EXPECT_EQ(window.places, before);
    EXPECT_EQ(selectedTitle(window), "A");
    EXPECT_FALSE(press(Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_FALSE(press(Qt::Key_Plus)) << "only the keypad's plus";
    EXPECT_FALSE(press(Qt::Key_Up));
}

TEST_F(PaneWindowTest, ArrowsAndClicksOpenRows) {
    writePins({dir.path("A"), dir.path("B")});
    Explorer& window = openOnScreen(dir.path("A"));
    // Selecting A first gives the Down key a known start, from which the next row is B. The arrow
    // both selects and opens it.
    window.selectSidebarTreeRow(row(window, "A"), false);
    QTest::keyClick(window.sidebar, Qt::Key_Down);
    EXPECT_EQ(window.current(), folder(dir.path("B")));
    EXPECT_EQ(selectedTitle(window), "B");
    EXPECT_TRUE(window.focusIsInside(window.sidebar));

    const QRect homeRow = window.sidebar->visualRect(window.sidebar->rows()->index(0));
    QTest::mouseClick(window.sidebar->viewport(), Qt::LeftButton, {}, homeRow.center());
    EXPECT_EQ(window.current(), folder(home));
    // The right-click lands on A at row 2, while Home was selected by the click before it.
    QTest::mouseClick(window.sidebar->viewport(), Qt::RightButton, {}, window.sidebar->visualRect(window.sidebar->rows()->index(2)).center());
    EXPECT_EQ(selectedTitle(window), "Home") << "a right-click selects nothing";

    // A folder that also stands higher up (here under its pinned parent) keeps the clicked row.
    writePins({dir.path("A"), dir.path("A/a1")});
    // The pins were changed behind the open window, so its store has to read them again before the
    // rows are rebuilt.
    window.pins->reload();
    window.expandedSidebarPaths.insert(dir.path("A"));
    window.setupPlaces();
    int pinRow = -1;
    // Both rows are titled "a1"; the depth tells them apart, 1 for the subfolder of A and 0 for
    // the pin.
    for (int i = 0; i < window.places.size(); ++i)
        if (window.places[i].title == "a1" && window.sidebarDepths[i] == 0) pinRow = i;
    ASSERT_GT(pinRow, row(window, "a1")) << "the pin stands below the tree row of the same folder";
    QTest::mouseClick(window.sidebar->viewport(), Qt::LeftButton, {},
                      window.sidebar->visualRect(window.sidebar->rows()->index(pinRow)).center());
    EXPECT_EQ(window.current(), folder(dir.path("A/a1")));
    // The address alone fits both rows. Picking the first match after opening would make the
    // selection jump from the clicked pin up to the tree row.
    EXPECT_EQ(window.sidebar->selectedRow(), pinRow);
}

TEST_F(PaneWindowTest, RevealingTheShownFolderUnderTheStartupDisk) {
    ASSERT_TRUE(QFile::link(dir.path("deep/er"), dir.path("shortcut")));
    // The shown folder is pinned too, so a row for it exists before anything is revealed. The
    // command must pass over it and unfold the path from the root.
    writePins({dir.path("deep/er/est")});
    Explorer& window = openOnScreen(dir.path("deep/er/est"));
    // The listing is noted before the reveal, to show afterwards that the same number of entries
    // is still listed.
    const QStringList shown = [&] {
        QStringList names;
        for (const Entry& entry : window.entries) names.append(entry.name());
        return names;
    }();
    QKeyEvent keys(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window.handle(&keys));
    // Each ancestor from the root down has to be expanded for the row to exist; the revealed
    // folder itself is expanded as well.
    for (const QString& path : {QString("/"), dir.path(), dir.path("deep"), dir.path("deep/er/est")})
        EXPECT_TRUE(window.expandedSidebarPaths.contains(path)) << path.toStdString();
    const int selected = window.sidebar->selectedRow();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(window.places[selected].url.path(), dir.path("deep/er/est"));
    // The identity starts with the title, symbol and path of the top row the folder hangs under,
    // which tells this row from the pin with the same address.
    EXPECT_EQ(window.sidebarIdentity(selected)->mid(0, 3), QStringList({"File System", "internaldrive", "/"}))
        << "under the startup disk, not the pin";
    EXPECT_TRUE(window.focusIsInside(window.sidebar));
    EXPECT_EQ(window.current(), folder(dir.path("deep/er/est")));
    EXPECT_EQ(window.entries.size(), shown.size());

    // Through a link: the row of the real path.
    window.navigate(folder(dir.path("shortcut/est")), true);
    window.expandToCurrentFolder();
    EXPECT_EQ(window.places[window.sidebar->selectedRow()].url.path(), dir.path("deep/er/est"));

    // A folder inside a package has no row.
    window.navigate(folder(dir.path("Tool.app/inner")), true);
    // Even when no row can be selected, the command reports it in the status line and still moves
    // the focus to the pane.
    window.expandToCurrentFolder();
    EXPECT_EQ(window.status->text(), "The current folder is not shown in the navigation tree");
    EXPECT_TRUE(window.focusIsInside(window.sidebar));
}

// The payload the pane writes for a row, as a drag would carry it.
std::unique_ptr<QMimeData> dragOf(const Explorer& window, int row) {
    // The model hands over a new object, which the pointer takes. For a row that cannot be dragged
    // the result is null.
    return std::unique_ptr<QMimeData>(window.sidebar->rows()->mimeData({window.sidebar->rows()->index(row)}));
}

TEST_F(PaneWindowTest, OnlyLocalPinRowsCanBeDragged) {
    writePins({dir.path("A"), "android://phone/DCIM?location=e30"});
    Explorer& window = open(dir.path());
    // A is expanded so that its subfolder rows are tested too: they are local folders but not
    // pins, and must give no payload.
    window.expandedSidebarPaths.insert(dir.path("A"));
    window.setupPlaces();
    for (int i = 0; i < window.places.size(); ++i) {
        std::unique_ptr<QMimeData> data = dragOf(window, i);
        if (window.places[i].title == "A") {
            ASSERT_TRUE(data);
            // The pin type is the only format offered. No list of files goes along, so the drag
            // cannot be taken for the folder itself.
            EXPECT_EQ(data->formats(), QStringList{PlacesTable::pinDragType()});
            EXPECT_EQ(data->data(PlacesTable::pinDragType()), dir.path("A").toUtf8());
        } else {
            EXPECT_FALSE(data) << window.places[i].title.toStdString();
        }
    }
}

TEST_F(PaneWindowTest, DroppingPinsReordersThem) {
    // With A expanded the rows are Home, Quick access, A, a1, a2, B, C and Locations, numbered
    // from 0 to 7. A refused drop has no line and must leave the order alone.
    const QString a = dir.path("A"), b = dir.path("B"), c = dir.path("C");
    struct Case {
        QString dragged;
        QString over;   // the row under the pointer ("" below the last row)
        bool lowerHalf;
        std::optional<QString> line;  // the row the drop line is drawn above
        QStringList order;
    };
    const Case cases[] = {
        {a, "B", false, std::nullopt, {a, b, c}},          // to above B: no change
        {a, "A", false, std::nullopt, {a, b, c}},          // to above itself
        {a, "C", false, "C", {b, a, c}},
        {a, "A", true, std::nullopt, {a, b, c}},           // the lower half of itself is above B
        {a, "B", true, "C", {b, a, c}},                    // the lower half of B is above C
        {a, "Locations", false, "Locations", {b, c, a}},
        {c, "Quick access", false, "A", {c, a, b}},
        {c, "a1", false, "B", {a, c, b}},                  // among A's subfolders: before B
        {a, "File System", false, std::nullopt, {a, b, c}},
        {a, "", false, std::nullopt, {a, b, c}},
    };
    for (const Case& test : cases) {
        // Each case starts over with the same pins and a new window, since an accepted drop saves
        // its order.
        writePins({a, b, c});
        windows.clear();
        Explorer& window = openOnScreen(a);
        window.expandedSidebarPaths.insert(a);
        window.setupPlaces();
        const std::unique_ptr<QMimeData> data = dragOf(window, row(window, test.dragged.section('/', -1)));
        ASSERT_TRUE(data);
        // For a pointer below the last row, the number of places is passed as the row, along with
        // false for being on a row.
        const int over = test.over.isEmpty() ? int(window.places.size()) : row(window, test.over);
        const QRect frame = window.sidebar->visualRect(window.sidebar->rows()->index(over));
        // Two pixels inside the edge puts the pointer clearly in the chosen half. The lower half
        // of B at row 5 means above row 6, so A lands between B and C.
        const int y = test.lowerHalf ? frame.bottom() - 2 : frame.top() + 2;
        const std::optional<int> line =
            window.validatePinDrop(window.sidebar, data.get(), over, !test.over.isEmpty(), y);
        const std::string what = (test.dragged.section('/', -1) + " over " + test.over).toStdString();
        ASSERT_EQ(line.has_value(), test.line.has_value()) << what;
        if (line) {
            EXPECT_EQ(window.places[*line].title, *test.line) << what;
            // The drop is made at the row validation returned, not at the row under the pointer.
            // For a drop over "a1" that is B's row, so C lands between A and B.
            EXPECT_TRUE(window.acceptPinDrop(window.sidebar, data.get(), *line)) << what;
            EXPECT_EQ(window.status->text(), "Quick access order saved") << what;
        }
        QStringList order;
        for (const QUrl& url : window.pins->urls()) order.append(url.path());
        EXPECT_EQ(order, test.order) << what;
        // The window opened on A, so ending the drag must leave A selected wherever its row has
        // moved to.
        window.pinDragEnded();
        EXPECT_EQ(selectedTitle(window), "A") << what;
    }
}

TEST_F(PaneWindowTest, PinDragsAreTrustedOnlyFromAPaneOfThisProgram) {
    writePins({dir.path("A"), dir.path("B"), dir.path("C")});
    Explorer& receiving = open(dir.path());
    Explorer& sending = open(dir.path());
    // The payload is a real one from another window's pane. The refusals below that reuse it
    // therefore depend on the source alone.
    const std::unique_ptr<QMimeData> data = dragOf(sending, row(sending, "C"));
    ASSERT_TRUE(data);
    const int above = row(receiving, "A");

    EXPECT_FALSE(receiving.validatePinDrop(receiving.table, data.get(), above, false, 0)) << "from the file list";
    EXPECT_FALSE(receiving.validatePinDrop(nullptr, data.get(), above, false, 0)) << "from another program";
    // The pin data is copied unchanged and files are added, so the extra format is the sole reason
    // to refuse.
    QMimeData withFiles;
    withFiles.setData(PlacesTable::pinDragType(), data->data(PlacesTable::pinDragType()));
    withFiles.setUrls({folder(dir.path("C"))});
    EXPECT_FALSE(receiving.validatePinDrop(sending.sidebar, &withFiles, above, false, 0)) << "more than a pin";
    QMimeData notPinned;
    // The folder exists on disk, but only folders in the receiving window's pins can be moved.
    notPinned.setData(PlacesTable::pinDragType(), dir.path("empty").toUtf8());
    EXPECT_FALSE(receiving.validatePinDrop(sending.sidebar, &notPinned, above, false, 0)) << "a folder not pinned";
    // Accepting checks the source on its own and does not rely on validation having been called
    // before.
    EXPECT_FALSE(receiving.acceptPinDrop(receiving.table, data.get(), above));

    // From the other window's pane: moved in the receiving store, seen by both.
    const std::optional<int> line = receiving.validatePinDrop(sending.sidebar, data.get(), above, false, 0);
    ASSERT_TRUE(line);
    EXPECT_TRUE(receiving.acceptPinDrop(sending.sidebar, data.get(), *line));
    // The sending window never called accept, yet its rows must show the new order as well.
    for (Explorer* window : {&receiving, &sending})
        EXPECT_EQ(titles(*window).mid(2, 3), QStringList({"C", "A", "B"}));
}

TEST_F(PaneWindowTest, ThePhoneRowAndPhonePins) {
    Explorer& window = open(dir.path());
    // The flag is set by hand, so no device is needed, and it takes effect when the places are set
    // up again.
    window.androidConnected = true;
    window.setupPlaces();
    EXPECT_EQ(titles(window).last(), "Android USB");
    window.androidConnected = false;
    window.setupPlaces();
    EXPECT_EQ(row(window, "Android USB"), -1);

    // What a phone tab pins is its browser's to say (tests/phonebrowser); without one, nothing.
    window.tabs[window.active].url = QUrl("android://phone/DCIM/Camera?location=e30");
    EXPECT_TRUE(window.pinTargets().isEmpty());
}

TEST_F(PaneWindowTest, TheColumnKeepsTheVisibleWidth) {
    Explorer& window = openOnScreen(dir.path());
    for (int width : {200, 420}) {
        window.sidebar->resize(width, 300);
        // Pending events are run first, so that any layout work put off by the resize is done
        // before the widths are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.sidebar->columnWidth(0), window.sidebar->viewport()->width()) << width;
    }
    // At a width of 250 three levels take 42, which is 14 each. At 160 all three together get 14
    // and at 140 nothing, so a narrow pane spends less of its width on indentation.
    EXPECT_EQ(PlacesTable::indentation(3, 250), 42);
    EXPECT_EQ(PlacesTable::indentation(3, 160), 14);
    EXPECT_EQ(PlacesTable::indentation(3, 140), 0);
}

}  // namespace

// "\xff-dir" and "\xfe-dir" both read as "\uFFFD-dir": each is a row of its own that opens,
// and expands into, its own folder.
TEST_F(PaneWindowTest, FoldersWhoseNamesAreNotUTF8AreRowsOfTheirOwn) {
    // The folders are made with raw bytes and the system call, because a QString cannot carry
    // these invalid sequences through unchanged.
    const QByteArray a = QFile::encodeName(dir.path("A"));
    for (const QByteArray& name : {QByteArray("\xff-dir"), QByteArray("\xfe-dir")}) {
        ASSERT_EQ(::mkdir((a + '/' + name).constData(), 0755), 0);
        // Each folder holds one whose name spells the parent's bytes in hex, "inside ff2d646972"
        // for the first. The readable name shows which of the two was really opened.
        ASSERT_EQ(::mkdir((a + '/' + name + "/inside " + name.toHex()).constData(), 0755), 0);
    }
    writePins({dir.path("A")});
    Explorer& window = openOnScreen(dir.path("B"));
    window.expandedSidebarPaths.insert(dir.path("A"));
    window.setupPlaces();
    QList<int> foreign;
    for (int i = 0; i < window.places.size(); ++i)
        if (window.places[i].title == QString::fromUtf8("\xef\xbf\xbd-dir")) foreign.append(i);
    // Both rows show the same title, so they are collected by index and told apart only by the
    // bytes behind their addresses.
    ASSERT_EQ(foreign.size(), 2);

    for (const int at : foreign) {
        const QByteArray name = nativeName(window.places[at].url);
        window.selectSidebarTreeRow(at, true);
        EXPECT_EQ(nativePath(window.current()), a + '/' + name);
        // Exactly one entry shows that the listing comes from one of the two folders and not from
        // both.
        ASSERT_EQ(window.entries.size(), 1);
        EXPECT_EQ(window.entries.first().name(), "inside " + name.toHex());
    }
    window.setSidebarExpanded(foreign.first(), true);
    // The child row is inserted below, so the index of the expanded row still holds.
    const QByteArray first = nativeName(window.places[foreign.first()].url);
    EXPECT_EQ(nativeName(window.places[foreign.first() + 1].url), "inside " + first.toHex());
    // A is at depth 0 and the folder with the unreadable name at 1, which puts its subfolder at 2.
    EXPECT_EQ(window.sidebarDepths[foreign.first() + 1], 2);
}

// A pin whose folder does not answer (a network mount gone away) holds up neither the window
// nor its first picture: its row stands with the stored path until the answer comes, and the
// other pins are answered meanwhile.
TEST_F(PaneWindowTest, APinThatDoesNotAnswerKeepsItsRowWithoutHoldingUpTheWindow) {
    ASSERT_TRUE(QFile::link(dir.path("C"), dir.path("far")));
    // Both objects are held by shared pointers and copied into the resolver, so they stay alive
    // for a resolver call that is still running when the test body ends.
    const auto answer = std::make_shared<QSemaphore>();
    const auto farAnswered = std::make_shared<std::atomic<bool>>(false);
    PinResolution::setResolverForTesting([far = dir.path("far"), answer, farAnswered](const QUrl& pin) {
        if (pin.toLocalFile() == far) {
            // The two-minute limit keeps a failing run from hanging for good; it is far longer
            // than the waits below.
            answer->tryAcquire(1, 120000);
            *farAnswered = true;
        }
        // Every other pin, and this one after its release, gets the real answer: the canonical
        // address and whether it can be expanded.
        const QUrl resolved = PinnedStore::canonical(pin);
        return PinResolution::Facts{resolved, SidebarTreeBuilder::isExpandable(resolved)};
    });
    writePins({dir.path("A"), dir.path("far")});
    Explorer& window = openOnScreen(dir.path("B"), false);
    // The folder answers only once let go below: a window that waited for it would be on screen
    // only after the answer.
    EXPECT_FALSE(*farAnswered) << "the window waited for the pin";
    EXPECT_EQ(titles(window).mid(2, 2), QStringList({"A", "far"}));
    EXPECT_EQ(window.places[3].url, folder(dir.path("far")));

    // A is answered while the resolver is still blocked on the other pin, so one stuck pin must
    // not hold up the rest.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.sidebarCanExpand(row(window, "A")); }, 30000))
        << "the other pin is answered";
    EXPECT_FALSE(window.sidebarCanExpand(row(window, "far"))) << "nothing is known of it yet";
    answer->release();
    // The link points to C, so the row keeps its place at index 3 and changes its title from "far"
    // to "C".
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(window, "C") == 3; }, 30000)) << titles(window).join(", ").toStdString();
    EXPECT_EQ(window.places[3].url, folder(dir.path("C"))) << "the link is resolved once it answers";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.sidebarCanExpand(3); }, 30000));
}

// The pane's volumes are the storage overview's: the mount table's visible volumes, the root
// once, as the startup disk. A folder under /mnt that is no mount is no volume.
TEST_F(PaneWindowTest, VolumeRowsAreTheStorageListWithoutTheRoot) {
    dir.create({"mnt/usb/", "mnt/plain/", "srv/data/"});
    const QByteArray mnt = QFile::encodeName(dir.path("mnt")), srv = QFile::encodeName(dir.path("srv"));
    // The lines have the form of Linux's mountinfo: the fifth field is the mount point, and the
    // file system type and source device follow the lone dash. The folder mnt/plain has no line,
    // so it must not appear.
    const QByteArray table = "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                             "40 28 8:17 / " + mnt + "/usb rw - vfat /dev/sdb1 rw\n"
                             "41 28 8:33 / " + srv + "/data rw - ext4 /dev/sdc1 rw\n";
    // One device gets a label, and its row is titled "STICK"; the other has none and is titled by
    // its folder, "data".
    const Volumes::Probe probe{{}, [](const Volumes::Mount& mount) {
                                   Volumes::Device device;
                                   if (mount.source == "/dev/sdb1") device.label = QStringLiteral("STICK");
                                   return device;
                               }};
    setPaneVolumeReaderForTesting([table, probe] { return StorageVolume::read(table, probe); });
    Explorer& window = open(dir.path("A"));
    // The volumes are read in the background, so the rows are complete only some time after the
    // window has opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(window, "STICK") >= 0; }, 5000));
    const QStringList shown = titles(window);
    // The order is not that of the mount table, where the stick stands before the data volume.
    EXPECT_EQ(shown.mid(shown.indexOf("Locations")), QStringList({"Locations", "Applications", "File System", "data", "STICK"}));
    EXPECT_EQ(window.places[row(window, "STICK")].url, folder(dir.path("mnt/usb")));

    // This machine's own volumes: the pane lists what Storage lists, in its order.
    setPaneVolumeReaderForTesting({});
    Explorer& live = open(dir.path("A"));
    QStringList expected;
    // The root is left out of the expected names because it already has its fixed File System row,
    // after which the titles are compared.
    for (const StorageVolume& volume : StorageVolume::read())
        if (volume.url.path() != "/") expected.append(volume.name);
    const auto volumeTitles = [&] {
        const QStringList all = titles(live);
        return all.mid(all.indexOf("File System") + 1);
    };
    // The test cannot wait for a particular row, since this machine may have no further volumes.
    // It waits for the reading to end and then compares the whole list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !live.volumesReading; }, 5000));
    EXPECT_EQ(volumeTitles(), expected);
}
