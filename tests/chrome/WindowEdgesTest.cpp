// The band along the edges of the frameless windows: which edges a press asks the window system
// to resize, the cursor over it, and that it takes no more from the widgets than its 6 pixels.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <memory>
#include <optional>

#include "MotionSupport.h"
#include "chrome/WindowResizeBand.h"
#include "explorer/ExplorerFixture.h"
#include "panels/PreviewPanel.h"
#include "panels/PropertiesWindow.h"
#include "panels/StorageOverview.h"
#include "settings/Customization.h"

namespace {

const Qt::Edges none;
const Qt::Edges left = Qt::LeftEdge, right = Qt::RightEdge, top = Qt::TopEdge, bottom = Qt::BottomEdge;

// Records the resizes asked of the window system instead of starting them.
struct RecordedResizes {
    RecordedResizes() {
        setWindowResizeForTesting([this](QWindow* window, Qt::Edges edges) {
            asked.append({window, edges});
            return true;
        });
    }
    ~RecordedResizes() { setWindowResizeForTesting({}); }
    QList<std::pair<QWindow*, Qt::Edges>> asked;
};

// Counts the presses and releases that reach a widget.
struct PressCounter : QObject {
    explicit PressCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        if (event->type() == QEvent::MouseButtonRelease) ++releases;
        return false;
    }
    int presses = 0;
    int releases = 0;
};

// The pointer comes to `point` of `window` and presses and releases the left button there, as the
// window system reports it; answers the edges the press asked to resize, none when it asked none.
std::optional<Qt::Edges> pressAt(QWidget* window, QPoint point, RecordedResizes& resizes) {
    QWindow* handle = window->windowHandle();
    resizes.asked.clear();
    QTest::mouseMove(handle, point);
    QTest::mousePress(handle, Qt::LeftButton, {}, point);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, point);
    if (resizes.asked.isEmpty()) return std::nullopt;
    EXPECT_EQ(resizes.asked.size(), 1);
    EXPECT_EQ(resizes.asked.first().first, handle);
    return resizes.asked.first().second;
}

bool shown(QWidget* window) {
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

// The main window at 800 by 500, with the resizes it asks for recorded.
struct MainWindowAtItsSize {
    MainWindowAtItsSize() { f.window->setGeometry(20, 20, 800, 500); }
    ExplorerFixture f{{"a.txt"}};
    ReducedMotion motion{true};
    RecordedResizes resizes;
    Explorer* window = f.window.get();
};

}  // namespace

TEST(WindowEdges, EachBandPositionOfTheMainWindowAsksForItsEdges) {
    MainWindowAtItsSize main;
    Explorer* window = main.window;
    RecordedResizes& resizes = main.resizes;
    ASSERT_TRUE(shown(window));
    ASSERT_EQ(window->size(), QSize(800, 500));
    const WindowResizeBand* band = window->findChild<WindowResizeBand*>();
    ASSERT_TRUE(band);

    const struct Case {
        QPoint point;
        Qt::Edges edges;
        Qt::CursorShape cursor;
    } cases[] = {
        {{0, 250}, left, Qt::SizeHorCursor},
        {{5, 250}, left, Qt::SizeHorCursor},
        {{799, 250}, right, Qt::SizeHorCursor},
        {{794, 250}, right, Qt::SizeHorCursor},
        {{400, 0}, top, Qt::SizeVerCursor},
        {{400, 5}, top, Qt::SizeVerCursor},
        {{400, 499}, bottom, Qt::SizeVerCursor},
        {{400, 494}, bottom, Qt::SizeVerCursor},
        {{1, 0}, top | left, Qt::SizeFDiagCursor},  // (0, 0) would be the centre to QTest
        {{799, 499}, bottom | right, Qt::SizeFDiagCursor},
        {{799, 0}, top | right, Qt::SizeBDiagCursor},
        {{0, 499}, bottom | left, Qt::SizeBDiagCursor},
        // Along the rounded corner either edge takes both.
        {{2, 15}, top | left, Qt::SizeFDiagCursor},
        {{15, 2}, top | left, Qt::SizeFDiagCursor},
        {{797, 484}, bottom | right, Qt::SizeFDiagCursor},
        {{2, 16}, left, Qt::SizeHorCursor},
        {{783, 497}, bottom, Qt::SizeVerCursor},
        // Just inside the band, and well inside: the window's own.
        {{6, 250}, none, Qt::ArrowCursor},
        {{793, 250}, none, Qt::ArrowCursor},
        {{400, 6}, none, Qt::ArrowCursor},
        {{400, 493}, none, Qt::ArrowCursor},
        {{6, 6}, none, Qt::ArrowCursor},
        {{400, 250}, none, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        const std::optional<Qt::Edges> asked = pressAt(window, c.point, resizes);
        EXPECT_EQ(asked.value_or(none), c.edges) << "press at " << c.point.x() << "," << c.point.y();
        EXPECT_EQ(window->windowHandle()->cursor().shape(), c.cursor)
            << "pointer at " << c.point.x() << "," << c.point.y();
        EXPECT_EQ(band->edgesAt(c.point), c.edges);
    }
}

TEST(WindowEdges, ThePressInTheBandReachesNoWidgetAndOneBesideItDoes) {
    MainWindowAtItsSize main;
    Explorer* window = main.window;
    RecordedResizes& resizes = main.resizes;
    ASSERT_TRUE(shown(window));

    // The tab strip along the top, the window buttons in its corner, the status row at the bottom.
    for (const QPoint inside : {QPoint(300, 6), QPoint(window->width() - 20, 8), QPoint(400, 493)}) {
        QWidget* under = window->childAt(inside);
        ASSERT_TRUE(under) << inside.x() << "," << inside.y();
        PressCounter counter(under);
        const QPoint inBand = inside.y() < 250 ? QPoint(inside.x(), 5) : QPoint(inside.x(), 494);
        ASSERT_EQ(window->childAt(inBand), under) << under->metaObject()->className();
        EXPECT_TRUE(pressAt(window, inBand, resizes)) << inBand.x() << "," << inBand.y();
        EXPECT_EQ(counter.presses, 0) << "the band took the press";
        EXPECT_FALSE(pressAt(window, inside, resizes)) << inside.x() << "," << inside.y();
        EXPECT_EQ(counter.presses, 1) << "beside the band the widget has it";
        EXPECT_EQ(counter.releases, 1) << "and its release, not the band's";
    }

    // The window manager kept the release of the press it took over: the next click is whole.
    QWidget* list = window->childAt(QPoint(400, 250));
    ASSERT_TRUE(list);
    PressCounter counter(list);
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, QPoint(799, 250));
    ASSERT_EQ(resizes.asked.size(), 1);
    pressAt(window, QPoint(400, 250), resizes);
    EXPECT_EQ(counter.presses, 1);
    EXPECT_EQ(counter.releases, 1);
}

