/*
 * Checks what a drop of files would do and then what it does. The planning test calls planFileDrop
 * directly with a table of keys, sources and destinations, with no window involved. The
 * DropsOnTheList tests put a window on screen and feed it hand-made drag events, through the
 * table's viewport or through the window's own drop methods for the icon canvas. They compare the
 * offered action and the highlighted target, and after a release they wait until the window is
 * idle before looking at the files on disk.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include <unistd.h>

#include "common/QtPrinters.h"
#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/FileDropPlan.h"
#include "fileops/Recorded.h"
#include "phone/PhoneClipboard.h"
#include "views/ExplorerIconView.h"

namespace {

constexpr Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
// Doubles as the expected value for a drop that yields no plan, so the table needs no separate
// flag for refusals.
constexpr Qt::DropAction refused = Qt::IgnoreAction;

TEST(FileDropPlanning, KeysSourceAndPlaceDecide) {
    TestDir dir({"a.txt", "folder/", "folder/sub/", "other/"});
    // A second path to the same folder: "linked/sub" is "folder/sub", which a comparison of the
    // path texts alone would miss.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path("folder")).constData(),
                        QFile::encodeName(dir.path("linked")).constData()), 0);
    // An empty relative path gives the test folder itself, which is where a.txt lies.
    const auto at = [&](const QString& relative) { return QUrl::fromLocalFile(dir.path(relative)); };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
                                meta = Qt::MetaModifier, none = Qt::NoModifier;
    struct Case {
        const char* name;
        QList<QUrl> urls;
        QString into;
        Qt::KeyboardModifiers keys;
        bool fromOwnList;
        Qt::DropActions allowed;
        Qt::DropAction expected;
    };
    // A refusal covers the whole drop. In "one of several already there", other could move into
    // folder, but folder/sub is in it already, so neither goes. An action the source does not
    // allow is not replaced by another: without keys a file from elsewhere asks for a copy, and a
    // source that allows just moves gets a refusal, not a move.
    const Case cases[] = {
        {"from elsewhere", {at("a.txt")}, "other", none, false, all, Qt::CopyAction},
        {"from our own list", {at("a.txt")}, "other", none, true, all, Qt::MoveAction},
        {"Ctrl copies", {at("a.txt")}, "other", ctrl, true, all, Qt::CopyAction},
        {"Shift moves", {at("a.txt")}, "other", shift, false, all, Qt::MoveAction},
        {"Alt links", {at("a.txt")}, "other", alt, true, all, Qt::LinkAction},
        {"Ctrl+Shift links", {at("a.txt")}, "other", ctrl | shift, false, all, Qt::LinkAction},
        {"Alt with the others links", {at("a.txt")}, "other", alt | ctrl | shift, false, all, Qt::LinkAction},
        {"Meta copies as Ctrl does", {at("a.txt")}, "other", meta, true, all, Qt::CopyAction},
        {"Meta+Shift links as Ctrl+Shift does", {at("a.txt")}, "other", meta | shift, false, all, Qt::LinkAction},
        {"the source refuses the copy", {at("a.txt")}, "other", none, false, Qt::MoveAction, refused},
        {"the source refuses links", {at("a.txt")}, "other", alt, false, Qt::CopyAction | Qt::MoveAction, refused},
        {"a folder onto itself", {at("folder")}, "folder", ctrl, false, all, refused},
        {"a folder into its own subfolder", {at("folder")}, "folder/sub", ctrl, false, all, refused},
        {"into its subfolder through a link", {at("folder")}, "linked/sub", ctrl, false, all, refused},
        {"a move into the folder it is in", {at("a.txt")}, "", shift, false, all, refused},
        {"one of several already there", {at("other"), at("folder/sub")}, "folder", shift, false, all, refused},
        {"a copy into the folder it is in", {at("a.txt")}, "", ctrl, false, all, Qt::CopyAction},
        {"aliases into the folder it is in", {at("a.txt")}, "", alt, false, all, Qt::LinkAction},
        {"the root into anything", {QUrl::fromLocalFile("/")}, "other", ctrl, false, all, refused},
        {"no file URLs", {QUrl("https://example.com/a")}, "other", none, false, all, refused},
        {"nothing", {}, "other", none, false, all, refused},
    };
    for (const Case& c : cases) {
        // The row, here 4, has no part in the expected action; it only has to come back unchanged
        // in the plan.
        const std::optional<FileDropPlan> plan = planFileDrop(c.urls, at(c.into), 4, c.keys, c.fromOwnList, c.allowed);
        EXPECT_EQ(plan ? plan->operation : refused, c.expected) << c.name;
        if (plan) {
            EXPECT_EQ(plan->folder, at(c.into)) << c.name;
            EXPECT_EQ(plan->row, 4) << c.name;
        }
    }
    // Web addresses among files are left out of the plan.
    const std::optional<FileDropPlan> mixed =
        planFileDrop({QUrl("https://example.com/a"), at("a.txt")}, at("other"), std::nullopt, none, false, all);
    // Stops the test here when there is no plan, since the next line reads through the optional.
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(mixed->urls, QList<QUrl>{at("a.txt")});
}

// Drags over the window's list as the views hand them over: the details table's viewport and
// the icon canvas take their own positions.
struct DropsOnTheList : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    ExplorerFixture f{{"folder/", "file.txt", "Thing.app/"}};
    Explorer& window = *f.window;
    // Outside the folder the window shows, so a Shift drop there is a real move and not one into
    // the folder the file is already in.
    TestDir elsewhere{{"dragged.txt"}};
    // The events hold just a pointer to this data, so it has to outlive them.
    QMimeData files;

    // The positions used below come from the laid-out table, so the window has to be on screen
    // first.
    void SetUp() override {
        ASSERT_TRUE(f.showOnScreen());
        files.setUrls({QUrl::fromLocalFile(elsewhere.path("dragged.txt"))});
    }
    QPoint rowCentre(const QString& name) const {
        return window.table->visualRect(window.table->rows()->index(f.rowOf(name), 0)).center();
    }
    // Ten pixels above the bottom of the viewport, clear of the three rows at the top.
    QPoint emptySpace() const { return QPoint(40, window.table->viewport()->height() - 10); }
    // A drag entering the list and moving to `point`, as the platform sends them; what it would do.
    Qt::DropAction hover(const QPoint& point, const QMimeData& data, Qt::KeyboardModifiers keys = Qt::NoModifier,
                         QWidget* target = nullptr) {
        target = target ? target : window.table->viewport();
        QDragEnterEvent enter(point, all, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent event(point, all, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(target, &event);
        // An event that nobody accepted can still carry a proposed action, so acceptance is asked
        // first and a refusal reads as IgnoreAction.
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    }
    bool drop(const QPoint& point, const QMimeData& data, Qt::KeyboardModifiers keys, QWidget* target = nullptr) {
        // A release follows an enter and a move on the same target, as in a real drag.
        hover(point, data, keys, target);
        QDropEvent event(point, all, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(target ? target : window.table->viewport(), &event);
        // Acceptance is settled when sendEvent returns, while the file work may still be running;
        // the wait lets callers look at the disk straight away. It is an EXPECT because gtest's
        // ASSERT macros cannot be used in a function that returns a value.
        const bool accepted = event.isAccepted();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000));
        return accepted;
    }
};

TEST_F(DropsOnTheList, TheTableHighlightsWhereTheItemsWouldGo) {
    EXPECT_EQ(hover(emptySpace(), files), Qt::CopyAction);
    // dropRow has three kinds of answer: -1 for the list as a whole, a row number for a folder,
    // and nullopt for no target.
    EXPECT_EQ(window.table->dropRow(), -1) << "the whole list";
    EXPECT_EQ(hover(rowCentre("folder"), files, Qt::ShiftModifier), Qt::MoveAction);
    EXPECT_EQ(window.table->dropRow(), f.rowOf("folder"));
    EXPECT_EQ(hover(rowCentre("file.txt"), files), Qt::IgnoreAction) << "a file is no target";
    // The hover before this one had highlighted the folder, so this also shows that a refusal
    // takes the old highlight away.
    EXPECT_EQ(window.table->dropRow(), std::nullopt);
    EXPECT_EQ(hover(rowCentre("Thing.app"), files), Qt::IgnoreAction) << "nor is a package";
    EXPECT_EQ(hover(emptySpace(), files, Qt::AltModifier), Qt::LinkAction);

    // Phone records from another program are not taken: only our own drags carry them.
    QMimeData phone;
    PhoneClipboard::write(phone, {PhoneItem(7, 65537, "x.jpg", false, 3)});
    // Makes sure the data really holds a phone item; otherwise the refusals below would prove
    // nothing.
    ASSERT_EQ(PhoneClipboard::read(&phone).size(), 1);
    EXPECT_EQ(hover(emptySpace(), phone), Qt::IgnoreAction);
    EXPECT_FALSE(drop(emptySpace(), phone, Qt::NoModifier));
    // The refused drop is silent.
    EXPECT_EQ(Dialogs::beepCount(), 0);

    window.beginBusy();
    EXPECT_EQ(hover(emptySpace(), files), Qt::IgnoreAction) << "a busy window takes no drop";
    window.endBusy();

    QDragLeaveEvent leave;
    // Sets the highlight to the whole list first, so that the leave event has something to clear.
    hover(emptySpace(), files);
    QApplication::sendEvent(window.table->viewport(), &leave);
    EXPECT_EQ(window.table->dropRow(), std::nullopt);
}

TEST_F(DropsOnTheList, DropsCopyOrMakeAliasesByTheKeysHeldAtTheRelease) {
    // The order of the drops matters: the copy and the link leave the source in place, and the
    // move, which takes it away, comes after them.
    EXPECT_TRUE(drop(rowCentre("folder"), files, Qt::ControlModifier));
    EXPECT_TRUE(QFile::exists(f.dir.path("folder/dragged.txt")));
    EXPECT_TRUE(QFile::exists(elsewhere.path("dragged.txt")));
    EXPECT_EQ(window.table->dropRow(), std::nullopt);

    // The folder holds a copy by that name now: the link is named as a link.
    EXPECT_TRUE(drop(rowCentre("folder"), files, Qt::AltModifier));
    EXPECT_EQ(QFileInfo(f.dir.path("folder/Link to dragged.txt")).symLinkTarget(), elsewhere.path("dragged.txt"));

    // Empty space stands for the folder the window shows, so the file lands beside "folder" and
    // not in it.
    EXPECT_TRUE(drop(emptySpace(), files, Qt::ShiftModifier));
    EXPECT_TRUE(QFile::exists(f.dir.path("dragged.txt")));
    EXPECT_FALSE(QFile::exists(elsewhere.path("dragged.txt"))) << "moved";
    EXPECT_FALSE(drop(rowCentre("file.txt"), files, Qt::NoModifier));
}

// The icon canvas hands its drag events to the window as they come, in its own coordinates.
TEST_F(DropsOnTheList, TheIconViewTakesTheSameDecisions) {
    window.setViewMode(3);
    // Lets the pending layout work finish before the tile frames are read.
    QCoreApplication::processEvents();
    ExplorerIconCanvas* canvas = window.iconView->fileCanvas;
    const QPoint folderTile = canvas->itemFrame(f.rowOf("folder")).center().toPoint();
    const QPoint fileTile = canvas->itemFrame(f.rowOf("file.txt")).center().toPoint();
    const QPoint blank(window.iconView->scrollView->viewport()->width() - 5, window.iconView->scrollView->viewport()->height() - 5);
    // Calls the window's decision directly, with no enter event, so the answer is the returned
    // action and not the event's accepted state.
    const auto over = [&](const QPoint& point, Qt::KeyboardModifiers keys) {
        QDragMoveEvent event(point, all, &files, Qt::LeftButton, keys);
        return window.dropOperation(&event);
    };
    EXPECT_EQ(over(folderTile, Qt::NoModifier), Qt::CopyAction);
    EXPECT_EQ(canvas->dropTargetIndex(), f.rowOf("folder"));
    EXPECT_EQ(over(fileTile, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_EQ(canvas->dropTargetIndex(), std::nullopt);
    EXPECT_EQ(over(blank, Qt::AltModifier), Qt::LinkAction);
    // Unlike the table's -1, the canvas reports nullopt here just as it does for a refusal; the
    // returned action tells the two apart.
    EXPECT_EQ(canvas->dropTargetIndex(), std::nullopt) << "the list as a whole";
    EXPECT_EQ(over(QPoint(-20, -20), Qt::NoModifier), Qt::IgnoreAction) << "outside the visible list";

    // The last hover was outside the list and refused, so the folder has to be found from the
    // release point itself. Ctrl asks for a copy, which runs on after performDrop returns, hence
    // the wait.
    QDropEvent release(folderTile, all, &files, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(window.performDrop(&release));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000));
    EXPECT_TRUE(QFile::exists(f.dir.path("folder/dragged.txt")));
}

}  // namespace
