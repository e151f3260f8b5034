/*
 * Drives the file table much as a user does, with clicks, context menus, drags, a double-clicked
 * divider and typed letters, and reads back the selection, the drag's picture, the painted pixels
 * or the column's width. Tests that aim the mouse at a row show the window first, because a row
 * has its place only after layout. Two tests concern the window itself: it reads its pinned
 * folders again on a notification, and its pointer monitor goes when it does. The drag test swaps
 * the function that runs drags and must put it back before it ends.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

#include <cmath>

#include "ExplorerFixture.h"
#include "navpane/PinnedStore.h"
#include "platform/Notifications.h"
#include "platform/Pasteboard.h"

namespace {

// The middle of the row's name cell in viewport coordinates, where QTest expects its points. The
// name must be among the rows shown; otherwise the index is invalid and the point belongs to no
// row.
QPoint centreOf(const ExplorerFixture& f, const QString& name) {
    return f.window->table->visualRect(f.window->table->rows()->index(f.rowOf(name), 0)).center();
}

TEST(FileTable, ControlClickTogglesOneRowAndAnyClickClearsTheFocusMark) {
    ExplorerFixture f({"a.txt", "b.txt", "c.txt"});
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    QWidget* viewport = w.table->viewport();

    // Meta stands in for Ctrl.
    for (const Qt::KeyboardModifier toggle : {Qt::ControlModifier, Qt::MetaModifier}) {
        const std::string held = toggle == Qt::ControlModifier ? "Ctrl" : "Meta";
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(f, "a.txt"));
        EXPECT_EQ(f.selectedNames(), QStringList({"a.txt"}));
        // Marks the row of c.txt, so that the click after it has a mark to clear. Without this the
        // check for no mark would prove nothing.
        w.setKeyboardFocusRow(2);
        QTest::mouseClick(viewport, Qt::LeftButton, toggle, centreOf(f, "c.txt"));
        EXPECT_EQ(f.selectedNames(), QStringList({"a.txt", "c.txt"})) << held << ": added, the others kept";
        EXPECT_FALSE(w.keyboardFocusRow().has_value());
        // A point five pixels above the bottom edge, in the empty space under the three rows: a
        // toggling click that hits no row must leave the selection alone.
        QTest::mouseClick(viewport, Qt::LeftButton, toggle, QPoint(20, viewport->height() - 5));
        EXPECT_EQ(f.selectedNames(), QStringList({"a.txt", "c.txt"})) << held << ": beside the rows, kept";
        QTest::mouseClick(viewport, Qt::LeftButton, toggle, centreOf(f, "a.txt"));
        EXPECT_EQ(f.selectedNames(), QStringList({"c.txt"})) << held << ": only that row removed";
    }
}

TEST(FileTable, RightClickActsOnTheRowOrTheWholeSelection) {
    ExplorerFixture f({"a.txt", "b.txt", "c.txt"});
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    const auto rightClick = [&](QPoint point) {
        // Built and sent by hand, so the table meets the request at exactly this point, with no
        // press or release before it that could change the selection by itself.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, w.table->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(w.table->viewport(), &event);
    };
    // The three outcomes in turn: on a selected row the whole selection stays, on another row that
    // row alone is selected, and on empty space nothing is.
    f.select({"a.txt", "b.txt"});
    rightClick(centreOf(f, "b.txt"));
    EXPECT_EQ(f.selectedNames(), QStringList({"a.txt", "b.txt"}));
    rightClick(centreOf(f, "c.txt"));
    EXPECT_EQ(f.selectedNames(), QStringList({"c.txt"}));
    rightClick(QPoint(20, w.table->viewport()->height() - 5));
    EXPECT_TRUE(f.selectedNames().isEmpty());
}

TEST(FileTable, DraggedRowsCarryTheirFileURLs) {
    ExplorerFixture f({"a.txt", "b.txt"});
    FileTableModel* rows = f.window->table->rows();
    // The first two indexes are two cells of one row, as a selection of whole rows would give. The
    // URLs must be one for each row, so three indexes make two. The caller owns the data returned.
    std::unique_ptr<QMimeData> data(rows->mimeData({rows->index(0, 0), rows->index(0, 1), rows->index(1, 0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl>({QUrl::fromLocalFile(f.dir.path("a.txt")), QUrl::fromLocalFile(f.dir.path("b.txt"))}));
}

// A cut item's name cell fades as one picture. Faded shape by shape, the overlapping parts of a
// drawn icon (the folder's back and front) showed through each other at about 0.7.
TEST(FileTable, ACutItemsIconAndNameFadeAsOneLayer) {
    ExplorerFixture f({"Folder/", "note.txt"});
    FileTable* table = f.window->table;
    // Paints one name cell through the table's own delegate onto a transparent image, so each
    // pixel's alpha is just what the delegate put there.
    const auto draw = [&](const QString& name) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 240, 32);
        option.font = table->font();
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        table->itemDelegate()->paint(&painter, option, table->rows()->index(f.rowOf(name), 0));
        painter.end();
        return image;
    };
    // Drawn before the cut, as the full-strength pictures the faded ones are measured against.
    const QImage folder = draw("Folder"), note = draw("note.txt");
    f.select({"Folder", "note.txt"});
    f.window->cutAction();
    for (const auto& [name, whole] : {std::pair{QString("Folder"), folder}, {QString("note.txt"), note}}) {
        const QImage faded = draw(name);
        int inked = 0, worst = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const int alpha = qAlpha(whole.pixel(x, y));
                if (alpha == 0) continue;
                ++inked;
                // A solid pixel of alpha 255 should fade to 115, from 255 times 0.45. Two
                // overlapping shapes faded one by one would leave 1 - 0.55 * 0.55, about 0.70, or
                // 178, far outside the 3 allowed for rounding.
                worst = std::max(worst, std::abs(qAlpha(faded.pixel(x, y)) - int(std::lround(alpha * 0.45))));
            }
        // An empty picture would have no pixel to compare and so no error; this makes sure there
        // was something to fade.
        EXPECT_GT(inked, 100) << name.toStdString() << ": the cell has an icon and a name";
        EXPECT_LE(worst, 3) << name.toStdString() << ": every pixel at 0.45 of its full strength";
    }
}

// A drag shows what is dragged, the icons and a name, not a picture of the rows as wide as the
// table; several items are one small stack.
TEST(FileTable, ADragShowsTheItemsNotTheirRows) {
    // 204 characters, far wider than the 300 pixels a drag's picture may take, yet within the 255
    // bytes Linux file systems commonly allow a name.
    const QString longName = QString(200, QChar('n')) + ".txt";
    ExplorerFixture f({"a.txt", "b.txt", "c.txt", longName});
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    QWidget* viewport = w.table->viewport();
    QSize picture;
    QList<QUrl> urls;
    // Stands in for running the drag, which would otherwise wait for a real drop. It notes the
    // picture, measured without the screen's scale factor, and the URLs, and answers as if the
    // drop had been refused.
    setDragRunnerForTesting([&](QDrag* drag, Qt::DropActions, Qt::DropAction) {
        picture = drag->pixmap().deviceIndependentSize().toSize();
        urls = drag->mimeData()->urls();
        return Qt::IgnoreAction;
    });
    const QStringList cases[] = {{"b.txt"}, {longName}, {"a.txt", "b.txt", "c.txt"}};
    for (const QStringList& dragged : cases) {
        // Cleared for each case, so a drag that never starts cannot pass with the picture and URLs
        // of the one before.
        picture = {};
        urls.clear();
        f.select(dragged);
        // A drag that bypasses the program's runner is cancelled, so the case fails instead of waiting.
        QTimer::singleShot(1000, viewport, [&] {
            if (auto* platformDrag = w.table->findChild<QDrag*>()) {
                picture = platformDrag->pixmap().deviceIndependentSize().toSize();
                QTest::keyClick(viewport, Qt::Key_Escape);
            }
        });
        const QPoint start = centreOf(f, dragged.first());
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // Qt's item views start a drag only once the pointer is further from the press than a set
        // distance, counted as x plus y. The first move makes 12 and the second 44.
        QTest::mouseMove(viewport, start + QPoint(10, 2));
        QTest::mouseMove(viewport, start + QPoint(40, 4));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(40, 4));
        const std::string name = dragged.join(", ").left(40).toStdString();
        EXPECT_EQ(urls.size(), dragged.size()) << name;
        EXPECT_GE(picture.width(), 32) << name;
        EXPECT_LE(picture.width(), 300) << name << ": the table is " << viewport->width() << " wide";
        EXPECT_LE(picture.height(), 64) << name;
    }
    // The runner refers to this test's local variables, so it must be gone before they are.
    setDragRunnerForTesting(nullptr);
}

TEST(WindowConstruction, PinChangesAnywhereMakeTheWindowReReadItsStore) {
    ExplorerFixture f({"pinned/"});
    // Changes the stored list without telling the window, so the first check still finds the
    // folder absent. Only the notification below makes the window read the store again.
    Defaults::standard().setStringList("pinnedFolders.v1", {f.dir.path("pinned")});
    EXPECT_FALSE(f.window->pins->urls().contains(QUrl::fromLocalFile(f.dir.path("pinned"))));
    Notifications::center().post(QString::fromLatin1(PinnedStore::changedNotification), nullptr);
    EXPECT_TRUE(f.window->pins->urls().contains(QUrl::fromLocalFile(f.dir.path("pinned"))));
}

TEST(WindowConstruction, ObserversAndMonitorsAreInPlaceAndLeaveWithTheWindow) {
    ExplorerFixture f({});
    EXPECT_TRUE(f.window->pinObserver);
    EXPECT_EQ(f.window->scrollObservers.size(), 6) << "both scroll bars of the file table, the navigation pane and the tab strip";
    // A QPointer turns null when its object is destroyed, so it can be asked after the window has
    // gone whether the object went too.
    QPointer<QObject> pointer = f.window->pointerMonitor;
    QPointer<QObject> keys = f.window->monitor;
    ASSERT_TRUE(pointer && keys);
    f.window.reset();
    EXPECT_FALSE(pointer);
    EXPECT_TRUE(keys) << "key presses go through the application's one key filter, which stays for other windows";
    // Events after the window has gone reach no filter of it.
    QTest::qWait(10);
}

// A double click on a column's divider fits the column to its widest cell, though a layout of the
// rows asks the cells for their heights alone.
TEST(FileTable, ADividerDoubleClickedFitsTheColumnToItsNames) {
    const QString longName = "a name long enough to need a wider column than this.txt";
    ExplorerFixture f({"a.txt", longName});
    Explorer& w = *f.window;
    ASSERT_TRUE(f.showOnScreen());
    const int column = FileTableModel::columnOf("name");
    // Made narrow first, so that the fit has to widen the column to pass.
    w.table->header()->resizeSection(column, 60);
    // The rows are laid out before the double click on purpose: the answers the cells gave for
    // their heights must not serve as their widths afterwards.
    w.table->doItemsLayout();
    // Emits the header's own signal, so the test need not hit a divider a few pixels wide with the
    // mouse.
    Q_EMIT w.table->header()->sectionHandleDoubleClicked(column);
    EXPECT_GE(w.table->header()->sectionSize(column), w.table->fontMetrics().horizontalAdvance(longName));
    EXPECT_EQ(w.table->sizeHintForRow(0), w.table->rowHeight());
}

// Type-select finds a name stored decomposed by its composed spelling, ignoring case.
TEST(FileTable, TypeSelectComparesComposedNames) {
    // Here the accented letter is "e" followed by U+0301, while the cases type the single letter
    // U+00E9 or its capital. Compared unit by unit, the two spellings differ at the fourth
    // character.
    const QString decomposed = QString::fromUtf8("cafe\xcc\x81 notes.txt");
    ExplorerFixture f({"alpha.txt", decomposed, "cafeteria.txt", "zeta.txt"});
    struct Case {
        QString typed;
        QString expected;
    } cases[] = {
        {QString::fromUtf8("caf\xc3\xa9"), decomposed},
        {QString::fromUtf8("CAF\xc3\x89 N"), decomposed},
        {"cafet", "cafeteria.txt"},
        {"z", "zeta.txt"},
    };
    for (const Case& c : cases) {
        f.window->table->setCurrentIndex(f.window->table->rows()->index(0, 0));
        // Asks for one hit at most, starting from the first row. "cafet" has to pass over the
        // accented name, which sorts before cafeteria.txt.
        const QModelIndexList found = f.window->table->rows()->match(
            f.window->table->rows()->index(0, 0), Qt::DisplayRole, c.typed, 1, Qt::MatchStartsWith | Qt::MatchWrap);
        ASSERT_EQ(found.size(), 1) << c.typed.toStdString();
        // Table rows and the window's entries share one numbering, so the row found is also the
        // index of its entry.
        EXPECT_EQ(f.window->entries[found.first().row()].name(), c.expected) << c.typed.toStdString();
    }
    // Typed letters reach a view through keyboardSearch, so the name must be found this way as
    // well, and its row alone selected.
    f.window->table->keyboardSearch(QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(f.selectedNames(), QStringList{decomposed});
}

}  // namespace
