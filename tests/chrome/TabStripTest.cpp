/*
 * Checks the tab strip at three levels: the width arithmetic alone, single tab views built by
 * hand, and a real window on screen with many tabs. The window tests open, activate or close tabs,
 * then read the result back from the window's tab list, its map from tab id to view, and the
 * strip's horizontal scroll bar, which have to agree. Except where movement itself is examined,
 * they run with reduced motion, so a position can be read straight after the call that changes it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QTest>

#include <cmath>

#include "ChromeTestSupport.h"
#include "MotionSupport.h"
#include "chrome/ControlBuilders.h"
#include "chrome/SmoothScrolling.h"
#include "chrome/TabStripLayout.h"
#include "chrome/TabView.h"
#include "explorer/ExplorerFixture.h"
#include "explorer/FolderName.h"

namespace {

using namespace std::chrono_literals;

// A full-size window on screen with `count` tabs on one folder, the last one active.
struct TabWindow : ExplorerFixture {
    // The window starts with one tab, so the loop begins at 1 and a count of 3 calls newTab()
    // twice. Waiting for exposure comes first because the tests ask child widgets for isVisible(),
    // which is false while their window is hidden.
    explicit TabWindow(int count, bool reduced = true) : ExplorerFixture({"sub/", "sub/inner/", "a.txt"}), motion(reduced) {
        window->resize(1250, 710);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        for (int i = 1; i < count; ++i) window->newTab();
    }

    int offset() const { return window->tabScroll->horizontalScrollBar()->value(); }
    // The lookup goes through the tab's id, so it still finds the right view after other tabs
    // close. An id without a view gives a null pointer, and the index itself must be in range.
    ExplorerTabView* view(int index) const { return window->tabViews.value(window->tabs[index].id); }

    // The strip as the user sees it: is the tab at `index` wholly inside the visible part?
    bool fullyVisible(int index) const {
        // The frame is in the coordinates of the scrolled content, so it is compared with the
        // offset rather than with zero. QRect::right() is the last pixel inside, hence the strict
        // comparison: with 20 tabs the last one ends at 2239, and 1228 + 1012 is 2240.
        const QRect frame = view(index)->geometry();
        return frame.left() >= offset() && frame.right() < offset() + window->tabScroll->viewport()->width();
    }

    // Taking the event by value gives sendEvent() a live object to point at. Delivery is
    // synchronous, so the offset can be checked on the next line.
    void send(QWheelEvent event) const { QApplication::sendEvent(window->tabScroll->viewport(), &event); }

    ReducedMotion motion;
};

}  // namespace

TEST(TabStripMetrics, TabsShareTheStripBetweenTheirMinimumAndMaximumWidths) {
    // A content width of 1250 leaves 1064 for tabs: five get 1064 / 5 = 212.8 each and nine get
    // about 118.2. Ten would get 106.4, below the minimum of 112, so they stay at 112 and
    // overflow. At 250 wide, two tabs need 224 but have 120, and the buttons cut that to 68.
    struct Case { int contentWidth; int tabs; double width; bool overflows; double viewport; };
    const Case cases[] = {
        {1250, 1, 228, false, 1064},  // 1064 for tabs; one tab is as wide as it may be
        {1250, 5, 212.8, false, 1064},
        {1250, 9, 1064.0 / 9, false, 1064},
        {1250, 10, 112, true, 1012},  // 10 × 112 > 1064: the scroll buttons take 52
        {1250, 40, 112, true, 1012},
        {250, 1, 120, false, 120},  // a narrow window still leaves 120
        {250, 2, 112, true, 68},
    };
    for (const Case& c : cases) {
        const TabStripMetrics m = tabStripMetrics(c.contentWidth, c.tabs, 0, 112, 228);
        const std::string name = std::to_string(c.tabs) + " tabs in " + std::to_string(c.contentWidth);
        EXPECT_NEAR(m.tabWidth, c.width, 1e-9) << name;
        EXPECT_EQ(m.overflows, c.overflows) << name;
        EXPECT_NEAR(m.viewport, c.viewport, 1e-9) << name;
        EXPECT_NEAR(m.documentWidth, c.tabs * c.width, 1e-9) << name;
        // Whole-pixel edges: each tab starts where the last ended, and they add up.
        for (int k = 0; k < c.tabs; ++k) {
            const TabEdges edges = tabEdges(k, m.tabWidth, 0);
            // Fractional widths cannot land on whole pixels, so a tab may differ by up to one. For
            // 212.8, edges at 0, 213, 426, 638, 851 and 1064 meet this: four tabs are 213 wide and
            // one is 212.
            EXPECT_LE(std::abs(edges.right - edges.left - m.tabWidth), 1) << name << ", tab " << k;
            if (k > 0) {
                EXPECT_EQ(edges.left, tabEdges(k - 1, m.tabWidth, 0).right) << name << ", tab " << k;
            }
        }
        // Rounding errors must not pile up along the strip, so the last edge has to match the
        // rounded total width.
        EXPECT_EQ(tabEdges(c.tabs - 1, m.tabWidth, 0).right, std::lround(m.documentWidth)) << name;
    }
}

TEST(TabStrip, WindowLaysOutOneViewPerTabInTabOrder) {
    // The single tab expects a strip of 228, not the 1064 the metrics report as available: the
    // scroll area is no wider than the tabs it holds. The 213 stands for 212.8, which is why the
    // width check below allows one pixel.
    struct Case { int tabs; int width; bool overflows; int viewport; };
    const Case cases[] = {{1, 228, false, 228}, {5, 213, false, 1064}, {10, 112, true, 1012}};
    for (const Case& c : cases) {
        TabWindow f(c.tabs);
        const QList<ExplorerTabView*> views = f.window->orderedTabViews();
        ASSERT_EQ(views.size(), c.tabs);
        for (int k = 0; k < c.tabs; ++k) {
            EXPECT_EQ(views[k]->tabID, f.window->tabs[k].id);
            EXPECT_NEAR(views[k]->width(), c.width, 1) << c.tabs << " tabs, tab " << k;
            // Neighbours touch without gap or overlap. The + 1 is needed because QRect::right()
            // names the last pixel of the previous tab, not the first one after it.
            EXPECT_EQ(views[k]->x(), k == 0 ? 0 : views[k - 1]->geometry().right() + 1) << c.tabs << " tabs";
            EXPECT_EQ(views[k]->titleButton->title(), folderName(f.window->tabs[k].url));
            EXPECT_EQ(views[k]->activeTab(), k == c.tabs - 1);
        }
        EXPECT_EQ(f.window->tabOverflowControls->isVisible(), c.overflows) << c.tabs << " tabs";
        EXPECT_EQ(f.window->tabScroll->width(), c.viewport) << c.tabs << " tabs";
        EXPECT_TRUE(f.fullyVisible(c.tabs - 1)) << c.tabs << " tabs";
    }
}

TEST(TabStrip, ActiveTabComesIntoViewAndTheScrollButtonsFollowTheEnds) {
    TabWindow f(20);
    // The furthest offset is the total tab width less the visible part: 2240 - 1012 = 1228.
    const int end = 20 * 112 - 1012;
    EXPECT_EQ(f.offset(), end) << "the new last tab is scrolled into view";
    EXPECT_TRUE(f.window->tabBackButton->isEnabled());
    EXPECT_FALSE(f.window->tabForwardButton->isEnabled());

    f.window->activateTab(0);
    EXPECT_EQ(f.offset(), 0);
    EXPECT_FALSE(f.window->tabBackButton->isEnabled());
    EXPECT_TRUE(f.window->tabForwardButton->isEnabled());

    // Tab 10 spans 1120 to 1232, so from offset 0 the strip moves by 1232 - 1012 = 220. Tab 9
    // spans 1008 to 1120, which lies inside 220 to 1232, so activating it next changes nothing.
    f.window->activateTab(10);
    EXPECT_EQ(f.offset(), 11 * 112 - 1012) << "just far enough to show the tab's right edge";
    f.window->activateTab(9);
    EXPECT_EQ(f.offset(), 11 * 112 - 1012) << "a tab already in view does not scroll the strip";

    f.window->activateTab(0);
    // 65 % of 1012 is 657.8, rounded to 658. A second page would reach 1316 and is held at 1228,
    // where the button becomes disabled and the remaining clicks have no effect.
    QTest::mouseClick(f.window->tabForwardButton, Qt::LeftButton);
    EXPECT_EQ(f.offset(), 658) << "a page is 65 % of the visible strip";
    for (int i = 0; i < 5; ++i) QTest::mouseClick(f.window->tabForwardButton, Qt::LeftButton);
    EXPECT_EQ(f.offset(), end) << "never past the end";
    EXPECT_FALSE(f.window->tabForwardButton->isEnabled());
    QTest::mouseClick(f.window->tabBackButton, Qt::LeftButton);
    EXPECT_EQ(f.offset(), end - 658);

    // Down to nine tabs they fit again: the buttons go and the strip stands at its start.
    while (f.window->tabs.size() > 9) f.window->closeTab(std::nullopt);
    // Nine tabs need at least 9 × 112 = 1008, which fits into 1064, so the offset left over from
    // paging has to fall back to 0.
    EXPECT_FALSE(f.window->tabOverflowControls->isVisible());
    EXPECT_EQ(f.offset(), 0);
    EXPECT_TRUE(f.fullyVisible(8));
}

TEST(TabStrip, WheelsScrollTheStripSideways) {
    TabWindow f(20);
    // Opening the tabs left the strip at its far end, so it is brought back to 0 to give the wheel
    // room to move.
    f.window->activateTab(0);
    const QPointF over(50, 10);
    // The step depends on the user's lines-per-notch setting, so it is computed: 3 lines would
    // give 48 pixels.
    const int notch = 16 * QApplication::wheelScrollLines();
    f.send(wheel(over, {0, -1}));
    EXPECT_EQ(f.offset(), notch) << "a notch away from the user moves towards the last tab, 16 pixels per line";
    f.send(wheel(over, {0, 1}));
    EXPECT_EQ(f.offset(), 0) << "a positive delta moves towards the first tab";
    f.send(wheel(over, {0, 3}));
    EXPECT_EQ(f.offset(), 0) << "and stops at the start";
    // Of -30 and 5 the horizontal part is larger, so it alone counts, and its sign is reversed:
    // the offset goes from 0 to 30.
    f.send(wheel(over, {}, QPoint(-30, 5)));
    EXPECT_EQ(f.offset(), 30) << "a trackpad scrolls by its own delta, the larger axis";

    ReducedMotion gliding(false);
    // With an hour between ticks no animation step can run during the test, so the glide is caught
    // still under way and its destination can be compared exactly.
    f.window->tabScroll->setTickInterval(1h);
    f.send(wheel(over, {0, -2}));
    EXPECT_TRUE(f.window->tabScroll->isGliding());
    EXPECT_EQ(f.window->tabScroll->glideDestination(), QPointF(30 + 2 * notch, 0));
}

TEST(TabView, LookFollowsActiveAndHover) {
    FlatButton* title = button("Documents", {}, nullptr);
    title->setFeedback(FlatButton::Feedback::tabLabel);
    FlatButton* close = button({}, "xmark", nullptr, {}, 26);
    close->setFeedback(FlatButton::Feedback::tabClose);
    ExplorerTabView view(QUuid::createUuid(), false, title, close);

    // Being active outranks hovering: both active cases expect 1.0 and 0.13, while an inactive tab
    // changes from 0.65 and 0.045 to 1.0 and 0.085 under the pointer. One view goes through the
    // cases in turn, so leftovers from the previous state would show up.
    struct Case { bool active; bool hovering; qreal closeOpacity; qreal strength; };
    const Case cases[] = {{false, false, 0.65, 0.045}, {false, true, 1.0, 0.085}, {true, false, 1.0, 0.13},
                          {true, true, 1.0, 0.13}};
    for (const Case& c : cases) {
        view.update(c.active, "Documents", "/home/me/Documents");
        view.setHovering(c.hovering);
        EXPECT_DOUBLE_EQ(view.closeButton->contentOpacity(), c.closeOpacity) << c.active << c.hovering;
        EXPECT_DOUBLE_EQ(view.fillStrength(), c.strength) << c.active << c.hovering;
        EXPECT_EQ(title->titleColor(), c.active ? ink : muted);
        EXPECT_EQ(title->font().weight(), c.active ? QFont::Medium : QFont::Normal);
    }

    // Qt buttons read an ampersand in their text as a shortcut marker, so a folder name containing
    // one must come through the title, tool tip and accessible name unchanged.
    view.update(true, "Projects & Notes", "/home/me/Projects & Notes");
    EXPECT_EQ(title->title(), "Projects & Notes");
    EXPECT_EQ(title->toolTip(), "/home/me/Projects & Notes");
    EXPECT_EQ(close->accessibleName(), "Close Projects & Notes");
}

TEST(TabView, DrawsATabStrongestAtTheTopWithRoundedTopCorners) {
    FlatButton* title = button("Documents", {}, nullptr);
    FlatButton* close = button({}, "xmark", nullptr, {}, 26);
    ExplorerTabView view(QUuid::createUuid(), true, title, close);
    view.resize(200, 38);
    const QImage image = renderOn(&view);
    // The red channel is enough because the fill is a light tint on black: 0.13 × 255 is about 33
    // at the top row, falling to at most 1 at row 37, the last of 38.
    const auto brightness = [&](int x, int y) { return image.pixelColor(x, y).red(); };
    EXPECT_EQ(brightness(1, 1), 0) << "the top corners are rounded off";
    EXPECT_EQ(brightness(198, 1), 0);
    // Right of the title text, left of the close button.
    EXPECT_NEAR(brightness(140, 1), 0.13 * 255, 3) << "full strength at the top";
    EXPECT_GT(brightness(140, 8), brightness(140, 25));
    EXPECT_LE(brightness(140, 37), 1) << "fading to nothing at the feet";
}

TEST(TabView, PressesActivateUnlessTheWindowIsBusy) {
    TabWindow f(3);
    ExplorerTabView* first = f.view(0);
    // The point is in the tab view's own coordinates, because the press is sent to the view and
    // not to the title button lying there.
    const QPoint onTitle = first->titleButton->geometry().center();
    QTest::mousePress(first, Qt::LeftButton, {}, onTitle);
    EXPECT_EQ(f.window->active, 0) << "a press on the title activates the tab";
    // The drag start is kept in window coordinates, so it stays meaningful if the tab itself
    // moves. Releasing the button clears it.
    EXPECT_EQ(first->tabDragStart, first->mapTo(f.window.get(), onTitle));
    QTest::mouseRelease(first, Qt::LeftButton, {}, onTitle);
    EXPECT_FALSE(first->tabDragStart);

    // Neither effect of a press may happen while busy: the active tab stays at 0 and no drag start
    // is recorded.
    f.window->beginBusy();
    ExplorerTabView* second = f.view(1);
    QTest::mousePress(second, Qt::LeftButton, {}, second->titleButton->geometry().center());
    EXPECT_EQ(f.window->active, 0) << "a busy window ignores presses on its tabs";
    EXPECT_FALSE(second->tabDragStart);
    f.window->endBusy();

    QTest::mouseClick(second->closeButton, Qt::LeftButton);
    EXPECT_EQ(f.window->tabs.size(), 2) << "the close button closes its own tab";
    EXPECT_FALSE(f.window->tabViews.contains(second->tabID));
    // The view has already left the map but is not destroyed yet, so the pointer can still be read
    // here. It must not be used once deferred deletions have run.
    EXPECT_TRUE(second->isClosing);
}

TEST(TabView, HoverFollowsThePointerOverTheTabs) {
    TabWindow f(3);
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    ExplorerTabView* middle = f.view(1);
    // updatePointer() takes a point in window coordinates, or nullopt when the pointer is over
    // nothing. The middle tab is inactive, so its close button shows the hover change, from 0.65
    // to 1.0 and back.
    f.window->updatePointer(middle->mapTo(f.window.get(), QPoint(20, 20)));
    EXPECT_TRUE(middle->hovering());
    EXPECT_FALSE(f.view(0)->hovering());
    EXPECT_DOUBLE_EQ(middle->closeButton->contentOpacity(), 1.0);
    f.window->updatePointer(std::nullopt);
    EXPECT_FALSE(middle->hovering());
    EXPECT_DOUBLE_EQ(middle->closeButton->contentOpacity(), 0.65);
}

TEST(TabStrip, ViewsAreKeptAcrossRebuildsAndFollowTheirTab) {
    TabWindow f(2);
    // QPointer turns null when its object is destroyed, which lets the test tell a view that was
    // kept from one that was replaced or deleted.
    QPointer<ExplorerTabView> first = f.view(0);
    QPointer<ExplorerTabView> second = f.view(1);
    f.window->activateTab(0);
    EXPECT_EQ(f.view(0), first.data());
    EXPECT_TRUE(first->activeTab());
    EXPECT_FALSE(second->activeTab());

    f.window->navigate(QUrl::fromLocalFile(f.dir.path("sub")), true);
    EXPECT_EQ(first->titleButton->title(), "sub");
    EXPECT_EQ(first->titleButton->toolTip(), f.dir.path("sub"));
    // The object name is the tab's id, which does not depend on the folder, so it still matches
    // after navigating.
    EXPECT_EQ(first->titleButton->objectName(), f.window->tabs[0].id.toString(QUuid::WithoutBraces));

    f.window->closeTab(1);
    EXPECT_TRUE(second && second->isClosing && !second->isVisible()) << "with reduced motion it goes at once";
    // deleteLater() normally waits for the event loop. Sending the deferred deletions by hand
    // destroys the closed view now, so the pointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
}

TEST(TabStrip, NewTabsRiseIntoPlaceAndClosingOnesFadeAway) {
    TabWindow f(1, false);
    f.window->newTab();
    ExplorerTabView* added = f.view(1);
    // The opacity effect exists only while the tab is appearing. QWidget deletes an effect when it
    // is removed, so this pointer must not be used after the wait below.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(added->graphicsEffect());
    ASSERT_TRUE(fade);
    EXPECT_LT(fade->opacity(), 0.5);
    EXPECT_GT(added->y(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !added->graphicsEffect() && added->y() == 0; }, 30000))
        << "it ends in place, fully opaque";
    EXPECT_EQ(added->x(), f.view(0)->geometry().right() + 1);

    QPointer<ExplorerTabView> closing = added;
    // With motion on, closing takes the tab from the list while its view stays visible, and the
    // view is destroyed once the fade ends. The 30 seconds are an upper limit, as the wait returns
    // as soon as the condition holds.
    f.window->closeTab(1);
    EXPECT_TRUE(closing && closing->isVisible()) << "it stays while it fades";
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 30000));
}
