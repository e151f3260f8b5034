/*
 * Checks moving a tab within its strip, into another window and out into a window of its own. The
 * tests go from the window's methods (moveTab, detachTab) to the title strip's drop handling
 * (updateDrop, then performDrop) and on to whole drags, where a function set by the test replaces
 * the platform's drag loop. A running drag is one shared object: the strip compares the dropped
 * data with it, and its flags decide at the end whether the tab is torn off. A source window must
 * not be destroyed while the drag loop still runs inside it, and several tests here guard that
 * order.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QDrag>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>

#include "MotionSupport.h"
#include "app/AppDelegate.h"
#include "chrome/SmoothScrolling.h"
#include "chrome/TabDragging.h"
#include "chrome/TabView.h"
#include "chrome/TitleStrip.h"
#include "chrome/WindowFrames.h"
#include "common/AppShell.h"
#include "common/QtPrinters.h"
#include "explorer/ExplorerFixture.h"
#include "explorer/FolderName.h"
#include "platform/Pasteboard.h"
#include "views/ExplorerIconView.h"

namespace {

QUrl folder(const TestDir& dir, const QString& name) { return QUrl::fromLocalFile(dir.path(name)); }

QStringList tabNames(const Explorer& window) {
    QStringList names;
    for (const TabState& tab : window.tabs) names.append(folderName(tab.url));
    return names;
}

QStringList selectedNames(const Explorer& window) {
    QStringList names;
    for (const Entry& entry : window.selected()) names.append(entry.name());
    return names;
}

// Each matching row is added to the selection, so the order of the names does not matter and a
// name that is not listed is skipped. Entry n is taken to be row n of the table.
void selectNames(Explorer& window, const QStringList& names) {
    window.table->clearSelection();
    for (int row = 0; row < window.entries.size(); ++row)
        if (names.contains(window.entries[row].name()))
            window.table->selectionModel()->select(window.table->rows()->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The strip is the parent of the scroll area that holds the tabs. The cast gives null if that
// parent is another kind of widget.
TitleStrip* stripOf(const Explorer& window) { return qobject_cast<TitleStrip*>(window.tabScroll->parentWidget()); }

// The drag data of a tab as another window's strip receives it.
std::unique_ptr<QMimeData> tabData(const QUuid& id) { return std::unique_ptr<QMimeData>(TarnTabDrag::payload(id)); }

// Two windows on a folder tree: the first with tabs on a and b (a active), the second with one
// tab on c. The application delegate is installed, as detaching needs it.
struct TwoWindows : ::testing::Test {
    // The private home, the reset defaults and the dialog script come before the first window, so
    // that no window is made with the user's own settings. At the end the first window is back on
    // tab 0, which is a.
    TwoWindows() : motion(true) {
        usePrivateHome();
        Defaults::resetForTesting();
        Dialogs::startScript();
        Dialogs::clearRecords();
        delegate.install();
        first = std::make_unique<Explorer>(folder(dir, "a"));
        first->newTab();
        first->navigate(folder(dir, "b"), true);
        first->activateTab(0);
        second = std::make_unique<Explorer>(folder(dir, "c"));
        for (Explorer* window : {first.get(), second.get()}) {
            window->setGeometry(0, 0, 900, 500);
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
    }
    ~TwoWindows() override {
        // Windows a test listed with the delegate stay the test's own.
        delegate.windows.removeAll(first.get());
        delegate.windows.removeAll(second.get());
        // The windows go while the delegate, the folders and the dialog script are still there;
        // left to the members' own destruction they would outlast the script.
        first.reset();
        second.reset();
        Dialogs::stopScript();
    }
    // Tests refer to a tab by its id, since its index changes when tabs move.
    QUuid tab(const Explorer& window, int index) const { return window.tabs[index].id; }

    TestDir dir{{"a/a1.txt", "a/a2.txt", "a/a3.txt", "a/a4.txt", "b/b.txt", "c/c.txt", "c/sub/s.txt"}};
    ReducedMotion motion;
    AppDelegate delegate;
    std::unique_ptr<Explorer> first;
    std::unique_ptr<Explorer> second;
};

TEST_F(TwoWindows, ATabMovesWithinItsStripAndTheActiveTabStaysActive) {
    first->newTab();
    first->navigate(folder(dir, "c"), true);
    first->activateTab(1);  // a b c, b active
    // Taken once, before the moves. The cases below build on each other, each starting from the
    // order the one before has left.
    const QUuid a = tab(*first, 0), c = tab(*first, 2);
    struct Case {
        QUuid id;
        // The gap to insert at, counted in the order before the move. In a b c the gap 3 lies
        // behind c, so a ends up last, at index 2 once it has been taken out. In c a b the gap 1
        // is c's own right edge, which changes nothing but still counts as a move.
        int index;
        QStringList order;
    };
    const Case cases[] = {
        {a, 3, {"b", "c", "a"}},  // released right of c's middle
        {a, 0, {"a", "b", "c"}},  // and back
        {c, 0, {"c", "a", "b"}},  // released left of a's middle
        {c, 1, {"c", "a", "b"}},  // just right of its own middle: in place, still a move
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(first->moveTab(k.id, first.get(), k.index));
        EXPECT_EQ(tabNames(*first), k.order);
        EXPECT_EQ(folderName(first->current()), "b") << "the active tab stays active";
        // Reads the titles from the tab views as well, since the list of tabs could be right while
        // the strip shows the old order.
        QStringList shown;
        for (const ExplorerTabView* view : first->orderedTabViews()) shown.append(view->titleButton->title());
        EXPECT_EQ(shown, k.order) << "the strip is rebuilt";
    }
}

TEST_F(TwoWindows, ATabMovesIntoAnotherWindowWithItsHistoryAndSelection) {
    selectNames(*first, {"a1.txt", "a3.txt"});
    const QUuid a = tab(*first, 0);
    // Index 7 lies far beyond the target's single tab and is brought down to the end of its list.
    ASSERT_TRUE(first->moveTab(a, second.get(), 7));
    EXPECT_EQ(tabNames(*second), QStringList({"c", "a"})) << "appended";
    EXPECT_EQ(second->tabs[1].id, a) << "the tab keeps its id";
    EXPECT_EQ(second->active, 1);
    EXPECT_EQ(selectedNames(*second), QStringList({"a1.txt", "a3.txt"}));
    EXPECT_EQ(tabNames(*first), QStringList({"b"}));

    // A tab that was not active arrives with nothing selected; the source keeps its own tab.
    second->activateTab(0);
    selectNames(*second, {"c.txt"});
    // Moved by its id although c is the active tab now. The selection on show belongs to c's
    // folder and must not travel with a.
    ASSERT_TRUE(second->moveTab(a, first.get(), 0));
    EXPECT_EQ(tabNames(*first), QStringList({"a", "b"}));
    EXPECT_TRUE(selectedNames(*first).isEmpty());
    EXPECT_EQ(folderName(second->current()), "c");

    // The only tab of a window: the window closes.
    QSignalSpy closing(second.get(), &Explorer::windowClosing);
    ASSERT_TRUE(second->moveTab(tab(*second, 0), first.get(), 1));
    // Gap 1 lies between a and b.
    EXPECT_EQ(tabNames(*first), QStringList({"a", "c", "b"}));
    EXPECT_EQ(closing.count(), 1);
}

TEST_F(TwoWindows, MovesAndDetachesAreRefusedSilently) {
    const QUuid a = tab(*first, 0);
    first->beginBusy();
    // The result is all that tells the caller of a refusal. The checks at the end prove that no
    // tab moved, no window opened and no dialog appeared on the way.
    EXPECT_FALSE(first->moveTab(a, second.get(), 0));
    EXPECT_FALSE(first->detachTab(a));
    first->endBusy();
    second->beginBusy();
    EXPECT_FALSE(first->moveTab(a, second.get(), 0)) << "a busy target";
    second->endBusy();
    // A visible modal dialog whose parent is the target window stands for a sheet.
    QDialog sheet(second.get());
    sheet.setModal(true);
    sheet.show();
    EXPECT_FALSE(first->moveTab(a, second.get(), 0)) << "the target shows a sheet";
    sheet.hide();
    EXPECT_FALSE(first->moveTab(QUuid::createUuid(), second.get(), 0));
    EXPECT_FALSE(first->detachTab(QUuid::createUuid()));
    // detachTabMenu returns nothing, so these calls are judged by the unchanged tabs and windows
    // below. The last text is a real id with one letter too many.
    for (const QString& text : {QString(), QStringLiteral("not a tab"), a.toString() + "x"})
        first->detachTabMenu(text);
    EXPECT_EQ(tabNames(*first), QStringList({"a", "b"}));
    EXPECT_EQ(tabNames(*second), QStringList({"c"}));
    EXPECT_EQ(delegate.windows.size(), 0);
    EXPECT_TRUE(Dialogs::records().isEmpty()) << "no alert, no beep";
}

TEST_F(TwoWindows, DetachingOpensTheTabInAWindowOfItsOwn) {
    // The tab's history becomes a, c, a, so that after the detach one step Back must lead to c.
    first->navigate(folder(dir, "c"), true);
    first->navigate(folder(dir, "a"), true);  // history c, a after the first a
    // Settings of the window, not of the tab. They are given values here so that the checks below
    // show them being passed on to the new window.
    first->showHidden = true;
    first->sortKey = QStringLiteral("size");
    first->setViewMode(2);
    selectNames(*first, {"a1.txt", "a2.txt", "a4.txt"});
    // A copy, because detaching takes the tab out of this list.
    const TabState before = first->tabs[0];

    Explorer* detached = first->detachTab(before.id);
    ASSERT_TRUE(detached);
    EXPECT_EQ(delegate.windows, QList<Explorer*>({detached}));
    ASSERT_EQ(detached->tabs.size(), 1);
    EXPECT_EQ(detached->tabs[0].id, before.id);
    EXPECT_EQ(detached->tabs[0].history, before.history);
    EXPECT_EQ(selectedNames(*detached), QStringList({"a1.txt", "a2.txt", "a4.txt"}));
    EXPECT_TRUE(detached->showHidden);
    EXPECT_EQ(detached->sortKey, QStringLiteral("size"));
    EXPECT_EQ(detached->viewMode, 2);
    EXPECT_TRUE(detached->isVisible());
    // Compares the size of the frames, so the new window must be as large as the old one with its
    // frame included.
    EXPECT_EQ(windowFrame(detached).size(), windowFrame(first.get()).size());
    EXPECT_EQ(tabNames(*first), QStringList({"b"}));
    detached->back();
    EXPECT_EQ(folderName(detached->current()), "c") << "Back goes where the tab came from";

    // A tab that is not active: nothing selected there, and the source keeps its active tab.
    second->newTab();
    second->navigate(folder(dir, "a"), true);
    selectNames(*second, {"a2.txt"});
    // Tab 0 is c while a is active. The selected a2.txt belongs to a and must not appear in the
    // new window.
    Explorer* other = second->detachTab(tab(*second, 0));
    ASSERT_TRUE(other);
    EXPECT_EQ(folderName(other->current()), "c");
    EXPECT_TRUE(selectedNames(*other).isEmpty());
    EXPECT_EQ(folderName(second->current()), "a");

    // The only tab, through the tab's menu item: the old window closes.
    QSignalSpy closing(first.get(), &Explorer::windowClosing);
    first->detachTabMenu(TarnTabDrag::idText(tab(*first, 0)));
    EXPECT_EQ(closing.count(), 1);
    // The three windows made by detaching. The fixture's own two were never added to the
    // delegate's list.
    EXPECT_EQ(delegate.windows.size(), 3);
}

// A tab drag of the first window's tab a in progress.
struct DraggingA : TwoWindows {
    // The session makes the drag the active one, so `drag` has to be declared before it. Both are
    // destroyed before the base class deletes the windows the drag refers to.
    DraggingA() : drag(std::make_shared<TarnTabDrag>(first.get(), tab(*first, 0))), session(drag) {}
    std::shared_ptr<TarnTabDrag> drag;
    ActiveTabDrag session;
    QObject source;  // the drag's source: present for drags of this process
};

TEST_F(DraggingA, TheStripOnlyTakesThisProcesssDragOfTheActiveTab) {
    TitleStrip* strip = stripOf(*second);
    // A point 200 pixels from the strip's right end, clear of its single tab, so a drop there goes
    // behind that tab.
    const QPointF right(strip->width() - 200, 20);
    EXPECT_TRUE(strip->updateDrop(right, &source, tabData(drag->id).get()));
    EXPECT_EQ(strip->insertion(), 1) << "right of the only tab";
    EXPECT_TRUE(strip->updateDrop(QPointF(20, 20), &source, tabData(drag->id).get()));
    EXPECT_EQ(strip->insertion(), 0);

    // A refusal has two halves: updateDrop returns false, and no insertion mark remains to suggest
    // that a drop would work.
    const auto refused = [&](const char* why, const QObject* from, const QMimeData* data) {
        EXPECT_FALSE(strip->updateDrop(right, from, data)) << why;
        EXPECT_EQ(strip->insertion(), std::nullopt) << why << ": the marker goes";
    };
    refused("another program's drag", nullptr, tabData(drag->id).get());
    refused("another tab", &source, tabData(tab(*first, 1)).get());
    // The right type and the right id, but spelled differently from the payload. The strip
    // compares the text as it was written, so this does not match.
    auto lower = std::make_unique<QMimeData>();
    lower->setData(TarnTabDrag::type(), drag->id.toString(QUuid::WithoutBraces).toLower().toUtf8());
    refused("the id in another form", &source, lower.get());
    QMimeData files;
    files.setUrls({folder(dir, "a")});
    refused("files", &source, &files);
    second->beginBusy();
    refused("a busy window", &source, tabData(drag->id).get());
    second->endBusy();
    first->beginBusy();
    refused("a busy source", &source, tabData(drag->id).get());
    first->endBusy();
    // From here the same data that was taken at the start is refused, because there is no active
    // drag to compare it with.
    session.end();
    refused("no drag running", &source, tabData(drag->id).get());
}

TEST_F(DraggingA, ADropMovesTheTabAndTheSourceClosesOnlyOnceTheDragHasEnded) {
    first->closeTab(1);  // a is the first window's only tab
    TitleStrip* strip = stripOf(*second);
    QSignalSpy closing(first.get(), &Explorer::windowClosing);
    // performDrop takes no position of its own and relies on this call, so an accepted updateDrop
    // has to come first.
    ASSERT_TRUE(strip->updateDrop(QPointF(strip->width() - 200, 20), &source, tabData(drag->id).get()));
    ASSERT_TRUE(strip->performDrop());
    EXPECT_TRUE(drag->accepted);
    EXPECT_EQ(tabNames(*second), QStringList({"c", "a"}));
    EXPECT_EQ(strip->insertion(), std::nullopt);
    // The drag loop still runs inside the first window: it only hides.
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(closing.count(), 0);
    // The window is closed, and its signal sent, at the end of the session. Closing it inside
    // performDrop would take the window away from under the running loop.
    session.end();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(TarnTabDrag::active(), nullptr);
}

TEST_F(DraggingA, HoveringNearTheEndScrollsTheStripToItsLastTab) {
    for (int k = 0; k < 14; ++k) second->newTab();
    // Lets the pending layout work finish, so that the widths read below are the final ones.
    QCoreApplication::processEvents();
    TitleStrip* strip = stripOf(*second);
    ASSERT_GT(second->tabDocumentWidth, second->tabScroll->viewport()->width()) << "the strip overflows";
    QScrollBar* bar = second->tabScroll->horizontalScrollBar();
    bar->setValue(0);
    const QPointF nearEnd(second->tabScroll->geometry().right() - 10, 20);
    // The furthest scroll position: the width of all tabs less the part that is visible.
    const int end = int(std::lround(second->tabDocumentWidth)) - second->tabScroll->viewport()->width();
    int previous = 0;
    // Each update near the end scrolls by 12 pixels, and the last step is cut to what is left. The
    // limit of 200 updates, 2,400 pixels at most, keeps a strip that does not scroll from looping
    // forever.
    for (int update = 0; update < 200 && bar->value() < end; ++update) {
        ASSERT_TRUE(strip->updateDrop(nearEnd, &source, tabData(drag->id).get()));
        EXPECT_EQ(bar->value(), std::min(end, previous + 12));
        previous = bar->value();
    }
    EXPECT_EQ(bar->value(), end) << "until the last tab shows whole";
    strip->updateDrop(nearEnd, &source, tabData(drag->id).get());
    EXPECT_EQ(bar->value(), end) << "never past it";
}

TEST_F(TwoWindows, TheEndOfADragTearsTheTabOffOnlyWhenNothingElseTookIt) {
    // A size unlike the one the fixture gives its windows, so the check of the torn-off frame
    // shows that it was taken from this window.
    first->resize(640, 400);
    // The end of a drag looks for title strips among the application's windows.
    delegate.windows = {first.get(), second.get()};
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint elsewhere = visible.center();
    const QPoint overStrip = stripOf(*second)->mapToGlobal(QPoint(stripOf(*second)->width() - 200, 20));
    struct Case {
        const char* name;
        bool cancelled, accepted, taken;
        QPoint release;
        bool tornOff;
    };
    // The row that tears the tab off has to be the last. It removes a from the first window, and
    // the rows before it each need a as that window's tab 0.
    const Case cases[] = {
        {"Escape during the drag", true, false, false, elsewhere, false},
        {"a strip moved the tab", false, true, false, elsewhere, false},
        {"another program took it", false, false, true, elsewhere, false},
        {"released over a title strip", false, false, false, overStrip, false},
        {"released anywhere else", false, false, false, elsewhere, true},
    };
    for (const Case& c : cases) {
        // A new drag for each row, so that no flag carries over. It is handed straight to
        // endTabDrag, without a loop or a session.
        TarnTabDrag drag(first.get(), tab(*first, 0));
        drag.cancelled = c.cancelled;
        drag.accepted = c.accepted;
        endTabDrag(drag, c.release, c.taken);
        EXPECT_EQ(delegate.windows.size(), c.tornOff ? 3 : 2) << c.name;
    }
    ASSERT_EQ(delegate.windows.size(), 3);
    Explorer* torn = delegate.windows.last();
    EXPECT_EQ(tabNames(*torn), QStringList({"a"}));
    EXPECT_EQ(windowFrame(torn), tornOffWindowFrame(elsewhere, QSize(640, 400), visible)) << "under the pointer";

    // The source window is gone: nothing happens.
    TarnTabDrag orphan(nullptr, tab(*first, 0));
    endTabDrag(orphan, elsewhere, false);
    EXPECT_EQ(delegate.windows.size(), 3);
}

// A drag started on a tab view, run by a stand-in for the platform's drag loop, during which the
// tab is dropped on the other window.
TEST_F(TwoWindows, ATabDragStartsAfterFivePixelsAndItsViewOutlivesItsLoop) {
    ExplorerTabView* view = first->orderedTabViews().first();
    // Becomes null when the view is deleted, which lets the test tell a hidden view from a deleted
    // one without touching freed memory.
    QPointer<ExplorerTabView> watched(view);
    const QPointF press = view->rect().center();
    // The event carries the position in the view, in the window and on the screen. A move names no
    // button as its cause but reports the left one as held, as Qt does during a drag.
    const auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, view->mapTo(first.get(), at), view->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    int loops = 0;
    bool keysPassed = false, viewAliveInLoop = false;
    setDragRunnerForTesting([&](QDrag* drag, Qt::DropActions offered, Qt::DropAction) {
        ++loops;
        EXPECT_EQ(offered, Qt::MoveAction);
        EXPECT_EQ(drag->mimeData()->formats(), QStringList({TarnTabDrag::type()}));
        // Kept in variables and checked after the loop, since both windows return to normal once
        // the drag has ended.
        keysPassed = first->keysPassUntouched() && second->keysPassUntouched();
        // A second press and drag while this one runs starts nothing.
        send(QEvent::MouseButtonPress, press);
        send(QEvent::MouseMove, press + QPointF(40, 0));
        TitleStrip* strip = stripOf(*second);
        // The QDrag itself is passed as the source, as for a drag that began in this process.
        strip->updateDrop(QPointF(strip->width() - 200, 20), drag, drag->mimeData());
        strip->performDrop();
        // The tab left the first window, whose strip drops its view; the loop runs inside it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The flush above would have deleted the view if the move had already scheduled it. The
        // view must have survived that, hidden.
        viewAliveInLoop = !watched.isNull() && !watched->isVisible();
        return Qt::MoveAction;
    });
    send(QEvent::MouseButtonPress, press);
    // The distance is measured in a straight line: 3 and 3.9 give about 4.92, too little, while 3
    // and 4 give exactly 5, which is enough.
    send(QEvent::MouseMove, press + QPointF(3, 3.9));  // 4.9 away
    EXPECT_EQ(loops, 0);
    send(QEvent::MouseMove, press + QPointF(3, 4));  // 5 away
    // The function refers to local variables of this test, so it must be removed before they go
    // out of scope.
    setDragRunnerForTesting(nullptr);
    EXPECT_EQ(loops, 1) << "one drag at a time";
    EXPECT_TRUE(keysPassed) << "every window lets keys pass while a tab is dragged";
    EXPECT_TRUE(viewAliveInLoop) << "hidden, not deleted, while its loop runs";
    EXPECT_EQ(TarnTabDrag::active(), nullptr);
    // Now the scheduled deletion may take place. Together with the check inside the loop this
    // fixes the moment: after the drag, not during it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull()) << "deleted once the drag has ended";
    EXPECT_EQ(tabNames(*second), QStringList({"c", "a"}));
    EXPECT_EQ(tabNames(*first), QStringList({"b"}));
    EXPECT_TRUE(delegate.windows.isEmpty()) << "a moved tab is not torn off as well";
    EXPECT_FALSE(first->keysPassUntouched());
}

TEST_F(TwoWindows, EscapeCancelsADragAndNoWindowOpens) {
    ExplorerTabView* view = first->orderedTabViews().first();
    const QPointF press = view->rect().center();
    const auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, view->mapTo(first.get(), at), view->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    bool cancelled = false;
    setDragRunnerForTesting([&](QDrag*, Qt::DropActions, Qt::DropAction) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent to the window while the loop runs, as a key press would arrive there. Escape sets
        // the flag on the active drag.
        QCoreApplication::sendEvent(first.get(), &escape);
        cancelled = TarnTabDrag::active() && TarnTabDrag::active()->cancelled;
        // The same answer as for a release that nobody took, which would normally tear the tab
        // off. The cancelled flag is what prevents that.
        return Qt::IgnoreAction;
    });
    send(QEvent::MouseButtonPress, press);
    send(QEvent::MouseMove, press + QPointF(0, 30));
    setDragRunnerForTesting(nullptr);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(delegate.windows.isEmpty());
    EXPECT_EQ(tabNames(*first), QStringList({"a", "b"}));
}

// Stands in for the platform's drag loop: the pointer's path through one window. Qt hands the
// drag to the widget under the pointer that takes drops, else to its nearest ancestor that does;
// a title strip's drag handlers pass the event's position and source (the drag) to updateDrop,
// as this does (an event made here would have no source). Nothing else here takes a tab.
class DragPath {
public:
    DragPath(QDrag* drag, QWidget* window) : drag(drag), window(window) {}
    // A loop that ends without a release still takes the mark off the strip it was last over.
    ~DragPath() { leave(); }

    void moveTo(QPoint inWindow) {
        // childAt returns null where no child lies; the window itself is then under the pointer.
        QWidget* under = window->childAt(inWindow);
        if (!under) under = window;
        while (under && !under->acceptDrops()) under = under->isWindow() ? nullptr : under->parentWidget();
        // Leaving comes before the new target is stored, because leave() clears the mark on
        // whatever `target` still names.
        if (under != target) leave();
        target = under;
        auto* strip = qobject_cast<TitleStrip*>(target.data());
        // Worked out anew at every move, so a strip that refuses the latest position gets no drop
        // later. mapFrom needs the window to be an ancestor of the strip, which holds because the
        // search began inside that window.
        accepted = strip && strip->updateDrop(strip->mapFrom(window, inWindow), drag, drag->mimeData());
    }

    // Released where the pointer last moved.
    Qt::DropAction release(QPoint inWindow) {
        auto* strip = qobject_cast<TitleStrip*>(target.data());
        // Cleared before the drop, so the destructor does not send the strip a second leave
        // afterwards.
        target = nullptr;
        if (!strip || !accepted) return Qt::IgnoreAction;
        // The strip is asked once more with the release position, and performDrop runs only if it
        // agrees.
        const bool dropped =
            strip->updateDrop(strip->mapFrom(window, inWindow), drag, drag->mimeData()) && strip->performDrop();
        return dropped ? Qt::MoveAction : Qt::IgnoreAction;
    }

private:
    void leave() {
        if (auto* strip = qobject_cast<TitleStrip*>(target.data())) strip->clearDrop();
        target = nullptr;
    }

    QDrag* drag;
    QWidget* window;
    // A guarded pointer, since a drop rebuilds parts of the window and a plain one could be left
    // dangling.
    QPointer<QWidget> target;
    bool accepted = false;
};

// A window as the application makes it, with the menu row above its tab strip, and two tabs.
struct WindowWithMenuRow : ::testing::Test, AppShell {
    // openShell provides `window` and `delegate`, so it comes first. The window ends with tabs a
    // and b, b active, and a fixed size for the pointer's path.
    WindowWithMenuRow() : motion(true) {
        openShell(folder(dir, "a"));
        window->newTab();
        window->navigate(folder(dir, "b"), true);
        window->setGeometry(0, 0, 900, 500);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    ~WindowWithMenuRow() override {
        // A failed assertion can leave the test before it removes its drag function, which refers
        // to variables that no longer exist. The shell is closed here, while the folders are still
        // there.
        setDragRunnerForTesting(nullptr);
        closeShell();
    }
    // The menu bar lies inside a row of its own, and the row is what the pointer crosses. Returns
    // null without a menu bar.
    QWidget* menuRow() const {
        auto* bar = window->findChild<QMenuBar*>();
        return bar ? bar->parentWidget() : nullptr;
    }

    TestDir dir{{"a/a1.txt", "b/b.txt"}};
    ReducedMotion motion;
};

// A tab dragged a little upward passed over the menu row, which took it for the tab strip and
// mapped the pointer through widgets it does not hold: every window went down with it.
TEST_F(WindowWithMenuRow, ATabDraggedUpAcrossTheMenuRowIsTornOffNotDroppedThere) {
    QWidget* row = menuRow();
    ASSERT_TRUE(row && row->isVisible());
    TitleStrip* strip = stripOf(*window);
    // The test means something only if the way up from the strip leads across the row, so the
    // layout is checked first.
    ASSERT_LT(row->mapTo(window, QPoint(0, 0)).y(), strip->mapTo(window, QPoint(0, 0)).y()) << "the row is above";
    ExplorerTabView* view = window->orderedTabViews().first();
    const QPoint press = view->rect().center();
    const QPoint start = view->mapTo(window, press);
    bool markedInStrip = false, markGoneAbove = false;
    setDragRunnerForTesting([&](QDrag* drag, Qt::DropActions, Qt::DropAction) {
        DragPath path(drag, window);
        QPoint at = start;
        // Goes up in steps of 3 pixels until the pointer is within 2 pixels of the window's top
        // edge. It crosses the strip first and then the row, and stays inside the window.
        for (; at.y() > 2; at.ry() -= 3) {
            path.moveTo(at);
            if (strip->insertion()) markedInStrip = true;
        }
        markGoneAbove = !strip->insertion();
        // The row's geometry is relative to its parent, so the point is mapped to that parent
        // before the comparison.
        EXPECT_TRUE(row->geometry().contains(row->parentWidget()->mapFrom(window, at))) << "released over the row";
        return path.release(at);
    });
    // A press and one move of 8 pixels upward, past the 5 that start a drag. The whole loop above
    // runs inside the sending of that move.
    for (const auto& [type, at] : {std::pair{QEvent::MouseButtonPress, press}, {QEvent::MouseMove, press - QPoint(0, 8)}}) {
        QMouseEvent event(type, at, view->mapTo(window, at), view->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    }
    setDragRunnerForTesting(nullptr);
    EXPECT_TRUE(markedInStrip) << "the strip marks where the tab would land";
    EXPECT_TRUE(markGoneAbove) << "and the mark goes once the tab leaves it";
    // The shell's own window and the torn-off one, which was added last.
    ASSERT_EQ(delegate->windows.size(), 2) << "released outside the strip: the tab has a window of its own";
    EXPECT_EQ(tabNames(*delegate->windows.last()), QStringList({"a"}));
    EXPECT_EQ(tabNames(*window), QStringList({"b"}));
}

TEST(KeysPassUntouched, WhileTheIconCanvasHasTheFocusInAnIconMode) {
    ExplorerFixture f({"a.txt"});
    ASSERT_TRUE(f.showOnScreen());
    f.window->activateWindow();
    f.window->setViewMode(6);
    EXPECT_FALSE(f.window->keysPassUntouched());
    // Switching to this mode must hand the focus to the canvas by itself, since the test clicks
    // nothing.
    f.window->setViewMode(3);
    EXPECT_TRUE(f.window->iconView->isFileListFocused());
    EXPECT_TRUE(f.window->keysPassUntouched());
    // The mode is unchanged and only the focus moves away, which shows that both conditions are
    // needed.
    f.window->focusAddress();
    EXPECT_FALSE(f.window->keysPassUntouched());
}

}  // namespace