TEST(WindowEdges, AMaximizedWindowAndAFixedSizeOneHaveNoBand) {
    RecordedResizes resizes;
    {
        ExplorerFixture f({"a.txt"});
        ReducedMotion motion(true);
        Explorer* window = f.window.get();
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }));
        EXPECT_FALSE(pressAt(window, QPoint(0, window->height() / 2), resizes));
        EXPECT_FALSE(pressAt(window, QPoint(window->width() - 1, window->height() - 1), resizes));
        EXPECT_EQ(window->windowHandle()->cursor().shape(), Qt::ArrowCursor);
    }
    // The settings window is as high as its cards and never resized by the user.
    QWidget* settings = CustomizationWindow::shared().window();
    ASSERT_TRUE(shown(settings));
    ASSERT_EQ(settings->minimumSize(), settings->maximumSize());
    EXPECT_FALSE(pressAt(settings, QPoint(settings->width() - 1, settings->height() - 1), resizes));
    EXPECT_FALSE(pressAt(settings, QPoint(0, settings->height() / 2), resizes));
    settings->hide();
}

TEST(WindowEdges, TheResizableSecondaryWindowsHaveTheBandToo) {
    ExplorerFixture f({"a.txt", "folder/b.txt"});
    ReducedMotion motion(true);
    RecordedResizes resizes;
    f.window->setGeometry(20, 20, 800, 500);
    ASSERT_TRUE(shown(f.window.get()));

    PropertiesWindowController properties({QUrl::fromLocalFile(f.dir.path("folder"))});
    properties.showWindow();
    f.window->showStorageOverview();
    f.window->showShortcutGuide();
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    panel->makeKeyAndOrderFront(f.window.get());

    const QList<std::pair<const char*, QWidget*>> windows = {
        {"properties", properties.window()},
        {"storage", f.window->storageOverview->window()},
        {"keyboard guide", f.window->shortcutsWindow.data()},
        {"preview panel", panel},
    };
    for (const auto& [name, window] : windows) {
        ASSERT_TRUE(window) << name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << name;
        const int w = window->width(), h = window->height();
        EXPECT_EQ(pressAt(window, QPoint(w - 1, h - 1), resizes), bottom | right) << name << ": the rounded corner";
        EXPECT_EQ(pressAt(window, QPoint(0, h / 2), resizes), left) << name;
        EXPECT_EQ(pressAt(window, QPoint(w / 2, 2), resizes), top) << name;
        EXPECT_FALSE(pressAt(window, QPoint(w / 2, h / 2), resizes)) << name;
    }
    panel->orderOut();
}

TEST(WindowEdges, BandsFollowWhichSizesMayChange) {
    const QSize size(300, 200);
    const struct Case {
        QPoint point;
        bool width, height;
        Qt::Edges edges;
    } cases[] = {
        {{0, 100}, false, true, none},         {{150, 199}, false, true, bottom},
        {{0, 0}, false, true, top},             {{2, 15}, false, true, none},
        {{299, 100}, true, false, right},      {{299, 199}, true, false, right},
        {{150, 0}, true, false, none},          {{-1, 100}, true, true, none},
        {{300, 100}, true, true, none},        {{150, 200}, true, true, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizeEdgesAt(c.point, size, c.width, c.height), c.edges)
            << c.point.x() << "," << c.point.y() << " width " << c.width << " height " << c.height;
}
