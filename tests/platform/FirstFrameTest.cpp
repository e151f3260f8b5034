#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include "platform/FirstFrame.h"

namespace {

class PaintedWindow : public QWidget {
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override { painted = true; }
};

// Without a hold (tests, the self-checks) work runs at once; once the start holds it, work
// waits, in order, until a window has been painted.
TEST(FirstFrame, HeldWorkRunsInOrderOnceTheFirstWindowIsPainted) {
    QStringList ran;
    FirstFrame::after([&] { ran.append("unheld"); });
    EXPECT_EQ(ran, QStringList{"unheld"});

    FirstFrame::hold();
    PaintedWindow window;
    bool paintedFirst = false;
    FirstFrame::after([&] {
        paintedFirst = window.painted;
        ran.append("first");
    });
    FirstFrame::after([&] { ran.append("second"); });
    QTest::qWait(50);
    EXPECT_EQ(ran, QStringList{"unheld"}) << "nothing runs before a window is on screen";

    window.resize(200, 100);
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (ran.size() < 3 && clock.elapsed() < 2000) QTest::qWait(10);
    EXPECT_EQ(ran, (QStringList{"unheld", "first", "second"}));
    EXPECT_TRUE(paintedFirst) << "held work came after the window's first picture";

    FirstFrame::after([&] { ran.append("later"); });
    EXPECT_EQ(ran.last(), "later") << "after the first picture nothing is held";
}

}  // namespace
