#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>

#include "MotionSupport.h"
#include "app/AppDelegate.h"
#include "chrome/SmoothScrolling.h"
#include "chrome/TitleStrip.h"
#include "chrome/WindowFrames.h"
#include "explorer/ExplorerFixture.h"

namespace {

// A shown window at a frame of its own on the (offscreen) screen. The window cannot shrink below
// 600 by 320, so on this 800 by 600 screen a half or a quarter is wider than asked: the desktop,
// not the layout, has the last word on the frame a snap ends up with.
struct SnapWindow : ::testing::Test {
    SnapWindow() : f({"a.txt"}), motion(true) {
        f.window->setGeometry(start);
        f.window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    }
    QRect frame() const { return windowFrame(f.window.get()); }
    QRect visible() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    const QRect start{50, 40, 700, 420};
    ExplorerFixture f;
    ReducedMotion motion;
};

TEST_F(SnapWindow, AChainOfSnapsRestoresTheFrameFromBeforeTheFirst) {
    Explorer& w = *f.window;
    w.snapWindow(0);
    EXPECT_EQ(frame().topLeft(), visible().topLeft());
    EXPECT_EQ(w.lastSnapFrame, frame()) << "the frame the window really took";
    EXPECT_EQ(w.snapRestoreFrame, start);
    w.snapWindow(4);
    EXPECT_EQ(w.snapRestoreFrame, start) << "still snapped: the first frame is kept";
    w.snapWindow(3);
    EXPECT_EQ(frame(), start);
    EXPECT_FALSE(w.snapRestoreFrame);
    EXPECT_FALSE(w.lastSnapFrame);

    w.snapWindow(3);
    EXPECT_EQ(frame(), start) << "restoring a window that is not snapped does nothing";
}

TEST_F(SnapWindow, EveryPositionLandsInTheVisibleFrame) {
    Explorer& w = *f.window;
    w.setMinimumSize(1, 1);  // so that every layout is taken as it is
    for (int position : {0, 1, 2, 4, 5, 6, 7}) {
        w.snapWindow(position);
        EXPECT_EQ(frame(), tarnSnapFrame(position, visible())) << "position " << position;
    }
    w.snapWindow(3);
    EXPECT_EQ(frame(), start);
}

TEST_F(SnapWindow, ADoubleClickOnTheStripMaximizesAndRestores) {
    Explorer& w = *f.window;
    w.toggleTitleBarMaximize();
    EXPECT_EQ(frame(), visible()) << "not maximized: maximize";
    w.toggleTitleBarMaximize();
    EXPECT_EQ(frame(), start) << "maximized by a snap: restore";

    w.setGeometry(visible().adjusted(0, 0, -2, 0));
    w.toggleTitleBarMaximize();
    EXPECT_EQ(frame(), visible()) << "2 pixels short of the visible frame is not maximized";
    w.snapWindow(3);

    // Filled by hand, within 1.9 pixels, without a frame to go back to: the desktop's own zoom.
    w.setGeometry(visible().adjusted(1, 1, 0, 0));
    w.toggleTitleBarMaximize();
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(w.snapRestoreFrame);
}

// The window manager takes the pointer once a move starts: a move begun at the press swallowed
// the second click of every double-click on the strip or the menu row above it. The move waits
// until the pointer has travelled with the button held.
TEST_F(SnapWindow, TheStripsMoveTheWindowOnlyOnceThePointerTravels) {
    Explorer& w = *f.window;
    AppDelegate delegate;
    delegate.makeMenu();
    delegate.showMenuBar(&w);
    auto* menuBar = w.findChild<QMenuBar*>();
    ASSERT_TRUE(menuBar);
    int moves = 0;
    setWindowMoveForTesting([&](QWindow* moved) {
        EXPECT_EQ(moved, w.windowHandle());
        ++moves;
    });
    struct Case {
        const char* name;
        QWidget* strip;
    };
    const Case cases[] = {
        {"title strip", w.tabScroll->parentWidget()},
        {"menu row", menuBar->parentWidget()},
    };
    for (const Case& c : cases) {
        const QPoint spot(c.strip->width() / 2 + 60, 10);
        ASSERT_EQ(c.strip->childAt(spot), nullptr) << c.name << ": an empty part";
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
            QMouseEvent event(type, at, c.strip->mapTo(&w, at), c.strip->mapToGlobal(at),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
            QCoreApplication::sendEvent(c.strip, &event);
        };
        moves = 0;
        send(QEvent::MouseButtonPress, spot, Qt::LeftButton);
        send(QEvent::MouseMove, spot + QPoint(2, 2), Qt::LeftButton);
        EXPECT_EQ(moves, 0) << c.name << ": a press and a tremble leave the window where it is";
        send(QEvent::MouseMove, spot + QPoint(4, 2), Qt::LeftButton);
        EXPECT_EQ(moves, 1) << c.name << ": the pointer has travelled";
        send(QEvent::MouseMove, spot + QPoint(30, 2), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, spot + QPoint(30, 2), Qt::NoButton);
        EXPECT_EQ(moves, 1) << c.name << ": one move per press";
        send(QEvent::MouseMove, spot + QPoint(60, 2), Qt::NoButton);
        EXPECT_EQ(moves, 1) << c.name << ": the pointer passing by moves nothing";

        // A double-click, as the events of a real one arrive.
        for (int round = 0; round < 2; ++round) {
            send(QEvent::MouseButtonPress, spot, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, spot, Qt::NoButton);
            send(QEvent::MouseButtonPress, spot, Qt::LeftButton);
            send(QEvent::MouseButtonDblClick, spot, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, spot, Qt::NoButton);
            EXPECT_EQ(frame(), round == 0 ? visible() : start) << c.name << (round == 0 ? ": maximized" : ": restored");
        }
        EXPECT_EQ(moves, 1) << c.name << ": clicks that do not travel never move the window";
    }
    setWindowMoveForTesting(nullptr);
}

TEST_F(SnapWindow, ControlAltArrowsSnapAndFullScreenIgnoresEverything) {
    Explorer& w = *f.window;
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(w.handle(&left));
    EXPECT_EQ(frame().topLeft(), visible().topLeft());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(w.handle(&down));
    EXPECT_EQ(frame(), start);

    w.showFullScreen();
    const QRect full = frame();
    for (int position = 0; position < 8; ++position) w.snapWindow(position);
    w.toggleTitleBarMaximize();
    EXPECT_EQ(frame(), full);
    EXPECT_FALSE(w.snapRestoreFrame);
}

TEST_F(SnapWindow, SnapsGlideUnlessMotionIsReducedAndASnapDuringAGlideKeepsTheChain) {
    Explorer& w = *f.window;
    w.setMinimumSize(1, 1);
    ReducedMotion moving(false);
    w.snapWindow(0);
    EXPECT_EQ(frame(), start) << "the glide has only begun";
    w.snapWindow(7);
    EXPECT_EQ(w.snapRestoreFrame, start) << "a snap during a glide is part of the chain";
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame() == tarnSnapFrame(7, visible()); }, 30000));
    EXPECT_EQ(w.lastSnapFrame, frame());
    w.snapWindow(2, false);
    EXPECT_EQ(frame(), visible()) << "asked not to animate";
    {
        ReducedMotion reduced(true);
        w.snapWindow(3);
        EXPECT_EQ(frame(), start) << "reduce motion: at once";
    }
}

TEST_F(SnapWindow, WhereTheDesktopPutsTheWindowRightAfterASnapCountsAsTheSnap) {
    Explorer& w = *f.window;
    w.setMinimumSize(1, 1);
    w.snapWindow(0);
    // A window manager keeps the window clear of something at the top.
    const QRect placed = tarnSnapFrame(0, visible()).adjusted(0, 20, 0, 0);
    w.setGeometry(placed);
    EXPECT_EQ(w.lastSnapFrame, placed);
    w.snapWindow(6);
    EXPECT_EQ(w.snapRestoreFrame, start);

    // Later moves are the user's own: the moved frame is what comes back.
    QTest::qWait(600);
    const QRect moved(60, 70, 500, 300);
    w.setGeometry(moved);
    EXPECT_NE(w.lastSnapFrame, moved);
    w.snapWindow(1);
    EXPECT_EQ(frame(), tarnSnapFrame(1, visible()));
    w.snapWindow(3);
    EXPECT_EQ(frame(), moved);
}

}  // namespace
