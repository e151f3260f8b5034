// The keyboard shortcut dispatcher of a main window: an ordered list of rules over the key, its
// modifiers and the window's state. The first rule that matches decides; some rules end the
// dispatch without using the key, so that the focused view gets it.
#include "app/ExplorerShortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/AppDelegate.h"
#include "app/PhoneBrowserCommands.h"
#include "app/TextEditingKeys.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "navpane/PlacesTable.h"
#include "phone/AndroidBrowser.h"

namespace {

using C = ShortcutCommand;

// Marks the key as used, even if the command then turns out to do nothing, as `activateTab` does
// with -1.
ShortcutAction use(C command, int argument = 0, bool extending = false) {
    return {command, argument, extending, true};
}

// Ends the dispatch with the key left to the focused view.
ShortcutAction pass() { return {}; }

// Covers both Enter keys; rules that mean only the main one compare with `returnKey` themselves.
bool isReturn(const KeyInput& key) { return key.code == KeyCode::returnKey || key.code == KeyCode::keypadEnter; }

std::optional<ShortcutAction> phoneTabKey(const KeyInput& key) {
    // An empty result means the phone has no use for the key and the window's rules go on. These
    // rules run first, so Ctrl+Shift+N makes a folder on the phone instead of reaching `newFolder`
    // in `windowKey`.
    const bool ctrl = key.ctrl(), alt = key.option, shift = key.shift;
    if (ctrl && !alt && !shift) {
        if (key.name == QLatin1String("c")) return use(C::phoneCopy);
        if (key.name == QLatin1String("v")) return use(C::phonePaste);
        if (key.name == QLatin1String("a")) return use(C::phoneSelectAll);
    }
    if (ctrl && !alt && shift && key.name == QLatin1String("n")) return use(C::phoneNewFolder);
    // Shift is not looked at, so Ctrl+Shift+X cuts too.
    if (ctrl && !alt && key.name == QLatin1String("x")) return use(C::phoneCut);
    if (!ctrl && !alt && !shift) {
        if (isReturn(key) || key.code == KeyCode::f2) return use(C::phoneRename);
        // Backspace deletes here, whereas in `plainKey` it goes back in the history.
        if (key.code == KeyCode::backspace || key.code == KeyCode::forwardDelete) return use(C::phoneDelete);
    }
    // The keypad's Enter is not matched here; with Alt it goes on to `altKey` and the window's own
    // `properties`.
    if (!ctrl && alt && key.code == KeyCode::returnKey) return use(C::phoneProperties);
    return std::nullopt;
}

// Keys of the window that work everywhere, text fields and phone tabs included.
std::optional<ShortcutAction> windowKey(const KeyInput& key, const ShortcutState& state) {
    // An empty result lets the later rules see the key, while a returned `pass()` ends the
    // dispatch. Keys that a text field needs must not be claimed here, because this runs before
    // `textFieldKey`.
    const bool ctrl = key.ctrl(), alt = key.option, shift = key.shift;
    if (ctrl && !alt && !shift && key.name == QLatin1String("l")) return use(C::focusAddress);
    if (!ctrl && alt && !shift && key.name == QLatin1String("d")) return use(C::focusAddress);
    if (ctrl && !alt && !shift && (key.name == QLatin1String("f") || key.name == QLatin1String("e")))
        return use(C::focusSearch);
    if (!ctrl && !alt) {
        if (key.code == KeyCode::f3) return use(C::focusSearch);
        if (key.code == KeyCode::f4) return use(C::focusAddress);
        // Shift travels in `extending` and turns the direction round.
        if (key.code == KeyCode::f6) return use(C::cycleFocus, 0, shift);
        if (!shift && key.code == KeyCode::f11) return use(C::zoomWindow);
        if (!shift && key.code == KeyCode::f1) return use(C::showGuide);
    }
    if (!ctrl && alt && !shift && key.code == KeyCode::f4) return use(C::closeWindow);
    // From here on Ctrl is held and Alt is not, so the rules below test only Shift.
    if (!ctrl || alt) return std::nullopt;

    if (shift && key.name == QLatin1String("e")) return use(C::expandToCurrentFolder);
    if (key.digit) {
        // Ctrl+Shift+9 has no view mode. Its `pass()` still fills the optional, so no later rule
        // gets to see the key.
        if (shift) return *key.digit <= 8 ? use(C::setViewMode, *key.digit) : pass();
        const int index = *key.digit - 1;
        // With two tabs, Ctrl+2 gives index 1, while Ctrl+3 gives index 2, which is out of range
        // and becomes -1: the key is used up and no tab changes.
        return use(C::activateTab, index < state.tabCount ? index : -1);
    }
    if (key.code == KeyCode::tab) {
        // At least 1, so that the remainder below never divides by zero.
        const int count = std::max(1, state.tabCount);
        // Going back adds count - 1 rather than subtracting 1, which keeps the sum from turning
        // negative. With 3 tabs, back from tab 0 is (0 + 2) % 3 = 2, and forward from tab 2 is (2
        // + 1) % 3 = 0.
        return use(C::activateTab, (state.active + (shift ? count - 1 : 1)) % count);
    }
    if (!shift && key.name == QLatin1String("t")) return use(C::newTab);
    if (!shift && key.name == QLatin1String("w")) return use(C::closeTab);
    if (!shift && key.name == QLatin1String("r")) return use(C::refresh);
    if (key.name == QLatin1String("n")) return use(shift ? C::newFolder : C::newWindow);
    return std::nullopt;
}

// While a text field is edited every key ends here: the field keeps what it does not use.
ShortcutAction textFieldKey(const KeyInput& key, const ShortcutState& state) {
    // Asked first, so these keys win over the rules below. The enum value travels as the integer
    // argument and `performShortcut` casts it back.
    if (const std::optional<WindowsTextKey> text = windowsTextKey(key)) return use(C::textKey, int(*text));
    if (key.code == KeyCode::escape && !key.ctrl() && !key.option)
        return use(state.renameOpen ? C::cancelRename : C::endAddressEditing);
    // Control alone: Meta with these letters is the Edit menu's, which routes to the field too.
    if (key.control && !key.command && !key.option) {
        if (key.code == KeyCode::insert && !key.shift) return use(C::textCopy);
        if (key.name == QLatin1String("a") && !key.shift) return use(C::textSelectAll);
        if (key.name == QLatin1String("c") && !key.shift) return use(C::textCopy);
        if (key.name == QLatin1String("x") && !key.shift) return use(C::textCut);
        // Shift is not looked at, so Ctrl+Shift+V pastes as well.
        if (key.name == QLatin1String("v")) return use(C::textPaste);
        if (key.name == QLatin1String("z")) return use(key.shift ? C::textRedo : C::textUndo);
        // Ending here keeps the key from `ctrlKey`: Ctrl+D in a text field must not move files to
        // the trash.
        return pass();
    }
    if (key.code == KeyCode::insert && key.shift && !key.ctrl() && !key.option) return use(C::textPaste);
    // In the same way plain Delete or Backspace stays with the text and never reaches the file
    // commands in `plainKey`.
    return pass();
}

ShortcutAction altKey(const KeyInput& key) {
    // Tested before the Shift check because Shift picks the pane here; the rules below want Alt
    // alone.
    if (key.name == QLatin1String("p")) return use(key.shift ? C::toggleDetails : C::togglePreview);
    if (!key.shift) {
        if (key.code == KeyCode::left) return use(C::back);
        if (key.code == KeyCode::right) return use(C::forward);
        if (key.code == KeyCode::up) return use(C::up);
        if (isReturn(key)) return use(C::properties);
    }
    return pass();
}

ShortcutAction ctrlKey(const KeyInput& key, const ShortcutState& state) {
    const bool shift = key.shift;
    // Right and Left count as Down and Up, one row at a time. In other views, or with the focus
    // elsewhere, no rule here claims the arrows and the focused view gets them.
    if (state.fileListFocused && state.detailsView) {
        if (key.code == KeyCode::down || key.code == KeyCode::right) return use(C::moveKeyboardFocus, 1, shift);
        if (key.code == KeyCode::up || key.code == KeyCode::left) return use(C::moveKeyboardFocus, -1, shift);
        if (key.code == KeyCode::space) return use(C::toggleKeyboardFocusSelection);
    }
    if (key.code == KeyCode::keypadPlus) return use(C::autosizeColumns);
    if (key.code == KeyCode::insert && !shift) return use(C::copy);
    if (key.name == QLatin1String("a") && !shift) return use(C::selectAllRows);
    // Shift chooses between the path and the files, so it must not be excluded as in the
    // neighbouring rules.
    if (key.name == QLatin1String("c")) return use(shift ? C::copyPath : C::copy);
    if (key.name == QLatin1String("x") && !shift) return use(C::cut);
    if (key.name == QLatin1String("v") && !shift) return use(C::paste);
    if (key.name == QLatin1String("d") && !shift) return use(C::trash);
    if (key.name == QLatin1String("z") && !shift) return use(C::undo);
    // Ctrl+H, as in the desktop's other file managers; Ctrl+Shift+H as well.
    if (key.name == QLatin1String("h")) return use(C::toggleHidden);
    return pass();
}

ShortcutAction plainKey(const KeyInput& key, const ShortcutState& state) {
    const bool shift = key.shift;
    // A focused sidebar is offered every unshifted key first, even F5 or Delete. Once it has
    // declined, `handleExplorerShortcut` sets the flag and asks again, and the rules below apply.
    if (!shift && state.sidebarFocused && !state.sidebarTreeDeclined) return use(C::sidebarTreeKey);
    const bool detailsList = state.fileListFocused && state.detailsView;
    if (key.code == KeyCode::f10 && shift) return use(C::contextMenu);
    if (key.code == KeyCode::insert && shift) return use(C::paste);
    // Shift makes the difference between trash and permanent deletion, so this must stand above
    // the general Shift exit.
    if (key.code == KeyCode::forwardDelete) return use(shift ? C::permanentDelete : C::trash);
    if (key.code == KeyCode::home && detailsList) return use(C::selectBoundary, 0, shift);
    if (key.code == KeyCode::end && detailsList) return use(C::selectBoundary, 1, shift);
    // Must precede the quick look rule: Space toggles the row while a keyboard focus row exists
    // and opens quick look otherwise.
    if (key.code == KeyCode::space && detailsList && state.keyboardFocusRow) return use(C::toggleKeyboardFocusSelection);
    // The rules below would ignore Shift, so Shift+F2 or Shift+Backspace would act like the plain
    // key without this exit.
    if (shift) return pass();
    if (key.code == KeyCode::f2 || isReturn(key)) return use(C::rename);
    if (key.code == KeyCode::f5) return use(C::refresh);
    if (key.code == KeyCode::backspace) return use(C::back);
    // Outside the file list Space is left alone, so that a focused control can use it itself.
    if (key.code == KeyCode::space) return state.fileListFocused ? use(C::quickLook) : pass();
    if (key.code == KeyCode::escape) return use(state.quickLookVisible ? C::dismissQuickLook : C::resetView);
    return pass();
}

}  // namespace

