// The dispatcher's rules as a table: a key with its modifiers, the window's state, and the
// command it leads to (or the key left to the focused view).
#include <gtest/gtest.h>

#include "app/ExplorerShortcuts.h"
#include "app/TextEditingKeys.h"

namespace {

using C = ShortcutCommand;

// Bits that are combined with |, so ctrl | shift is 9. plain is 0 and sets none of them.
enum Modifier { plain = 0, ctrl = 1, meta = 2, alt = 4, shift = 8 };

// Translates the bits into the four flags of KeyInput, where meta becomes command and alt becomes
// option. For ctrl | shift, 9 & 1 and 9 & 8 are not zero, so control and shift are set, while 9 &
// 2 and 9 & 4 leave the other two off. All four are assigned, so nothing set earlier in the key
// survives.
KeyInput withModifiers(KeyInput key, int modifiers) {
    key.control = modifiers & ctrl;
    key.command = modifiers & meta;
    key.option = modifiers & alt;
    key.shift = modifiers & shift;
    return key;
}

// A letter of the rules' table, named by its physical key.
KeyInput letter(char name, int modifiers = plain) {
    // Only the name is filled in; code and digit keep their defaults, so the key is known by its
    // letter alone. The name stays lower case with shift as well, since shift travels in its own
    // flag.
    KeyInput key;
    key.name = QString(QLatin1Char(name));
    return withModifiers(key, modifiers);
}

// A key known by its code, such as an arrow or Escape. Its name stays at the default, so no rule
// for a letter can be meant by it.
KeyInput special(int code, int modifiers = plain) {
    KeyInput key;
    key.code = code;
    return withModifiers(key, modifiers);
}

// Fills in both the number and its text, so the key looks like a digit to a rule that reads either
// field. The modifiers have no default here because every digit rule in the table needs some.
KeyInput digit(int value, int modifiers) {
    KeyInput key;
    key.digit = value;
    key.name = QString::number(value);
    return withModifiers(key, modifiers);
}

// The usual starting state: defaults with the file list focused. The defaults count as the details
// view, which is why iconMode below has to switch detailsView off.
ShortcutState fileList() {
    ShortcutState state;
    state.fileListFocused = true;
    return state;
}

// Works on its own copy, so the state passed in is unchanged and one state can be built on
// another. Passing {} starts from the defaults, without the file list's focus.
ShortcutState with(ShortcutState state, std::function<void(ShortcutState&)> change) {
    change(state);
    return state;
}

// These constants are initialised from top to bottom. A state built on another has to stand below
// it, as renaming does under editing, and the case table, which copies them, has to stay below
// them all.
const ShortcutState listed = fileList();
const ShortcutState iconMode = with(fileList(), [](ShortcutState& s) { s.detailsView = false; });
// Differs from listed only in having a focus row, which turns Space from Quick Look into toggling
// that row.
const ShortcutState focusRow = with(fileList(), [](ShortcutState& s) { s.keyboardFocusRow = true; });
// Starts from the defaults because the text field has the keyboard, not the file list.
const ShortcutState editing = with({}, [](ShortcutState& s) { s.editingText = true; });
// Both flags are set, since a rename is also text editing. The extra one decides Escape:
// cancelRename here, endAddressEditing in editing.
const ShortcutState renaming = with(editing, [](ShortcutState& s) { s.renameOpen = true; });
// The file list keeps its focus, so the modal flag alone accounts for Ctrl+T and Escape being let
// through.
const ShortcutState modal = with(fileList(), [](ShortcutState& s) { s.modal = true; });
// The phone commands need both flags. With them, Backspace gives phoneDelete and Return gives
// phoneRename, where a local folder has back and rename.
const ShortcutState phone = with(fileList(), [](ShortcutState& s) {
    s.phoneTab = true;
    s.phoneBrowser = true;
});
// The tab is a phone's but the browser flag is off, so Backspace falls through to the ordinary
// rule and goes back.
const ShortcutState phoneWithoutBrowser = with(fileList(), [](ShortcutState& s) { s.phoneTab = true; });
// Editing text outranks the phone's own commands: Ctrl+C gives textCopy here and phoneCopy in
// phone.
const ShortcutState phoneEditing = with(phone, [](ShortcutState& s) { s.editingText = true; });
const ShortcutState sidebar = with({}, [](ShortcutState& s) { s.sidebarFocused = true; });
// The state for asking a second time. In sidebar a plain key is first offered to the tree as
// sidebarTreeKey; once the tree has declined it, this flag lets the later rules decide, so Return
// renames and Space, which wants the file list, gives none.
const ShortcutState sidebarDeclined = with(sidebar, [](ShortcutState& s) { s.sidebarTreeDeclined = true; });
// Shows the order of Escape's duties: Quick Look is dismissed first, and only without it does
// Escape reset the view.
const ShortcutState quickLookShown = with(fileList(), [](ShortcutState& s) { s.quickLookVisible = true; });
// Enough tabs for Ctrl+9 to find its target, index 8.
const ShortcutState nineTabs = with(fileList(), [](ShortcutState& s) { s.tabCount = 9; });
// Too few tabs for Ctrl+9. The answer is still activateTab, with -1 for no such tab, so the key is
// used up and does not reach the view.
const ShortcutState twoTabs = with(fileList(), [](ShortcutState& s) { s.tabCount = 2; });
// Tabs count from 0, so index 2 is the last of three. One step forward wraps: (2 + 1) % 3 = 0.
const ShortcutState lastOfThree = with(fileList(), [](ShortcutState& s) {
    s.tabCount = 3;
    s.active = 2;
});
// The active tab stays at its default, the first. One step back wraps to the end: (0 - 1 + 3) % 3
// = 2.
const ShortcutState firstOfThree = with(fileList(), [](ShortcutState& s) { s.tabCount = 3; });

// One key in one state, with the whole answer expected for it. argument and extending are compared
// only when a command is expected.
struct Case {
    const char* name;
    KeyInput key;
    ShortcutState state;
    C command;  // C::none: not consumed
    // The meaning depends on the command. activateTab takes an index from 0, setViewMode the digit
    // itself, and moveKeyboardFocus a step of 1 or -1. selectBoundary takes 0 for the first row
    // and 1 for the last. snapWindow takes 0 to 3 for left, right, maximize and restore, and
    // textKey a WindowsTextKey value.
    int argument = 0;
    // For row commands, true means the selection grows from where it was, as with Shift+End. For
    // cycleFocus it means going backwards, as with Shift+F6.
    bool extending = false;
};

// Rows in a group often differ in just one thing, so together they pin down which rule wins.
// Window snapping comes ahead of text editing, for instance, as Control+Alt+Right still snaps in
// the editing state. Ctrl and Meta lead to the same command in most groups, and some rows named
// Ctrl press meta to show it. Snapping and the text field's keys tell the two apart: Meta+Alt+Left
// is no snap, and Meta+C in a field is not consumed.
const Case cases[] = {
    {"a modal window takes every key", letter('t', ctrl), modal, C::none},
    {"a modal window takes Escape too", special(KeyCode::escape), modal, C::none},

    {"Control+Alt+Left: left half", special(KeyCode::left, ctrl | alt), listed, C::snapWindow, 0},
    {"Control+Alt+Right: right half", special(KeyCode::right, ctrl | alt), editing, C::snapWindow, 1},
    {"Control+Alt+Up: maximize", special(KeyCode::up, ctrl | alt), listed, C::snapWindow, 2},
    {"Control+Alt+Down: restore", special(KeyCode::down, ctrl | alt), listed, C::snapWindow, 3},
    {"Meta+Alt+Left is no snap", special(KeyCode::left, meta | alt), listed, C::none},
    {"Control+Alt+Shift+Left is no snap", special(KeyCode::left, ctrl | alt | shift), listed, C::none},

    {"phone: Backspace deletes", special(KeyCode::backspace), phone, C::phoneDelete},
    {"phone: Delete deletes", special(KeyCode::forwardDelete), phone, C::phoneDelete},
    {"phone: Return renames", special(KeyCode::returnKey), phone, C::phoneRename},
    {"phone: keypad Enter renames", special(KeyCode::keypadEnter), phone, C::phoneRename},
    {"phone: F2 renames", special(KeyCode::f2), phone, C::phoneRename},
    {"phone: Alt+Return shows properties", special(KeyCode::returnKey, alt), phone, C::phoneProperties},
    {"phone: Ctrl+C copies", letter('c', ctrl), phone, C::phoneCopy},
    {"phone: Ctrl+V pastes", letter('v', meta), phone, C::phonePaste},
    {"phone: Ctrl+A selects all", letter('a', ctrl), phone, C::phoneSelectAll},
    {"phone: Ctrl+Shift+N makes a folder", letter('n', ctrl | shift), phone, C::phoneNewFolder},
    {"phone: Ctrl+X cuts", letter('x', ctrl), phone, C::phoneCut},
    {"phone: Ctrl+Shift+X cuts too", letter('x', ctrl | shift), phone, C::phoneCut},
    {"phone: Ctrl+T still opens a tab", letter('t', ctrl), phone, C::newTab},
    {"phone: a text field keeps Ctrl+C", letter('c', ctrl), phoneEditing, C::textCopy},
    {"phone tab without its browser: Backspace goes back", special(KeyCode::backspace), phoneWithoutBrowser, C::back},
    {"local: Ctrl+Shift+X is left alone", letter('x', ctrl | shift), listed, C::none},

    {"Ctrl+L edits the path", letter('l', ctrl), listed, C::focusAddress},
    {"Alt+D edits the path", letter('d', alt), listed, C::focusAddress},
    {"F4 edits the path", special(KeyCode::f4), editing, C::focusAddress},
    {"Ctrl+F focuses search", letter('f', ctrl), listed, C::focusSearch},
    {"Ctrl+E focuses search", letter('e', meta), editing, C::focusSearch},
    {"F3 focuses search", special(KeyCode::f3), listed, C::focusSearch},
    {"Shift+F3 focuses search", special(KeyCode::f3, shift), listed, C::focusSearch},
    {"F6 moves the focus on", special(KeyCode::f6), editing, C::cycleFocus, 0, false},
    {"Shift+F6 moves the focus back", special(KeyCode::f6, shift), listed, C::cycleFocus, 0, true},
    {"F11 zooms", special(KeyCode::f11), listed, C::zoomWindow},
    {"F1 shows the guide", special(KeyCode::f1), editing, C::showGuide},
    {"Alt+F4 closes the window", special(KeyCode::f4, alt), listed, C::closeWindow},

    {"Ctrl+Shift+E reveals the folder in the tree", letter('e', ctrl | shift), listed, C::expandToCurrentFolder},
    {"Ctrl+Shift+1 shows extra large icons", digit(1, ctrl | shift), listed, C::setViewMode, 1},
    {"Meta+Shift+8 shows content", digit(8, meta | shift), listed, C::setViewMode, 8},
    {"Ctrl+Shift+9 is left alone", digit(9, ctrl | shift), listed, C::none},
    {"Ctrl+Alt+Shift+1 is no view mode", digit(1, ctrl | alt | shift), listed, C::none},
    {"Ctrl+Shift+9 is left alone in a text field too", digit(9, ctrl | shift), editing, C::none},
    {"Ctrl+9 selects the ninth tab", digit(9, ctrl), nineTabs, C::activateTab, 8},
    {"Ctrl+9 with two tabs does nothing but is used", digit(9, ctrl), twoTabs, C::activateTab, -1},
    {"Meta+1 selects the first tab while editing", digit(1, meta), editing, C::activateTab, 0},
    {"Ctrl+Tab wraps to the first tab", special(KeyCode::tab, ctrl), lastOfThree, C::activateTab, 0},
    {"Ctrl+Shift+Tab wraps to the last tab", special(KeyCode::tab, ctrl | shift), firstOfThree, C::activateTab, 2},
    {"Meta+T opens a tab while editing", letter('t', meta), editing, C::newTab},
    {"Ctrl+W closes the tab", letter('w', ctrl), listed, C::closeTab},
    {"Meta+R refreshes", letter('r', meta), listed, C::refresh},
    {"Ctrl+N opens a window", letter('n', ctrl), listed, C::newWindow},
    {"Meta+Shift+N makes a folder", letter('n', meta | shift), editing, C::newFolder},
    {"Ctrl+Shift+T is left alone", letter('t', ctrl | shift), listed, C::none},

    {"text: Ctrl+Left moves a word", special(KeyCode::left, ctrl), editing, C::textKey,
     int(WindowsTextKey::moveWordLeft)},
    {"text: Ctrl+Shift+End selects to the end", special(KeyCode::end, ctrl | shift), editing, C::textKey,
     int(WindowsTextKey::moveToEndOfDocumentAndModifySelection)},
    {"text: Ctrl+Backspace deletes a word", special(KeyCode::backspace, ctrl), editing, C::textKey,
     int(WindowsTextKey::deleteWordBackward)},
    {"text: Ctrl+Shift+Backspace is left alone", special(KeyCode::backspace, ctrl | shift), editing, C::none},
    {"text: Meta+Left is the field's own", special(KeyCode::left, meta), editing, C::none},
    {"text: Ctrl+Up is the field's own", special(KeyCode::up, ctrl), editing, C::none},
    {"text: Escape cancels a rename", special(KeyCode::escape), renaming, C::cancelRename},
    {"text: Escape leaves the address", special(KeyCode::escape), editing, C::endAddressEditing},
    {"text: Shift+Escape leaves the address", special(KeyCode::escape, shift), editing, C::endAddressEditing},
    {"text: Ctrl+Escape is left alone", special(KeyCode::escape, ctrl), editing, C::none},
    {"text: Ctrl+A selects the text", letter('a', ctrl), editing, C::textSelectAll},
    {"text: Meta+A is left to the Edit menu", letter('a', meta), editing, C::none},
    {"text: Meta+C is left to the Edit menu", letter('c', meta), editing, C::none},
    {"text: Ctrl+Insert copies", special(KeyCode::insert, ctrl), editing, C::textCopy},
    {"text: Ctrl+X cuts", letter('x', ctrl), editing, C::textCut},
    {"text: Ctrl+Shift+V pastes", letter('v', ctrl | shift), editing, C::textPaste},
    {"text: Shift+Insert pastes", special(KeyCode::insert, shift), editing, C::textPaste},
    {"text: Ctrl+Z undoes", letter('z', ctrl), editing, C::textUndo},
    {"text: Ctrl+Shift+Z redoes", letter('z', ctrl | shift), editing, C::textRedo},
    {"text: Ctrl+Q is left alone", letter('q', ctrl), editing, C::none},
    {"text: Backspace deletes a character, it does not go back", special(KeyCode::backspace), editing, C::none},
    {"text: Delete is the field's own", special(KeyCode::forwardDelete), editing, C::none},

    {"Alt+P toggles the preview", letter('p', alt), listed, C::togglePreview},
    {"Alt+Shift+P toggles the details pane", letter('p', alt | shift), listed, C::toggleDetails},
    {"Alt+Left goes back", special(KeyCode::left, alt), listed, C::back},
    {"Alt+Right goes forward", special(KeyCode::right, alt), listed, C::forward},
    {"Alt+Up goes up", special(KeyCode::up, alt), listed, C::up},
    {"Alt+keypad Enter shows properties", special(KeyCode::keypadEnter, alt), listed, C::properties},
    {"Alt+Shift+Left is left alone", special(KeyCode::left, alt | shift), listed, C::none},
    {"Alt+X is left alone", letter('x', alt), listed, C::none},

    {"Ctrl+Down moves the focus row", special(KeyCode::down, ctrl), listed, C::moveKeyboardFocus, 1},
    {"Ctrl+Right moves the focus row", special(KeyCode::right, meta), listed, C::moveKeyboardFocus, 1},
    {"Ctrl+Shift+Up extends from the focus row", special(KeyCode::up, ctrl | shift), listed, C::moveKeyboardFocus, -1,
     true},
    {"Ctrl+Space toggles the focus row", special(KeyCode::space, ctrl), listed, C::toggleKeyboardFocusSelection},
    {"Ctrl+Down in an icon mode is left alone", special(KeyCode::down, ctrl), iconMode, C::none},
    {"Ctrl+Space in an icon mode is left alone", special(KeyCode::space, ctrl), iconMode, C::none},
    {"Ctrl+Down outside the file list is left alone", special(KeyCode::down, ctrl), sidebar, C::none},
    {"Ctrl+keypad + fits the columns", special(KeyCode::keypadPlus, ctrl), iconMode, C::autosizeColumns},
    {"Ctrl+Insert copies", special(KeyCode::insert, ctrl), listed, C::copy},
    {"Ctrl+A selects every row", letter('a', ctrl), listed, C::selectAllRows},
    {"Ctrl+C copies", letter('c', ctrl), listed, C::copy},
    {"Meta+C copies", letter('c', meta), listed, C::copy},
    {"Ctrl+Shift+C copies paths", letter('c', ctrl | shift), listed, C::copyPath},
    {"Ctrl+X cuts", letter('x', ctrl), listed, C::cut},
    {"Ctrl+V pastes", letter('v', ctrl), listed, C::paste},
    {"Ctrl+D moves to the Trash", letter('d', ctrl), listed, C::trash},
    {"Ctrl+Z undoes", letter('z', meta), listed, C::undo},
    {"Ctrl+Shift+H toggles hidden items", letter('h', ctrl | shift), listed, C::toggleHidden},
    {"Ctrl+H toggles hidden items", letter('h', ctrl), listed, C::toggleHidden},
    {"Ctrl+Alt+C is left alone", letter('c', ctrl | alt), listed, C::none},

    {"the navigation tree is offered plain keys", special(KeyCode::left), sidebar, C::sidebarTreeKey},
    {"... and Return after it declined renames", special(KeyCode::returnKey), sidebarDeclined, C::rename},
    {"Shift+arrows are not the tree's", special(KeyCode::left, shift), sidebar, C::none},
    {"Shift+F10 opens the context menu", special(KeyCode::f10, shift), listed, C::contextMenu},
    {"Shift+Insert pastes", special(KeyCode::insert, shift), listed, C::paste},
    {"Delete moves to the Trash", special(KeyCode::forwardDelete), listed, C::trash},
    {"Shift+Delete deletes for good", special(KeyCode::forwardDelete, shift), listed, C::permanentDelete},
    {"Home selects the first row", special(KeyCode::home), listed, C::selectBoundary, 0, false},
    {"Shift+End selects to the last row", special(KeyCode::end, shift), listed, C::selectBoundary, 1, true},
    {"Home in an icon mode is left alone", special(KeyCode::home), iconMode, C::none},
    {"Space on a focus row toggles it", special(KeyCode::space), focusRow, C::toggleKeyboardFocusSelection},
    {"Shift+Space on a focus row toggles it", special(KeyCode::space, shift), focusRow,
     C::toggleKeyboardFocusSelection},
    {"Space without a focus row opens Quick Look", special(KeyCode::space), listed, C::quickLook},
    {"Space outside the file list is left alone", special(KeyCode::space), sidebarDeclined, C::none},
    {"F2 renames", special(KeyCode::f2), listed, C::rename},
    {"Return renames", special(KeyCode::returnKey), listed, C::rename},
    {"F5 refreshes", special(KeyCode::f5), listed, C::refresh},
    {"Backspace goes back", special(KeyCode::backspace), listed, C::back},
    {"Escape resets the view", special(KeyCode::escape), listed, C::resetView},
    {"Escape first dismisses Quick Look", special(KeyCode::escape), quickLookShown, C::dismissQuickLook},
    {"Shift+Escape is left alone", special(KeyCode::escape, shift), listed, C::none},
    {"a letter is left to type-select", letter('b'), listed, C::none},
};

// Needs no window or event: the decision comes from the key and the state passed in, so a new rule
// can be covered by adding a row. The expectations do not stop the loop, and one run reports every
// row that fails.
TEST(ShortcutRules, KeyAndStateGiveTheCommand) {
    for (const Case& c : cases) {
        const ShortcutAction action = decideExplorerShortcut(c.key, c.state);
        // Cast to int so that a failure prints the two values as numbers; the row's name tells
        // which rule it was.
        EXPECT_EQ(int(action.command), int(c.command)) << c.name;
        // Consumed and command must agree in both directions. A command that changes nothing still
        // counts as consumed, as Ctrl+9 with two tabs does.
        EXPECT_EQ(action.consumed, c.command != C::none) << c.name;
        // With no command the other two fields mean nothing, so their values are left open.
        if (c.command == C::none) continue;
        // Rows that leave out the last two fields are still strict: they expect exactly 0 and
        // false, so a stray argument or a selection extended by mistake fails.
        EXPECT_EQ(action.argument, c.argument) << c.name;
        EXPECT_EQ(action.extending, c.extending) << c.name;
    }
}

}  // namespace
