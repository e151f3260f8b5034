/*
 * Shows a real Explorer window, moves the keyboard focus with F6 and Shift+F6, and checks which of
 * four regions holds it and which entries a command would then act on. The fixture makes a folder
 * with one file and one subfolder, opens the window on it and starts with the focus in the file
 * list. Tests press keys through the fixture and turn the resulting focus back into a region value
 * to compare it with the expected one.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "fileops/ListedWindow.h"
#include "navpane/PlacesTable.h"

namespace {

enum Region { address, search, navigation, fileList };

// The file list is the answer left over when no other region has the focus, so a window without
// any focus reads as fileList too. The address field and the path bar count as one region because
// they take turns in the same role.
Region regionOf(const Explorer& window) {
    if (window.focusIsInside(window.address) || window.focusIsInside(window.pathBar)) return address;
    if (window.focusIsInside(window.search)) return search;
    if (window.focusIsInside(window.sidebar)) return navigation;
    return fileList;
}

const char* nameOf(Region region) {
    // Indexed by the enumerator's value, so the order must follow Region exactly.
    static const char* names[] = {"address", "search", "navigation pane", "file list"};
    return names[region];
}

struct FocusWindow : ::testing::Test {
    // Must stay above the window, which opens this folder in its own initializer and is destroyed
    // before it.
    TestDir dir{{"a.txt", "sub/"}};
    Explorer window{QUrl::fromLocalFile(dir.path())};
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        window.focusFileList();
    }
    // F6 as the user presses it, on whatever has the focus.
    void pressF6(bool shift) {
        // focusWidget() is null while no child has the focus; the key then goes to the window
        // itself.
        QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
        QTest::keyClick(target, Qt::Key_F6, shift ? Qt::ShiftModifier : Qt::NoModifier);
    }
};

TEST_F(FocusWindow, F6CyclesForwardAndShiftF6Backward) {
    ASSERT_EQ(regionOf(window), fileList);
    // Four presses lead back to the file list; the fifth shows that the cycle starts again, and
    // leaves the focus where the backward run begins.
    const Region forward[] = {address, search, navigation, fileList, address};
    for (Region expected : forward) {
        pressF6(false);
        EXPECT_EQ(regionOf(window), expected) << "forward to " << nameOf(expected);
    }
    const Region backward[] = {fileList, navigation, search, address};
    for (Region expected : backward) {
        pressF6(true);
        EXPECT_EQ(regionOf(window), expected) << "backward to " << nameOf(expected);
    }
}

TEST_F(FocusWindow, AddressFieldShowsWhileFocusedAndThePathBarComesBack) {
    pressF6(false);
    EXPECT_TRUE(window.address->isVisible());
    EXPECT_FALSE(window.pathBar->isVisible());
    EXPECT_EQ(window.address->selectedText(), window.address->text()) << "the address text is selected";
    pressF6(false);
    EXPECT_EQ(regionOf(window), search);
    EXPECT_FALSE(window.address->isVisible());
    EXPECT_TRUE(window.pathBar->isVisible());
}

TEST_F(FocusWindow, ShiftF6FromTheAddressGoesToTheFileList) {
    pressF6(false);
    ASSERT_EQ(regionOf(window), address);
    pressF6(true);
    EXPECT_EQ(regionOf(window), fileList);
    EXPECT_TRUE(window.fileListFocused());
}

TEST_F(FocusWindow, SearchFieldBeingEditedCountsAsSearch) {
    window.focusSearch();
    QTest::keyClicks(window.search, "abc");
    ASSERT_EQ(regionOf(window), search);
    pressF6(false);
    EXPECT_EQ(regionOf(window), navigation);
}

TEST_F(FocusWindow, FocusSearchSelectsItsText) {
    window.search->setText("needle");
    window.focusSearch();
    EXPECT_EQ(window.search->selectedText(), "needle");
}

TEST_F(FocusWindow, CommandSelectionFollowsTheFocusRegion) {
    showListing(window);
    selectNames(window, {"a.txt"});
    showPlaces(window, {{"Quick access", {}, "#section"}, {"Sub", QUrl::fromLocalFile(dir.path("sub")), "folder"}});
    const int heading = placeRow(window, true);
    const int place = placeRow(window, false);
    ASSERT_GE(heading, 0);
    ASSERT_GE(place, 0);

    // Changes the selection without moving the keyboard focus, so a place can be selected while
    // the file list still has the focus, as in the first check below.
    auto selectPlace = [&](int row) {
        window.sidebar->selectionModel()->select(window.sidebar->model()->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    auto names = [&] {
        QStringList result;
        for (const Entry& entry : window.commandSelection()) result.append(entry.path());
        return result;
    };

    selectPlace(place);
    EXPECT_EQ(names(), QStringList{dir.path("a.txt")}) << "focus in the file list: its selection";

    window.sidebar->setFocus();
    EXPECT_EQ(names(), QStringList{window.places[place].url.toLocalFile()}) << "focus on a place: that place";
    EXPECT_TRUE(window.commandSelection().first().directory);

    selectPlace(heading);
    EXPECT_EQ(names(), QStringList{dir.path("a.txt")}) << "a heading falls back to the file list";

    window.sidebar->clearSelection();
    EXPECT_EQ(names(), QStringList{dir.path("a.txt")}) << "no place selected";
}

}  // namespace