// The order of the rules is the behaviour: each stage sees only the keys that the earlier ones
// left undecided. It reads nothing but its two arguments, so equal input gives an equal answer.
ShortcutAction decideExplorerShortcut(const KeyInput& key, const ShortcutState& state) {
    // While a modal window is up no key becomes a command.
    if (state.modal) return pass();

    // Window snapping wants Control itself: Meta with Alt and the arrows belongs to the desktop.
    if (key.control && key.option && !key.shift && !key.command) {
        switch (key.code) {
        case KeyCode::left: return use(C::snapWindow, 0);
        case KeyCode::right: return use(C::snapWindow, 1);
        case KeyCode::up: return use(C::snapWindow, 2);
        case KeyCode::down: return use(C::snapWindow, 3);
        // Other keys with Ctrl+Alt go on through the rules below; if none claims them they end at
        // the last `pass()`.
        default: break;
        }
    }

    // The phone's rules stand aside while text is edited, so Ctrl+C in its name field copies text
    // and not files.
    if (state.phoneTab && !state.editingText && state.phoneBrowser)
        if (const std::optional<ShortcutAction> phone = phoneTabKey(key)) return *phone;

    // Has to come before the text field's rules, which give an answer for every key; F6 or Ctrl+T
    // would otherwise do nothing while typing.
    if (const std::optional<ShortcutAction> window = windowKey(key, state)) return *window;

    if (state.editingText) return textFieldKey(key, state);
    const bool ctrl = key.ctrl(), alt = key.option;
    // Each of the next three helpers relies on this split: it does not test again for the modifier
    // that is excluded here.
    if (alt && !ctrl) return altKey(key);
    if (ctrl && !alt) return ctrlKey(key, state);
    if (!ctrl && !alt) return plainKey(key, state);
    return pass();
}

