/*
 * Builds the file list's context menu for chosen selections and compares it, item by item, with
 * what a user would read. readMenu turns a menu into lines of text, so that order, wording and
 * enabled state are checked together. The first two tests take the menu straight from the window
 * after selecting by name; the last one sends real context menu events to the table and reads the
 * popup that appears.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "common/QtPrinters.h"
#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "platform/Pasteboard.h"

namespace {

// The menu as a user reads it: one line per item, "-" for a separator, a disabled item in
// brackets.
QStringList readMenu(const QMenu& menu) {
    QStringList lines;
    for (const QAction* item : menu.actions()) {
        if (item->isSeparator()) lines.append("-");
        else lines.append(item->isEnabled() ? item->text() : "[" + item->text() + "]");
    }
    return lines;
}

struct ContextMenu : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    ExplorerFixture f{{"notes.txt", "b.txt", "Photos/", "Thing.app/", "Thing.app/Contents/"}};
    // A reference into f, so f has to be declared before it.
    Explorer& window = *f.window;

    QStringList menuFor(const QStringList& names) {
        f.select(names);
        // The caller owns the menu. It is deleted on return, after readMenu has copied its texts.
        std::unique_ptr<QMenu> menu(window.contextMenu());
        return readMenu(*menu);
    }
};

TEST_F(ContextMenu, ItemsAndTheirStatesFollowTheSelection) {
    // Paste depends on the clipboard, so a leftover from elsewhere would turn the expected
    // "[Paste]" into "Paste".
    Pasteboard::general().clear();
    struct Case {
        const char* name;
        QStringList selection;
        bool busy;
        QStringList expected;
    };
    // The rows differ by what the selection allows. With notes.txt and Photos, Rename is off
    // because there are two items, while Folder color stays on although one of them is a file.
    const Case cases[] = {
        {"nothing selected", {}, false,
         {"[Open]", "[Open with]", "[Folder color\u2026]", "[Open in new tab]", "Pin to Quick access", "-", "[Cut]",
          "[Copy]", "[Paste]", "Copy as path", "[Compress]", "-", "[Rename]", "[Move to Trash]", "New folder", "-",
          "Properties", "Show in Folder"}},
        {"one file", {"notes.txt"}, false,
         {"Open", "Open with", "[Folder color\u2026]", "[Open in new tab]", "[Pin to Quick access]", "-", "Cut", "Copy",
          "[Paste]", "Copy as path", "Compress", "-", "Rename", "Move to Trash", "New folder", "-", "Properties",
          "Show in Folder"}},
        {"one plain folder", {"Photos"}, false,
         {"Open", "[Open with]", "Folder color\u2026", "Open in new tab", "Pin to Quick access", "-", "Cut", "Copy",
          "[Paste]", "Copy as path", "Compress", "-", "Rename", "Move to Trash", "New folder", "-", "Properties",
          "Show in Folder"}},
        {"an application bundle", {"Thing.app"}, false,
         {"Open", "Show Package Contents", "[Open with]", "[Folder color\u2026]", "[Open in new tab]",
          "[Pin to Quick access]", "-", "Cut", "Copy", "[Paste]", "Copy as path", "Compress", "-", "Rename",
          "Move to Trash", "New folder", "-", "Properties", "Show in Folder"}},
        {"two items", {"notes.txt", "Photos"}, false,
         {"Open", "[Open with]", "Folder color\u2026", "[Open in new tab]", "Pin to Quick access", "-", "Cut", "Copy",
          "[Paste]", "Copy as path", "Compress", "-", "[Rename]", "Move to Trash", "New folder", "-", "Properties",
          "Show in Folder"}},
        {"while a copy runs", {"notes.txt"}, true,
         {"Open", "Open with", "[Folder color\u2026]", "[Open in new tab]", "[Pin to Quick access]", "-", "[Cut]",
          "Copy", "[Paste]", "Copy as path", "[Compress]", "-", "Rename", "Move to Trash", "New folder", "-",
          "Properties", "Show in Folder"}},
    };
    for (const Case& c : cases) {
        // The window must be busy while the menu is built. EXPECT_EQ goes on after a mismatch, so
        // endBusy is still reached and the later checks start idle.
        if (c.busy) window.beginBusy();
        EXPECT_EQ(menuFor(c.selection), c.expected) << c.name;
        if (c.busy) window.endBusy();
    }

    // Paste follows the clipboard; the pin item names what it would do.
    Pasteboard::general().writeFileUrls({QUrl::fromLocalFile(f.dir.path("b.txt"))});
    // contains compares whole entries, so a disabled "[Paste]" would not pass here.
    EXPECT_TRUE(menuFor({}).contains("Paste"));
    // Acts on the empty selection left by the menuFor call above; the same selection must then
    // offer the reverse.
    window.pinAction();
    EXPECT_TRUE(menuFor({}).contains("Unpin from Quick access"));
}

TEST_F(ContextMenu, ItemsSendTheirCommands) {
    f.select({"Photos"});
    std::unique_ptr<QMenu> menu(window.contextMenu());
    // Without a matching item nothing is triggered, and the tab count below fails.
    for (QAction* item : menu->actions())
        if (item->text() == "Open in new tab") item->trigger();
    ASSERT_EQ(window.tabs.size(), 2);
    EXPECT_EQ(window.current().toLocalFile(), f.dir.path("Photos"));
}

// A right-click on a row outside the selection selects that row alone, inside the selection
// keeps it, and on the empty space below the rows clears it; the menu then pops up.
TEST_F(ContextMenu, TheRightClickSettlesTheSelectionFirst) {
    // Row positions and the popup need a window that is really shown.
    ASSERT_TRUE(f.showOnScreen());
    QWidget* viewport = window.table->viewport();
    const auto rowCentre = [&](const QString& name) {
        return window.table->visualRect(window.table->rows()->index(f.rowOf(name), 0)).center();
    };
    const auto rightClick = [&](const QPoint& at) -> QStringList {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        // sendEvent returns once the handler is done, so the menu must pop up without waiting for
        // a choice.
        QApplication::sendEvent(viewport, &event);
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!shown) return {};
        const QStringList lines = readMenu(*shown);
        // Closed before the next click, which would otherwise find this menu as the active popup.
        shown->close();
        return lines;
    };

    f.select({"notes.txt", "b.txt"});
    EXPECT_TRUE(rightClick(rowCentre("b.txt")).contains("[Rename]"));
    EXPECT_EQ(f.selectedNames().size(), 2) << "a row inside the selection keeps it";
    EXPECT_TRUE(rightClick(rowCentre("Photos")).contains("Open in new tab"));
    EXPECT_EQ(f.selectedNames(), QStringList{"Photos"});
    // Five pixels above the bottom edge, below the fixture's few rows.
    const QStringList blank = rightClick(QPoint(40, viewport->height() - 5));
    EXPECT_TRUE(blank.contains("[Open]"));
    EXPECT_TRUE(f.selectedNames().isEmpty());
}

}  // namespace
