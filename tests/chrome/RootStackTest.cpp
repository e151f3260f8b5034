/*
 * Checks how the root stack reports the pointer to its owner and how the details stack places rows
 * in a scroll area. The stack watches the native window it sits in, so the tests send their events
 * to that window's handle and read what the log recorded; an empty optional means the pointer
 * left. Only an active window reports, so the helper activates its window and runs events before a
 * test begins.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "chrome/RootStack.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Being a QObject matters: the stack can then notice the owner's destruction, which the test with
// a gone owner relies on.
class PointerLog : public QObject {
public:
    void updatePointer(std::optional<QPoint> point) { reports.push_back(point); }
    std::vector<std::optional<QPoint>> reports;
};

struct Window {
    QWidget top;
    // The layout makes this a child of the top widget, which deletes it.
    ExplorerRootStack* root = new ExplorerRootStack;
    Window() {
        auto* layout = new QVBoxLayout(&top);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
        root->addArrangedView(new QLabel("row"), 1);
        top.resize(300, 200);
        top.show();
        QApplication::setActiveWindow(&top);
        QApplication::processEvents();
    }
};

}  // namespace

TEST(RootStack, ReportsMovesOfTheActiveWindowAndLeaving) {
    Window window;
    PointerLog log;
    window.root->setOwner(&log);
    ASSERT_EQ(window.root->watchedWindow(), window.top.windowHandle());

    QTest::mouseMove(window.top.windowHandle(), QPoint(40, 50));
    QTest::mouseMove(window.top.windowHandle(), QPoint(120, 60));
    // The leave event is sent by hand, since the simulated moves stay inside the window.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window.top.windowHandle(), &leave);

    // Only the last three reports are compared, so earlier ones do no harm.
    ASSERT_GE(log.reports.size(), 3u);
    EXPECT_EQ(log.reports[log.reports.size() - 3], QPoint(40, 50));
    EXPECT_EQ(log.reports[log.reports.size() - 2], QPoint(120, 60));
    EXPECT_EQ(log.reports.back(), std::nullopt);
}

TEST(RootStack, InactiveWindowAndGoneOwnerReportNothing) {
    Window window;
    Window front;  // takes the activation
    ASSERT_FALSE(window.top.isActiveWindow());
    PointerLog log;
    window.root->setOwner(&log);
    QTest::mouseMove(window.top.windowHandle(), QPoint(40, 50));
    EXPECT_TRUE(log.reports.empty());

    // The window is active again, so an inactive window cannot be what keeps the next move quiet.
    QApplication::setActiveWindow(&window.top);
    auto gone = std::make_unique<PointerLog>();
    window.root->setOwner(gone.get());
    gone.reset();
    QTest::mouseMove(window.top.windowHandle(), QPoint(60, 70));  // must not crash
    EXPECT_EQ(window.root->owner(), nullptr);
}

TEST(RootStack, ResizingKeepsOneWatch) {
    Window window;
    PointerLog log;
    window.root->setOwner(&log);
    // Resizing, hiding and showing are the moments when a second watch could be installed; each
    // extra one would add a report for the same point.
    window.top.resize(600, 400);
    window.top.hide();
    window.top.show();
    QApplication::setActiveWindow(&window.top);
    QApplication::processEvents();
    QTest::mouseMove(window.top.windowHandle(), QPoint(550, 350));
    QTest::mouseMove(window.top.windowHandle(), QPoint(560, 360));
    const auto atNewPoint = std::count(log.reports.begin(), log.reports.end(), std::optional<QPoint>(QPoint(560, 360)));
    EXPECT_EQ(atNewPoint, 1) << "one report per movement, not one per watch installed";
}

TEST(DetailsStack, ShortContentStartsAtTheTop) {
    QScrollArea scroll;
    scroll.setViewport(new DetailsClip);
    scroll.setWidgetResizable(true);
    auto* stack = new DetailsStack(nullptr, 6);
    auto* first = new QLabel("Name");
    auto* second = new QLabel("Size");
    stack->addArrangedView(first);
    stack->addArrangedView(second);
    scroll.setWidget(stack);
    // The area is far taller than two labels, so content that was centred or stretched would show
    // up in the positions below.
    scroll.resize(300, 600);
    scroll.show();
    QApplication::processEvents();
    EXPECT_EQ(first->mapTo(scroll.viewport(), QPoint(0, 0)).y(), 0);
    // bottom() is the last row inside the label, so the next free row is one further, followed by
    // the spacing of 6.
    EXPECT_EQ(second->y(), first->geometry().bottom() + 1 + 6);
    EXPECT_FALSE(scroll.viewport()->autoFillBackground()) << "the glass behind shows through";
    EXPECT_TRUE(!stack->autoFillBackground() || stack->palette().window().color().alpha() == 0);
}