// --- The window's side: what the rules read, and carrying out their answer.

bool Explorer::handle(QKeyEvent* event) { return handleExplorerShortcut(event); }

// A snapshot taken for one key press. `sidebarTreeDeclined` keeps its default, since only
// `handleExplorerShortcut` knows the tree's answer.
ShortcutState Explorer::shortcutState() const {
    ShortcutState state;
    state.modal = QApplication::activeModalWidget() != nullptr;
    state.editingText = TextEditing::isTextView(focusWidget());
    state.phoneTab = current().scheme() == QLatin1String("android");
    // The check for no tabs must come first: `tabs.first()` is evaluated as the fallback even when
    // `active` is a valid index, and it needs a non-empty list.
    state.phoneBrowser = !tabs.isEmpty() && androidViews.value(tabs.value(active, tabs.first()).id) != nullptr;
    // The phone's name field counts: Escape there drops its edit.
    const AndroidBrowser* phone = activePhone();
    state.renameOpen = !renameEditor.isNull() || (phone && phone->renaming);
    state.fileListFocused = fileListFocused();
    state.sidebarFocused = focusIsInside(sidebar);
    state.detailsView = viewMode == 6;
    state.keyboardFocusRow = keyboardFocusRow().has_value();
    state.quickLookVisible = quickLookVisible();
    state.tabCount = int(tabs.size());
    state.active = active;
    return state;
}

