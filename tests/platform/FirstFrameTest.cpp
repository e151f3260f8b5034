#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <functional>

#include "platform/Dispatch.h"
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

// The held work runs one piece a turn: what the loop has waiting meanwhile (a click, here a
// posted call) is answered between two pieces, and no turn after the first picture is as long
// as the pieces together.
TEST(FirstFrame, HeldWorkRunsOnePieceATurn) {
    FirstFrame::hold();
    PaintedWindow window;
    constexpr int pieces = 6;
    constexpr int pieceMilliseconds = 25;
    QStringList ran;
    for (int i = 0; i < pieces; ++i)
        FirstFrame::after([&ran, i] {
            ran.append(QStringLiteral("piece %1").arg(i));
            Dispatch::onMain([&ran, i] { ran.append(QStringLiteral("answered %1").arg(i)); });
            QThread::msleep(pieceMilliseconds);
        });

    // A call that posts itself again runs once a turn: the gaps between its runs are the turns.
    QElapsedTimer clock;
    clock.start();
    qint64 lastProbe = -1, longestTurn = 0;
    bool probing = true;
    std::function<void()> probe = [&] {
        if (!probing) return;
        if (window.painted) {
            const qint64 now = clock.elapsed();
            if (lastProbe >= 0) longestTurn = std::max(longestTurn, now - lastProbe);
            lastProbe = now;
        }
        Dispatch::onMain(probe);
    };
    Dispatch::onMain(probe);
    window.resize(200, 100);
    window.show();
    while (ran.size() < 2 * pieces && clock.elapsed() < 5000) QTest::qWait(5);
    probing = false;
    QCoreApplication::sendPostedEvents();

    QStringList expected;
    for (int i = 0; i < pieces; ++i) expected << QStringLiteral("piece %1").arg(i) << QStringLiteral("answered %1").arg(i);
    EXPECT_EQ(ran, expected);
    // One piece takes 25 ms, all of them at least 150 ms: the bound leaves a loaded machine room.
    EXPECT_LT(longestTurn, 140) << "the pieces ran as one long turn";
}

}  // namespace
