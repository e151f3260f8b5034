/*
 * Drives a TransferProgressEdge through begin, update and finish, and checks its running flag, its
 * fraction, the value it reports to assistive technology and the pixels it paints. Updates count
 * only between begin and finish, and finish shows a full bar before a delayed return to idle.
 * Tests that depend on that delay therefore let events run, while the drawing test renders
 * straight after each call. The helpers read the accessible value, wait for idle and paint the
 * widget into an image.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <limits>

#include "common/Waiting.h"
#include "fileops/TransferProgressEdge.h"

namespace {

// An invalid QVariant means no value is reported, which toInt() would turn into 0, so the idle
// test checks isValid() instead.
QVariant accessibleValue(TransferProgressEdge& edge) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&edge);
    return face && face->valueInterface() ? face->valueInterface()->currentValue() : QVariant();
}

bool settles(TransferProgressEdge& edge) {
    return waitUntil([&] { return !edge.running; }, 60000);
}

TEST(TransferProgressEdge, UpdatesNeverGoBackAndStayBelowFull) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QList<double> values;
        double fraction;
        int accessible;
    };
    // The last case tells truncation from rounding: 0.129 is 12.9 percent and must be reported as
    // 12, not 13.
    const Case cases[] = {
        {"rises", {0.2, 0.5}, 0.5, 50},
        {"never goes back", {0.5, 0.3}, 0.5, 50},
        {"full is held back", {1.0}, 0.99, 99},
        {"beyond full", {7.5}, 0.99, 99},
        {"negative", {0.4, -1}, 0.4, 40},
        {"not a number", {0.4, nan}, 0.4, 40},
        {"truncated percentage", {0.129}, 0.129, 12},
    };
    for (const Case& c : cases) {
        // A new edge for each case, because a fraction that never goes back would carry over into
        // the next one.
        TransferProgressEdge edge;
        edge.begin();
        for (double value : c.values) edge.update(value);
        EXPECT_DOUBLE_EQ(edge.fraction, c.fraction) << c.name;
        EXPECT_EQ(accessibleValue(edge).toInt(), c.accessible) << c.name;
    }
}

TEST(TransferProgressEdge, UpdateWhileIdleChangesNothing) {
    TransferProgressEdge edge;
    edge.update(0.6);
    EXPECT_EQ(edge.fraction, 0);
    EXPECT_FALSE(edge.running);
    EXPECT_FALSE(accessibleValue(edge).isValid());
}

TEST(TransferProgressEdge, FinishShowsFullThenReturnsToIdle) {
    TransferProgressEdge edge;
    edge.begin();
    edge.update(0.4);
    edge.finish();
    EXPECT_EQ(edge.fraction, 1);
    EXPECT_TRUE(edge.running);
    EXPECT_EQ(accessibleValue(edge).toInt(), 100);
    ASSERT_TRUE(settles(edge));
    EXPECT_EQ(edge.fraction, 0);
    EXPECT_EQ(accessibleValue(edge).toInt(), 100) << "the spoken value stays at the end";
}

TEST(TransferProgressEdge, ANewRunIsNotEndedByTheEarlierFinish) {
    TransferProgressEdge edge;
    edge.begin();
    edge.finish();
    edge.begin();
    edge.update(0.3);
    // Lets events run long enough for a reset left over from the first finish to fire; it would
    // clear running and the fraction.
    QTest::qWait(500);
    EXPECT_TRUE(edge.running);
    EXPECT_DOUBLE_EQ(edge.fraction, 0.3);
}

TEST(TransferProgressEdge, FinishWhileIdleResetsWithoutABar) {
    TransferProgressEdge edge;
    edge.finish();
    EXPECT_EQ(edge.fraction, 1);
    EXPECT_FALSE(edge.running);
    EXPECT_TRUE(waitUntilEqual([&] { return edge.fraction; }, 0.0));
}

TEST(TransferProgressEdge, AWindowClosedDuringTheFinishLeavesNothingToRun) {
    QPointer<TransferProgressEdge> edge = new TransferProgressEdge;
    edge->begin();
    edge->finish();
    delete edge.data();
    // The pointer is null as soon as the edge is deleted, so the real check is that nothing still
    // pending touches the deleted widget during this wait.
    QTest::qWait(500);
    EXPECT_TRUE(edge.isNull());
}

TEST(TransferProgressEdge, IsAProgressIndicatorForAssistiveTechnology) {
    TransferProgressEdge edge;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&edge);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::ProgressBar);
    EXPECT_EQ(face->text(QAccessible::Name).toStdString(), "File transfer progress");
    EXPECT_EQ(edge.height(), 3);
}

// Renders the edge at two device pixels per point, so the half-point track fills whole rows.
QImage render(TransferProgressEdge& edge, int width) {
    edge.resize(width, 3);
    QImage image(width * 2, 6, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Empty flags leave out the window background and children, so whatever is not black was
    // painted by the edge itself.
    edge.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    painter.end();
    return image;
}

// Grey has equal channels, so neither the track nor the black ground can pass as the bar.
bool isBar(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 60; }

TEST(TransferProgressEdge, DrawsTheTrackHalfwayUpAndTheBarFromTheLeft) {
    TransferProgressEdge edge;
    QImage idle = render(edge, 100);
    // The track lies 1.5 to 2.0 points above the bottom: device row 2 of 6, counted from the top.
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(qGray(idle.pixel(100, row)) > 0, row == 2) << "row " << row;

    edge.begin();
    QImage starting = render(edge, 100);
    EXPECT_TRUE(isBar(starting.pixel(3, 0))) << "a run shows from its first moment";
    EXPECT_FALSE(isBar(starting.pixel(4, 0))) << "two points wide at zero";

    edge.update(0.5);
    // Half of 100 points is 100 device pixels, columns 0 to 99, so column 100 is the first without
    // the bar.
    QImage half = render(edge, 100);
    EXPECT_TRUE(isBar(half.pixel(99, 5)));
    EXPECT_FALSE(isBar(half.pixel(100, 5)));

    edge.finish();
    QImage full = render(edge, 100);
    EXPECT_TRUE(isBar(full.pixel(199, 0)));
}

}  // namespace
