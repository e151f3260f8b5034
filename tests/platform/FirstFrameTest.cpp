#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <functional>

#include "common/Waiting.h"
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
    EXPECT_TRUE(waitUntil([&] { return ran.size() >= 3; }));
    EXPECT_EQ(ran, (QStringList{"unheld", "first", "second"}));
    EXPECT_TRUE(paintedFirst) << "held work came after the window's first picture";

    FirstFrame::after([&] { ran.append("later"); });
    EXPECT_EQ(ran.last(), "later") << "after the first picture nothing is held";
}

// The held work runs one piece a turn: what the loop has waiting meanwhile (a click, here a
// posted call) is answered between two pieces, and each piece has a turn of the loop to itself.
TEST(FirstFrame, HeldWorkRunsOnePieceATurn) {
    FirstFrame::hold();
    PaintedWindow window;
    constexpr int pieces = 6;
    QStringList ran;
    // A call that posts itself again runs once a turn: counted, its runs number the turns.
    int turns = 0;
    bool probing = true;
    std::function<void()> probe = [&] {
        if (!probing) return;
        ++turns;
        Dispatch::onMain(probe);
    };
    QList<int> turnOfPiece;
    for (int i = 0; i < pieces; ++i)
        FirstFrame::after([&ran, &turnOfPiece, &turns, i] {
            turnOfPiece.append(turns);
            ran.append(QStringLiteral("piece %1").arg(i));
            Dispatch::onMain([&ran, i] { ran.append(QStringLiteral("answered %1").arg(i)); });
        });
    Dispatch::onMain(probe);
    window.resize(200, 100);
    window.show();
    EXPECT_TRUE(waitUntil([&] { return ran.size() >= 2 * pieces; }));
    probing = false;
    QCoreApplication::sendPostedEvents();

    QStringList expected;
    for (int i = 0; i < pieces; ++i) expected << QStringLiteral("piece %1").arg(i) << QStringLiteral("answered %1").arg(i);
    EXPECT_EQ(ran, expected);
    for (qsizetype i = 1; i < turnOfPiece.size(); ++i)
        EXPECT_GT(turnOfPiece[i], turnOfPiece[i - 1]) << "piece " << i << " ran in the turn of the piece before";
}

}  // namespace
