/*
 * Shows the keyboard shortcuts as a scrollable window belonging to one main window. The text comes
 * from a single table, which the window builder walks in order, turning each row into a heading or
 * a line of keys and action. The first request builds the window and remembers it; later requests
 * bring the remembered one forward. The guide uses the table only as text, so a shortcut changed
 * in the key handling has to be changed here by hand.
 */
#include "app/ShortcutGuide.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "chrome/ControlBuilders.h"
#include "chrome/DialogKeys.h"
#include "chrome/GlassChrome.h"
#include "chrome/RootStack.h"
#include "chrome/SmoothScrolling.h"
#include "explorer/Explorer.h"
#include "platform/PlatformNouns.h"

// A row with an empty action is a section heading, its title held in `keys`, so a real shortcut
// must have an action text. The list is built on the first call, and callers share it by
// reference.
const QList<ShortcutRow>& explorerShortcutRows() {
    static const QList<ShortcutRow> rows = {
        {"BROWSING", ""},
        {"Alt + Enter", "Properties for the selection"},
        {"Alt + ← / →", "Previous / next folder"},
        {"Alt + ↑", "Parent folder"},
        {"Backspace", "Previous folder"},
        {"Enter · F2", "Rename selection inline"},
        {"Ctrl + L · Alt + D · F4", "Edit the folder path"},
        {"Ctrl + F / E · F3", "Focus search"},
        {"F5 · Ctrl + R", "Refresh folder"},
        {"WINDOW ARRANGEMENT", ""},
        {"Ctrl + Alt + ← / →", "Left / right half"},
        {"Ctrl + Alt + ↑ / ↓", "Maximize / restore size"},
        {"Drag a tab", "Reorder, detach, or drop onto another window's tab strip"},
        {"Right-click a tab", "Move tab to new window"},
        {"Window menu", "Half-screen and quarter-screen layouts"},
        {"TABS & FOCUS", ""},
        {"Ctrl + T / W", "New tab / close current tab"},
        {"Ctrl + Tab / Ctrl + Shift + Tab", "Next / previous tab"},
        {"Ctrl + 1…9", "Select numbered tab"},
        {"Ctrl + N", "Another window"},
        {"Alt + F4", "Close this window"},
        {"Ctrl + Q", "Quit Tarnwell"},
        {"Ctrl + ,", "Default file browser settings"},
        {"F11", "Maximize / restore"},
        {"F6 / Shift + F6", "Move focus between regions"},
        {"FILES & SELECTION", ""},
        {"Ctrl + C / X / V", "Copy / cut / paste"},
        {"Ctrl + Insert / Shift + Insert", "Copy / paste"},
        {"Ctrl + Shift + C", "Copy quoted paths"},
        {"Ctrl + Shift + N", "Create folder"},
        {"F2", "Rename; keep the extension unselected"},
        {"Ctrl + A", "Select all"},
        {"Ctrl + arrows, then Space", "Choose individual items"},
        {"Shift + arrows / click", "Select a range"},
        {"Ctrl + click", "Toggle an item in the selection"},
        {"Home / End", "First / last item"},
        {"Shift + F10", "Selection context menu"},
        {"Delete · Ctrl + D", "Move selection to Trash"},
        {"Shift + Delete", "Permanent deletion, after confirmation"},
        {"Ctrl + Z", "Undo the last file operation"},
        {"Shift + drag / Ctrl + drag", "Move / copy dropped files"},
        {"Alt + drag", PlatformNouns::aliasByDragging},
        {"VIEWS & PANES", ""},
        {"Alt + P", "Toggle Preview"},
        {"Alt + Shift + P", "Toggle Details pane"},
        {"Ctrl + Shift + 1…8", "Icon sizes, List, Details, Tiles, Content"},
        {"Ctrl + wheel", "Adjust icon size"},
        {"Ctrl + keypad +", "Fit Details columns to text"},
        {"Ctrl + Shift + E", "Reveal current folder in the navigation tree"},
        {"← / → · keypad − / +", "Collapse / expand a navigation folder"},
        {"Space", "Preview panel (unless choosing individual items)"},
        {"Ctrl + H · Ctrl + Shift + H", "Toggle hidden items"},
        {"Escape", "Cancel path editing, clear filter or dismiss the preview panel"},
        {"F1", "This guide"},
    };
    return rows;
}

