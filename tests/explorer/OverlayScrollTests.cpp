// The file list's overlay scroll bars: shown while the list scrolls or the pointer nears its
// edge, usable by mouse; and the wheel's way to the columns beyond the right edge.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include "ExplorerFixture.h"
#include "common/Waiting.h"
#include "chrome/OverlayScrollBar.h"
#include "navpane/PlacesTable.h"
#include "views/ExplorerIconView.h"

namespace {

QStringList manyFiles(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) names.append(QString("file %1.txt").arg(i, 4, 10, QChar('0')));
    return names;
}

OverlayScrollBar* overlay(QAbstractScrollArea* area, Qt::Orientation orientation) {
    return area->findChild<OverlayScrollBar*>(orientation == Qt::Vertical ? "verticalOverlayScrollBar"
                                                                          : "horizontalOverlayScrollBar");
}

void moveTo(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

TEST(OverlayScrollBars, ShowWhileTheListScrollsOrThePointerIsNearAndWorkByMouse) {
    ExplorerFixture f(manyFiles(300));
    ASSERT_TRUE(f.showOnScreen());
    FileTable* table = f.window->table;
    QScrollBar* rows = table->verticalScrollBar();
    OverlayScrollBar* bar = overlay(table, Qt::Vertical);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible()) << "nothing has scrolled yet";

    rows->setValue(rows->value() + 40);
    ASSERT_TRUE(bar->isVisible()) << "scrolling shows it";
    EXPECT_EQ(bar->geometry().right(), table->viewport()->geometry().right()) << "along the right edge";
    EXPECT_TRUE(QTest::qWaitFor([bar] { return !bar->isVisible(); }, 5000)) << "then it fades";

    // The pointer near the edge calls it back, and it stays while the pointer is there.
    QWidget* visible = table->viewport();
    moveTo(visible, QPoint(visible->width() - 6, visible->height() / 2));
    ASSERT_TRUE(bar->isVisible());
    QTest::qWait(1500);
    EXPECT_TRUE(bar->isVisible());

    // The knob drags; a press beside it pages.
    const QRectF knob = *bar->knobRect();
    const QPoint grab = knob.center().toPoint();
    const int before = rows->value();
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar, grab + QPoint(0, 60));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(0, 60));
    EXPECT_GT(rows->value(), before + rows->pageStep() / 2) << "dragged down by more than half a page";
    const int dragged = rows->value();
    const QRectF moved = *bar->knobRect();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, int(moved.bottom()) + 20));
    EXPECT_EQ(rows->value(), dragged + rows->pageStep());

    // The icon views carry the same bar.
    f.window->setViewMode(2);
    QAbstractScrollArea* icons = f.window->iconView->scrollView;
    ASSERT_TRUE(QTest::qWaitFor([icons] { return icons->verticalScrollBar()->maximum() > 0; }, 30000));
    icons->verticalScrollBar()->setValue(100);
    EXPECT_TRUE(overlay(icons, Qt::Vertical)->isVisible());
}

TEST(OverlayScrollBars, NoneWhereThereIsNothingToScroll) {
    ExplorerFixture f({"a.txt", "b.txt"});
    ASSERT_TRUE(f.showOnScreen());
    QWidget* visible = f.window->table->viewport();
    moveTo(visible, QPoint(visible->width() - 6, 10));
    EXPECT_FALSE(overlay(f.window->table, Qt::Vertical)->isVisible());
}

// At a quarter of a laptop screen the Type and Size columns lie beyond the right edge: a plain
// mouse reaches them by the bottom bar or by Shift and the wheel.
TEST(OverlayScrollBars, ColumnsBeyondTheRightEdgeCanBeReached) {
    ExplorerFixture f(manyFiles(40));
    f.window->resize(720, 450);
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    FileTable* table = f.window->table;
    QScrollBar* columns = table->horizontalScrollBar();
    ASSERT_GT(columns->maximum(), 0) << "the columns are wider than the list";

    const QPoint middle = table->viewport()->rect().center();
    QWheelEvent shifted(middle, table->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(table->viewport(), &shifted);
    EXPECT_GT(columns->value(), 0) << "Shift and the wheel scroll sideways";
    EXPECT_EQ(table->verticalScrollBar()->value(), 0) << "not down";

    OverlayScrollBar* bar = overlay(table, Qt::Horizontal);
    ASSERT_NE(bar, nullptr);
    QWidget* visible = table->viewport();
    moveTo(visible, QPoint(visible->width() / 2, visible->height() - 5));
    ASSERT_TRUE(bar->isVisible());
    columns->setValue(0);
    const QPoint grab = bar->knobRect()->center().toPoint();
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar, QPoint(bar->width() - 1, grab.y()));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() - 1, grab.y()));
    EXPECT_EQ(columns->value(), columns->maximum()) << "dragged to the last column";
}

}  // namespace

// The navigation pane's last places (the volumes, the phone) can lie below its edge at a window's
// first size, where a row ends right at the edge: a faint knob shows at rest that the pane
// scrolls, takes no clicks from the rows, comes back to rest after a scroll, and is gone where the
// pane holds all its places.
TEST(OverlayScrollBars, TheNavigationPaneShowsAtRestThatItScrolls) {
    ExplorerFixture f({"a.txt"});
    ASSERT_TRUE(f.showOnScreen());
    f.window->resize(720, 330);
    QAbstractScrollArea* pane = f.window->sidebar;
    QScrollBar* rows = pane->verticalScrollBar();
    ASSERT_TRUE(waitUntil([rows] { return rows->maximum() > 0; }, 30000)) << "the pane holds more than it shows";
    OverlayScrollBar* bar = overlay(pane, Qt::Vertical);
    ASSERT_NE(bar, nullptr);
    // Places answering late move the rows and so show the knob at full strength for a while; the
    // pane is at rest once that fade has ended, not only come near its end: only then do clicks pass.
    const auto atRest = [bar] {
        return bar->isVisible() && bar->testAttribute(Qt::WA_TransparentForMouseEvents) &&
               std::abs(bar->shownStrength() - bar->restingStrength()) < 0.01;
    };
    EXPECT_TRUE(waitUntil(atRest, 30000)) << "shown with nothing scrolled and no pointer near";
    EXPECT_GT(bar->shownStrength(), 0);
    EXPECT_EQ(bar->geometry().right(), pane->viewport()->geometry().right()) << "along the right edge";
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents)) << "at rest a click goes to the row beneath";

    rows->setValue(rows->maximum());
    EXPECT_EQ(bar->shownStrength(), 1) << "a scroll shows it at full strength";
    EXPECT_TRUE(waitUntil(atRest, 30000)) << "it fades back to its resting knob, not away, and lets clicks pass";
    EXPECT_GT(bar->shownStrength(), 0);

    f.window->resize(720, 1400);
    ASSERT_TRUE(waitUntil([rows] { return rows->maximum() == 0; }, 30000)) << "the pane holds all its places";
    EXPECT_FALSE(bar->isVisible());
}
