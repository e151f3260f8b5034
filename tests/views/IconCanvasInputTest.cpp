/*
 * Drives the icon canvas with hand-made mouse, key, context-menu and drag events, and checks what
 * it handles itself and what it passes to its owner. CanvasInput starts with twelve unselected
 * tiles in mode 2 and hooks callbacks that append to reported and opened; single tests add the
 * callbacks they need. sendEvent returns after the handlers have run, so a result can be checked
 * on the next line. RecordedDrags takes the place of a real drag while it lives.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "IconViewSupport.h"
#include "common/QtPrinters.h"
#include "platform/Pasteboard.h"

namespace {

// Sends a mouse event to the canvas as the window would deliver it.
void mouse(ExplorerIconCanvas& canvas, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = {}) {
    // A move is caused by no button although the left one is held; a release is caused by the left
    // button, which is then no longer held. Moves sent here therefore count as dragging, not
    // hovering.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, canvas.mapTo(canvas.window(), at), canvas.mapToGlobal(at), button, held, modifiers);
    QCoreApplication::sendEvent(&canvas, &event);
}

// The URLs a drag would have carried, and how many drags ran.
struct RecordedDrags {
    RecordedDrags() {
        // The runner is set for the whole program and captures this, so the object must stay in
        // place until its destructor removes the runner. The URLs are copied during the call,
        // since nothing here keeps the drag alive.
        setDragRunnerForTesting([this](QDrag* drag, Qt::DropActions offered, Qt::DropAction) {
            ++count;
            urls = drag->mimeData()->urls();
            actions = offered;
            return Qt::IgnoreAction;
        });
    }
    ~RecordedDrags() { setDragRunnerForTesting(nullptr); }
    int count = 0;
    QList<QUrl> urls;
    Qt::DropActions actions;
};

struct CanvasInput : ::testing::Test {
    void SetUp() override {
        shown.view->update(iconEntries(12), {}, 2);
        shown.view->onSelectionChanged = [this](const IndexSet& selection) { reported.push_back(selection); };
        shown.view->onOpen = [this](int index) { opened.push_back(index); };
    }
    ExplorerIconCanvas& canvas() { return shown.canvas(); }
    QPointF tile(int index) { return QPointF(shown.tile(index)); }

    ShownIconView shown;
    std::vector<IndexSet> reported;
    std::vector<int> opened;
};

TEST_F(CanvasInput, APlainClickInASelectionSettlesAtReleaseOrDragsTheWholeSelection) {
    RecordedDrags drags;
    // The pressed tile belongs to the selection, so the press alone cannot tell a click from a
    // drag of three files. The canvas waits: a release narrows the selection to tile 2, enough
    // movement drags all three.
    shown.view->update(iconEntries(12), {1, 2, 3}, 2);
    mouse(canvas(), QEvent::MouseButtonPress, tile(2));
    EXPECT_EQ(canvas().selection, IndexSet({1, 2, 3})) << "while the button is down";
    mouse(canvas(), QEvent::MouseButtonRelease, tile(2));
    EXPECT_EQ(canvas().selection, IndexSet({2}));
    EXPECT_EQ(reported.back(), IndexSet({2})) << "the owner hears of it";

    shown.view->update(iconEntries(12), {1, 2, 3}, 2);
    mouse(canvas(), QEvent::MouseButtonPress, tile(2));
    // The distance is a straight line from the press, and 5 is enough: (3, 3.9) is about 4.92 away
    // and starts nothing, (3, 4) is exactly 5 and starts the drag.
    mouse(canvas(), QEvent::MouseMove, tile(2) + QPointF(3, 3.9));  // 4.9 away
    EXPECT_EQ(drags.count, 0);
    mouse(canvas(), QEvent::MouseMove, tile(2) + QPointF(3, 4));  // 5 away
    ASSERT_EQ(drags.count, 1);
    EXPECT_EQ(drags.urls, QList<QUrl>({canvas().entries[1].url, canvas().entries[2].url, canvas().entries[3].url}));
    EXPECT_EQ(drags.actions, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    mouse(canvas(), QEvent::MouseMove, tile(2) + QPointF(30, 30));
    EXPECT_EQ(drags.count, 1) << "one drag per press";
    mouse(canvas(), QEvent::MouseButtonRelease, tile(2) + QPointF(30, 30));
    EXPECT_EQ(canvas().selection, IndexSet({1, 2, 3})) << "a drag leaves the selection as it was";
    EXPECT_FALSE(canvas().draggingFiles);

    // A press on blank space can start nothing.
    mouse(canvas(), QEvent::MouseButtonPress, QPointF(5, 5));
    // This moves about 64 pixels and ends on a tile, but what counts is the tile under the press.
    mouse(canvas(), QEvent::MouseMove, QPointF(50, 50));
    EXPECT_EQ(drags.count, 1);
    EXPECT_TRUE(canvas().selection.empty());
}

TEST_F(CanvasInput, DoubleClicksOpenOnlyWithoutModifiers) {
    mouse(canvas(), QEvent::MouseButtonPress, tile(4));
    mouse(canvas(), QEvent::MouseButtonDblClick, tile(4));
    EXPECT_EQ(opened, std::vector<int>({4}));
    // Tiles 5 and 6 would turn up in opened if the modifiers were overlooked; (5, 5) lies in the
    // margin, where there is no tile.
    mouse(canvas(), QEvent::MouseButtonDblClick, tile(5), Qt::ShiftModifier);
    mouse(canvas(), QEvent::MouseButtonDblClick, tile(6), Qt::ControlModifier);
    mouse(canvas(), QEvent::MouseButtonDblClick, QPointF(5, 5));
    EXPECT_EQ(opened, std::vector<int>({4}));
    EXPECT_TRUE(canvas().selection.empty()) << "a double-click on blank space clears the selection";
}

TEST_F(CanvasInput, KeysGoToNavigationThenTheOwnerThenTypeSelect) {
    QList<Entry> named;
    for (const char* name : {"apple", "banana", "berry", "cherry"}) named.append(iconEntry(name));
    shown.view->update(named, {0}, 2);
    std::vector<int> ownerKeys;
    bool ownerUses = false;
    // The canvas asks the owner after its own navigation and before type-select, and the returned
    // bool says whether the key is used up. QTest sends Alt as a key press of its own before
    // Alt+Right, hence the filter.
    shown.view->onKeyDown = [&](QKeyEvent* event) {
        // Modifier keys on their own are the window's business too; they are left out here.
        if (event->key() != Qt::Key_Alt) ownerKeys.push_back(event->key());
        return ownerUses;
    };
    QTest::keyClick(&canvas(), Qt::Key_Right);
    EXPECT_EQ(canvas().selection, IndexSet({1}));
    EXPECT_TRUE(ownerKeys.empty()) << "the canvas used the arrow";

    QTest::keyClick(&canvas(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(ownerKeys, std::vector<int>({Qt::Key_Right})) << "Alt leaves arrows to the window";
    EXPECT_EQ(canvas().selection, IndexSet({1}));

    QTest::keyClick(&canvas(), Qt::Key_C);
    EXPECT_EQ(canvas().selection, IndexSet({3})) << "the window left the letter: type-select";
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backspace})
        QTest::keyClick(&canvas(), key);
    EXPECT_EQ(canvas().selection, IndexSet({3})) << "no type-select";
    // From here on the owner claims its keys, so A does not select apple at index 0.
    ownerUses = true;
    QTest::keyClick(&canvas(), Qt::Key_A);
    EXPECT_EQ(canvas().selection, IndexSet({3})) << "a key the window used goes no further";
}

TEST_F(CanvasInput, TheContextMenuSelectsAnUnselectedTileFirst) {
    shown.view->update(iconEntries(12), {1, 2}, 2);
    std::vector<std::optional<int>> asked;
    shown.view->onContextMenu = [&](std::optional<int> index, QContextMenuEvent*) -> QMenu* {
        asked.push_back(index);
        return nullptr;
    };
    const auto rightClick = [&](QPointF at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at.toPoint(), canvas().mapToGlobal(at.toPoint()));
        QCoreApplication::sendEvent(&canvas(), &event);
    };
    rightClick(tile(2));
    EXPECT_EQ(canvas().selection, IndexSet({1, 2})) << "a selected tile keeps the whole selection";
    rightClick(QPointF(5, 5));
    EXPECT_EQ(canvas().selection, IndexSet({1, 2})) << "blank space leaves it";
    // Tile 7 is outside the selection, so it replaces the selection and becomes the anchor.
    rightClick(tile(7));
    EXPECT_EQ(canvas().selection, IndexSet({7}));
    EXPECT_EQ(canvas().anchorIndex, 7);
    EXPECT_EQ(asked, std::vector<std::optional<int>>({2, std::nullopt, 7}));
}

TEST_F(CanvasInput, DropsAreTheOwnersToPlan) {
    std::vector<QString> calls;
    Qt::DropAction offered = Qt::CopyAction;
    // The lambda reads offered by reference, so the test can change the owner's answer between
    // events. IgnoreAction refuses the place; another action accepts the event and becomes its
    // drop action.
    shown.view->onDropOperation = [&](QDropEvent*) {
        calls.push_back("operation");
        return offered;
    };
    shown.view->onDropExit = [&] { calls.push_back("exit"); };
    shown.view->onPerformDrop = [&](QDropEvent*) {
        calls.push_back("perform");
        return true;
    };
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
    const QPoint at = shown.tile(3);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    offered = Qt::IgnoreAction;
    QDragMoveEvent refused(at, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas(), &refused);
    EXPECT_FALSE(refused.isAccepted()) << "the owner refused this place";
    offered = Qt::MoveAction;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::MoveAction);
    // The drop does not ask for the operation again: the three calls come from the enter and the
    // two moves. The exit callback follows perform although no leave event was sent, so it marks
    // the end of a drop too.
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(calls, std::vector<QString>({"operation", "operation", "operation", "perform", "exit"}));

    // Text alone is not for the file list.
    calls.clear();
    // Data without URLs is turned away before the owner is asked.
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent other(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas(), &other);
    EXPECT_FALSE(other.isAccepted());
    EXPECT_TRUE(calls.empty());
}

}  // namespace
