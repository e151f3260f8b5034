/*
 * Checks the scroll view that turns wheel notches into a glide. A notch moves only the
 * destination; each tick then covers part of the remaining distance until the view lands on it
 * exactly. Most tests here set the timer so slow that they make every tick themselves, and the
 * last one lets the timer do the work. Trackpad movements, clicks and reduced motion must end or
 * bypass the glide.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <memory>

#include "MotionSupport.h"
#include "chrome/SmoothScrolling.h"

namespace {

using namespace std::chrono_literals;

// A 300-pixel-high view on a 2,000-pixel-high document, on screen, whose glide ticks only when
// the test says so.
struct GlideFixture {
    // With an interval of an hour the timer cannot tick between two checks. Motion is switched on
    // explicitly so that the machine's own setting does not matter, and the document is not
    // resizable, or the view would fit it to its own size.
    GlideFixture() : view(std::make_unique<SmoothExplorerScrollView>()), motion(false) {
        auto* document = new QWidget;
        document->setFixedSize(200, 2000);
        view->setWidgetResizable(false);
        view->setWidget(document);
        view->resize(200, 300);
        view->setTickInterval(1h);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    int y() const { return view->verticalScrollBar()->value(); }

    // Takes the event by value because sendEvent needs one it can change. It goes to the viewport,
    // which is where a scroll area receives its wheel events.
    void send(QWheelEvent event) { QApplication::sendEvent(view->viewport(), &event); }

    // Ticks until the glide ends; answers how many ticks it took.
    int glideToEnd() {
        // The limit turns a glide that never arrives into a failed check instead of a test that
        // hangs.
        int ticks = 0;
        while (view->isGliding() && ticks < 1000) {
            view->glideTick();
            ++ticks;
        }
        return ticks;
    }

    std::unique_ptr<SmoothExplorerScrollView> view;
    ReducedMotion motion;
};

}  // namespace

// Steps of 12 % alone would never arrive: after thirty ticks 18 × 0.88^30, about 0.39 pixels, are
// still left. The thirty-first tick covers that rest in one go.
TEST(Glide, OneNotchLandsExactlyOnItsDestinationAtTheThirtyFirstTick) {
    QPointF at(0, 0);
    int ticks = 0;
    // The loop's increment also runs after the finishing step, so that step is counted and its
    // point ends up in `at`.
    for (GlideStep step{at, false}; !step.finished; at = step.next, ++ticks) step = glideStep(at, QPointF(0, 18));
    EXPECT_EQ(ticks, 31);
    EXPECT_EQ(at, QPointF(0, 18));
    // Each step covers 12 % of what is left.
    EXPECT_DOUBLE_EQ(glideStep(QPointF(0, 0), QPointF(0, 18)).next.y(), 2.16);
    EXPECT_DOUBLE_EQ(glideStep(QPointF(100, 0), QPointF(0, 0)).next.x(), 88);
}

TEST(Glide, AWheelNotchGlidesTheViewEighteenPixelsAWheelLineOnWholePixelScrollBars) {
    GlideFixture f;
    // The number of wheel lines is a setting of the whole application. It is kept here and put
    // back at the end, as later tests compute their distances from it.
    const int desktopLines = QApplication::wheelScrollLines();
    for (const int lines : {desktopLines, 1, 5}) {
        QApplication::setWheelScrollLines(lines);
        f.view->scrollContentTo(QPointF(0, 0));
        f.send(wheel({50, 50}, {0, -1}));
        ASSERT_TRUE(f.view->isGliding());
        EXPECT_EQ(f.view->glideDestination(), QPointF(0, 18 * lines)) << lines << " lines a notch";
        EXPECT_EQ(f.y(), 0) << "the wheel event itself does not move the view";
        // The scroll bars hold whole pixels; the glide keeps its fraction and still arrives.
        f.glideToEnd();
        EXPECT_EQ(f.y(), 18 * lines);
        EXPECT_FALSE(f.view->glideDestination());
    }
    QApplication::setWheelScrollLines(desktopLines);
}

// A notch during a glide is added to the destination, not to the place the view has reached. With
// three lines a notch the destination goes 54, 108, 162, however few ticks lie between.
TEST(Glide, QuickNotchesAddUpIntoOneGlide) {
    GlideFixture f;
    f.send(wheel({50, 50}, {0, -1}));
    f.view->glideTick();
    f.send(wheel({50, 50}, {0, -1}));
    f.view->glideTick();
    f.send(wheel({50, 50}, {0, -1}));
    const int notch = 18 * QApplication::wheelScrollLines();
    EXPECT_EQ(f.view->glideDestination(), QPointF(0, 3 * notch));
    int lastY = f.y();
    while (f.view->isGliding()) {
        f.view->glideTick();
        EXPECT_GE(f.y(), lastY) << "one motion, never back";
        lastY = f.y();
    }
    EXPECT_EQ(f.y(), 3 * notch);
}

TEST(Glide, DestinationStaysInsideTheDocument) {
    GlideFixture f;
    const int end = f.view->verticalScrollBar()->maximum();
    // Five pixels are left while three notches ask for many more, so the destination has to be cut
    // to the scroll bar's maximum.
    f.view->verticalScrollBar()->setValue(end - 5);
    f.send(wheel({50, 50}, {0, -3}));
    EXPECT_EQ(f.view->glideDestination(), QPointF(0, end));
    f.glideToEnd();
    EXPECT_EQ(f.y(), end);
    // A document that shrinks under a running glide ends it at its new end.
    f.send(wheel({50, 50}, {0, 2}));
    // With three lines a notch the glide is heading for a point about 108 pixels above the old
    // end, which the shortened document no longer reaches. The destination must be limited again
    // while the glide runs.
    f.view->widget()->setFixedHeight(1000);
    // A glide still chasing the old destination would use up all 1,000 ticks of glideToEnd.
    EXPECT_LT(f.glideToEnd(), 100);
    EXPECT_EQ(f.y(), f.view->verticalScrollBar()->maximum());

    f.view->verticalScrollBar()->setValue(5);
    f.send(wheel({50, 50}, {0, 3}));
    EXPECT_EQ(f.view->glideDestination(), QPointF(0, 0)) << "upwards stops at the top";
}

TEST(Glide, TrackpadsClicksAndReducedMotionScrollWithoutGliding) {
    {
        GlideFixture f;
        f.send(wheel({50, 50}, {0, -1}));
        f.view->glideTick();
        const int before = f.y();
        // No notches, just a distance in pixels: this is what marks the event as a trackpad
        // movement.
        f.send(wheel({50, 50}, {}, QPoint(0, -40)));
        EXPECT_FALSE(f.view->isGliding()) << "a trackpad movement ends the glide";
        EXPECT_GT(f.y(), before) << "and scrolls the ordinary way from where the view stands";
    }
    {
        GlideFixture f;
        f.send(wheel({50, 50}, {0, -1}));
        f.view->glideTick();
        const int stoppedAt = f.y();
        QTest::mousePress(f.view->widget(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(f.view->widget(), Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_FALSE(f.view->isGliding()) << "a click inside ends the glide at once";
        EXPECT_EQ(f.y(), stoppedAt);
    }
    {
        GlideFixture f;
        // Overrides the fixture's setting. It is declared after the fixture, so it ends first.
        ReducedMotion reduced(true);
        f.send(wheel({50, 50}, {0, -1}));
        EXPECT_FALSE(f.view->isGliding());
        EXPECT_GT(f.y(), 0) << "the notch scrolls at once";
    }
}

TEST(Glide, TheTimerDrivesTheGlideToItsEnd) {
    GlideFixture f;
    f.view->setTickInterval(1ms);
    f.send(wheel({50, 50}, {0, -2}));
    // The generous limit is for slow machines; the wait returns as soon as the glide ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.view->isGliding(); }, 30000));
    EXPECT_EQ(f.y(), 2 * 18 * QApplication::wheelScrollLines());
}