// A dialog-type window, not modal: window managers keep it above its main window (a plain
// top-level window could open underneath it).
ShortcutGuideWindow::ShortcutGuideWindow(QWidget* owner) : QWidget(owner, Qt::Dialog) {}

namespace {

// Fixed for every row so the actions line up. At the guide's minimum width of 590, margins of 20
// on both sides and the gap of 14 leave at most 590 - 40 - 272 - 14 = 264 pixels for the action,
// hence its wrapping.
constexpr int keysColumnWidth = 272;

TextLabel* wrappingLabel(const QString& text, int size, const QColor& colour) {
    TextLabel* made = label(text, size, colour);
    made->setWordWrap(true);
    made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return made;
}

QWidget* headingRow(const QString& title) {
    TextLabel* heading = label(title, 11, accent);
    heading->setFont(systemFont(11, QFont::DemiBold));
    return heading;
}

QWidget* shortcutRow(const ShortcutRow& row) {
    TextLabel* keys = label(row.keys, 11, ink);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font brings its own size; this sets it to 11 pixels.
    mono.setPixelSize(11);
    keys->setFont(mono);
    keys->setFixedWidth(keysColumnWidth);
    keys->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TextLabel* action = wrappingLabel(row.action, 12, muted);
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(keys, 0, Qt::AlignTop);
    // The stretch of 1 gives the action all the width the keys leave; top alignment keeps the keys
    // beside the first line of an action that wraps.
    layout->addWidget(action, 1, Qt::AlignTop);
    return line;
}

}  // namespace

void Explorer::helpAction() { showShortcutGuide(); }

void Explorer::showShortcutGuide() {
    // The remembered guide is reused and not centred again. This relies on the pointer being null
    // or naming a window that still exists.
    if (shortcutsWindow) {
        shortcutsWindow->show();
        shortcutsWindow->raise();
        shortcutsWindow->activateWindow();
        return;
    }
    // The main window is the parent, so the guide is destroyed with it at the latest.
    auto* guide = new ShortcutGuideWindow(this);
    guide->setWindowTitle(QStringLiteral("Keyboard shortcuts — Tarnwell"));
    guide->setMinimumSize(590, 380);
    guide->resize(650, 600);

    auto* scroll = new SmoothExplorerScrollView;
    hideScrollIndicators(scroll);
    // The viewport has to be replaced before the content is set: Qt deletes the old viewport, and
    // content already inside would go with it.
    scroll->setViewport(new DetailsClip);
    // Lets the content follow the viewport's width, so the wrapping labels reflow when the window
    // is resized.
    scroll->setWidgetResizable(true);
    auto* content = new DetailsStack(nullptr, 10);
    content->rows()->setContentsMargins(20, 20, 20, 20);
    scroll->setWidget(content);
    // Must come after `setWidget`, which switches background filling on for the widget it is
    // given.
    content->setAutoFillBackground(false);

    content->addArrangedView(wrappingLabel(PlatformNouns::keyboardGuideNote, 12, muted));
    for (const ShortcutRow& row : explorerShortcutRows()) {
        // For example, "BROWSING" has no action and becomes a heading with a separator below it,
        // while "F1" with "This guide" becomes a two-column line.
        if (row.action.isEmpty()) {
            content->addArrangedView(headingRow(row.keys));
            content->addArrangedView(separator());
        } else {
            content->addArrangedView(shortcutRow(row));
        }
    }

    auto* column = new QVBoxLayout(guide);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);
    styleExplorerAuxiliaryWindow(guide);
    closeOnDialogKeys(guide);

    // From here on, another request takes the early return above instead of building a second
    // guide.
    shortcutsWindow = guide;
    guide->show();
    centreOnScreen(guide, this);
    guide->raise();
    guide->activateWindow();
}