// Only asks and carries nothing out. The answer can be `sidebarTreeKey`, marked as used, although
// the tree might still decline the key.
ShortcutAction Explorer::shortcutFor(const QKeyEvent& event) const {
    return decideExplorerShortcut(keyInput(event), shortcutState());
}

// Returns whether the key was used; on false nothing has been performed and the key is left to the
// focused view.
bool Explorer::handleExplorerShortcut(QKeyEvent* event) {
    const KeyInput key = keyInput(*event);
    ShortcutState state = shortcutState();
    ShortcutAction action = decideExplorerShortcut(key, state);
    // The rules cannot know whether the tree wants the key, so it is tried here, before anything
    // is performed.
    if (action.command == C::sidebarTreeKey) {
        if (handleSidebarTreeKey(event->key(), event->modifiers() & Qt::KeypadModifier)) return true;
        state.sidebarTreeDeclined = true;
        // The second answer cannot be `sidebarTreeKey` again, because the flag switches that rule
        // off; one repeat is enough. F5 in the sidebar, if declined, becomes `refresh` this way.
        action = decideExplorerShortcut(key, state);
    }
    if (action.consumed) performShortcut(action);
    return action.consumed;
}

void Explorer::performShortcut(const ShortcutAction& action) {
    // Taken before any command runs, so the text commands act on the widget that had the focus
    // when the key arrived.
    QWidget* editor = focusWidget();
    AndroidBrowser* phone = androidViews.value(tabs.value(active, tabs.first()).id);
    // Commands for the phone are dropped when the active tab has no phone browser.
    auto toPhone = [phone](PhoneBrowserCommand command) {
        if (phone) sendToPhoneBrowser(*phone, command);
    };
    switch (action.command) {
    case C::none: break;
    case C::phoneCopy: toPhone(PhoneBrowserCommand::copyFiles); break;
    case C::phonePaste: toPhone(PhoneBrowserCommand::pasteFiles); break;
    case C::phoneSelectAll: toPhone(PhoneBrowserCommand::selectAllItems); break;
    case C::phoneNewFolder: toPhone(PhoneBrowserCommand::createFolder); break;
    case C::phoneCut: toPhone(PhoneBrowserCommand::cutFiles); break;
    case C::phoneRename: toPhone(PhoneBrowserCommand::renameSelection); break;
    case C::phoneDelete: toPhone(PhoneBrowserCommand::deleteSelection); break;
    case C::phoneProperties: toPhone(PhoneBrowserCommand::showProperties); break;
    // 0 to 3 stand for left, right, up and down, as set in `decideExplorerShortcut`.
    case C::snapWindow: snapWindow(action.argument); break;
    case C::focusAddress: focusAddress(); break;
    case C::focusSearch: focusSearch(); break;
    case C::cycleFocus: cycleFocus(action.extending); break;
    case C::zoomWindow: zoomWindow(); break;
    case C::showGuide: helpAction(); break;
    case C::closeWindow: closeWindow(); break;
    case C::expandToCurrentFolder: expandToCurrentFolder(); break;
    case C::setViewMode: setViewMode(action.argument); break;
    case C::activateTab:
        // -1 means that the digit named a tab that does not exist.
        if (action.argument >= 0) activateTab(action.argument);
        break;
    case C::newTab: newTab(); break;
    case C::closeTab: closeTab(std::nullopt); break;
    case C::refresh: refreshAction(); break;
    case C::newFolder: newFolder(); break;
    case C::newWindow:
        if (AppDelegate* delegate = AppDelegate::shared()) delegate->newWindow();
        break;
    case C::textKey: performWindowsTextKey(editor, WindowsTextKey(action.argument)); break;
    case C::cancelRename:
        // `renameOpen` is true for either kind of name field, so which one to close is settled
        // here, the phone's first.
        if (phone && phone->renaming) phone->cancelRename();
        else finishInlineRename(false);
        break;
    case C::endAddressEditing:
        endAddressEditing();
        // The focus leaves the text field, so that the next keys are read as file commands again.
        focusFileList();
        break;
    case C::textCopy: TextEditing::perform(editor, TextEditing::Command::copy); break;
    case C::textCut: TextEditing::perform(editor, TextEditing::Command::cut); break;
    case C::textPaste: TextEditing::perform(editor, TextEditing::Command::paste); break;
    case C::textSelectAll: TextEditing::perform(editor, TextEditing::Command::selectAll); break;
    case C::textUndo: TextEditing::perform(editor, TextEditing::Command::undo); break;
    case C::textRedo: TextEditing::perform(editor, TextEditing::Command::redo); break;
    case C::togglePreview: togglePreview(); break;
    case C::toggleDetails: toggleDetails(); break;
    case C::back: back(); break;
    case C::forward: forward(); break;
    case C::up: up(); break;
    case C::properties: propertiesAction(); break;
    case C::moveKeyboardFocus: moveKeyboardFocus(action.argument, action.extending); break;
    case C::toggleKeyboardFocusSelection: toggleKeyboardFocusSelection(); break;
    case C::autosizeColumns: autosizeColumns(); break;
    case C::copy: copyAction(); break;
    case C::selectAllRows: table->selectAll(); break;
    case C::copyPath: copyPathAction(); break;
    case C::cut: cutAction(); break;
    case C::paste: pasteAction(); break;
    case C::trash: trashAction(); break;
    case C::undo: undoAction(); break;
    case C::toggleHidden: toggleHidden(); break;
    case C::sidebarTreeKey: break;  // offered in handleExplorerShortcut
    case C::contextMenu: showKeyboardContextMenu(); break;
    case C::permanentDelete: permanentlyDeleteAction(); break;
    case C::selectBoundary: selectBoundary(action.argument == 1, action.extending); break;
    case C::rename: renameAction(); break;
    case C::quickLook: quickLook(); break;
    case C::dismissQuickLook: dismissQuickLook(); break;
    case C::resetView:
        // Resets in order: the cut marks, the search box, the tab's query, then a single listing.
        setCutURLs({});
        {
            // The search box would start a listing of its own for the emptied text.
            const QSignalBlocker quiet(search);
            search->clear();
        }
        // The blocked search box does not report its change, so the query is cleared by hand. This
        // must happen before `refresh`, or the old search would be listed again.
        tabs[active].query.clear();
        refresh();
        break;
    }
}
