/*
 * Checks what dropping files does, from the choice of operation to the files on disk. The plain
 * tests call the planning functions with keys and URLs. The fixture tests send drag events to the
 * icon canvas of a shown window and then read the folders. A fixture drop hovers first, because
 * the canvas has to take the drag before it gets the drop, and it waits for the window's work to
 * finish before anything is compared.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QMimeData>

#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/FileDropPlan.h"
#include "views/ExplorerIconView.h"

namespace {

TEST(FileDrops, TheOperationFollowsTheModifierKeys) {
    using M = Qt::KeyboardModifier;
    struct Case {
        Qt::KeyboardModifiers held;
        bool own;
        Qt::DropAction operation;
    };
    // With no key held, `own` alone decides: true moves, false copies. A held key overrides it:
    // Shift moves although `own` is false, Control copies although it is true, and the two
    // together make a link.
    const Case cases[] = {
        {{}, false, Qt::CopyAction},      {{}, true, Qt::MoveAction},
        {M::ControlModifier, true, Qt::CopyAction}, {M::ShiftModifier, false, Qt::MoveAction},
        {M::AltModifier, false, Qt::LinkAction},    {M::ControlModifier | M::ShiftModifier, true, Qt::LinkAction},
        {M::AltModifier | M::ControlModifier, true, Qt::LinkAction},
        {M::MetaModifier, true, Qt::CopyAction},    {M::MetaModifier | M::ShiftModifier, false, Qt::LinkAction},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileDropOperation(c.held, c.own), c.operation) << int(c.held) << (c.own ? " own" : " other");
}

TEST(FileDrops, ItemsNeverGoIntoThemselvesNorMoveWhereTheyAre) {
    TestDir dir({"a/inner/", "a/file.txt", "b/"});
    const auto at = [&](const QString& path) { return QUrl::fromLocalFile(dir.path(path)); };
    EXPECT_TRUE(fileDropFits({at("a/file.txt")}, at("b"), Qt::MoveAction));
    EXPECT_FALSE(fileDropFits({at("a")}, at("a"), Qt::CopyAction)) << "a folder on itself";
    EXPECT_FALSE(fileDropFits({at("a")}, at("a/inner"), Qt::CopyAction)) << "into a folder inside it";
    EXPECT_FALSE(fileDropFits({at("b"), at("a/file.txt")}, at("a"), Qt::MoveAction)) << "one item is there already";
    // The file and folder are the ones just refused; only the action differs. A move would change
    // nothing, while a copy makes a second file.
    EXPECT_TRUE(fileDropFits({at("a/file.txt")}, at("a"), Qt::CopyAction)) << "a copy beside itself is fine";
    // The root holds every path, so this would put a folder into one of its own descendants.
    EXPECT_FALSE(fileDropFits({QUrl::fromLocalFile("/")}, at("b"), Qt::CopyAction));
    EXPECT_TRUE(locationLiesWithin("/x/y", "/"));
    // "/x" is a text prefix of "/xy" but not its parent, so the test must compare whole path
    // components.
    EXPECT_FALSE(locationLiesWithin("/xy", "/x"));
}

// Files of another folder dropped on the tiles of a window in Large icons.
struct TileDrops : ::testing::Test {
    TileDrops() {
        window.setViewMode(2);
        window.resize(900, 500);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The file lies outside the folder the window shows, which is why a drop without keys
        // copies.
        data.setUrls({QUrl::fromLocalFile(outside.path("note.txt"))});
    }
    QPoint tileOf(const QString& name) const {
        // The table row serves as the tile index, as both list the same entries in the same order.
        const int row = f.rowOf(name);
        return window.iconView->fileCanvas->itemFrame(row).center().toPoint();
    }
    // What the canvas answers for a drag hovering at `at`, then (when asked) the drop there. Qt
    // hands moves and drops only to the widget that took the drag as it entered.
    Qt::DropAction hover(QPoint at, Qt::KeyboardModifiers held = {}) {
        // All three actions are offered, so the answer depends on the place and the keys and not
        // on what the drag source permits.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, held);
        QCoreApplication::sendEvent(window.iconView->fileCanvas, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, held);
        QCoreApplication::sendEvent(window.iconView->fileCanvas, &move);
        // An event can carry an action even when nobody accepted it, so a refusal is turned into
        // IgnoreAction here.
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    bool drop(QPoint at, Qt::KeyboardModifiers held = {}) {
        hover(at, held);
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, held);
        QCoreApplication::sendEvent(window.iconView->fileCanvas, &event);
        const bool accepted = event.isAccepted();
        // The file operation may outlast the event. Waiting until the window is idle lets callers
        // read the folders at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000));
        return accepted;
    }
    QStringList names(const QString& relative) const {
        // Folders are left out and the names sorted, so names("") does not list dest and can be
        // compared with an exact list.
        return QDir(f.dir.path(relative)).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Members are built in this order and destroyed in reverse: the scoped home is in place before
    // the fixture makes its window and outlasts it, and `window` can bind only once `f` exists.
    ScopedHome home;
    ExplorerFixture f{{"dest/", "here.txt"}};
    Explorer& window = *f.window;
    TestDir outside{{"note.txt"}};
    QMimeData data;
};

TEST_F(TileDrops, AFolderTileTakesTheFilesAndIsHighlightedMeanwhile) {
    ExplorerIconCanvas& canvas = *window.iconView->fileCanvas;
    EXPECT_EQ(hover(tileOf("dest")), Qt::CopyAction) << "from another program: copied";
    EXPECT_EQ(canvas.dropTargetIndex(), f.rowOf("dest"));
    EXPECT_EQ(hover(tileOf("here.txt")), Qt::IgnoreAction) << "a file is no target";
    EXPECT_EQ(canvas.dropTargetIndex(), std::nullopt);
    EXPECT_EQ(hover(QPoint(5, 5)), Qt::CopyAction) << "blank space: the folder shown";
    EXPECT_EQ(canvas.dropTargetIndex(), std::nullopt);
    EXPECT_EQ(hover(tileOf("dest"), Qt::AltModifier), Qt::LinkAction) << "Alt makes aliases";

    EXPECT_TRUE(drop(tileOf("dest")));
    EXPECT_EQ(names("dest"), QStringList({"note.txt"}));
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList({"note.txt"})) << "a copy";

    // The first drop was a copy, so the outside file still exists and can now be moved.
    EXPECT_TRUE(drop(QPoint(5, 5), Qt::ShiftModifier));
    EXPECT_EQ(names(""), QStringList({"here.txt", "note.txt"}));
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files).isEmpty()) << "Shift moves";
    EXPECT_EQ(canvas.dropTargetIndex(), std::nullopt);
}

TEST_F(TileDrops, ABusyWindowAndAFolderOnItselfAreRefused) {
    // Only hover() is used while the window is busy: drop() waits for it to become idle and would
    // run into its ten second limit.
    window.beginBusy();
    EXPECT_EQ(hover(tileOf("dest")), Qt::IgnoreAction);
    window.endBusy();
    data.setUrls({QUrl::fromLocalFile(f.dir.path("dest"))});
    EXPECT_EQ(hover(tileOf("dest")), Qt::IgnoreAction) << "a folder onto its own tile";
    EXPECT_FALSE(drop(tileOf("dest")));
}

}  // namespace
