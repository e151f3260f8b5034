#pragma once

#include "app/KeyCodes.h"

// The keyboard of a main window, as a decision that needs no window: which command a key press
// means in a given state of the window, and whether the key counts as used. The window gathers
// its state, asks `decideExplorerShortcut` and carries the answer out
// (`Explorer::handleExplorerShortcut`).

// What the rules read of the window.
struct ShortcutState {
    bool modal = false;            // the application shows a modal window
    bool editingText = false;      // the window's focus is in a text field
    bool phoneTab = false;         // the active tab shows the phone
    bool phoneBrowser = false;     // ... and has its phone browser
    bool renameOpen = false;       // an inline rename field is open
    bool fileListFocused = false;  // the file list has the keyboard focus
    bool sidebarFocused = false;   // the navigation pane has the keyboard focus
    bool detailsView = true;       // the view mode shows the details table
    bool keyboardFocusRow = false; // the details table has a keyboard focus row
    bool quickLookVisible = false; // the preview panel is on screen
    int tabCount = 1;
    int active = 0;
    // The navigation pane's tree was offered the key and did not use it.
    bool sidebarTreeDeclined = false;
};

enum class ShortcutCommand {
    none,
    // The phone browser of a phone tab.
    phoneCopy,
    phonePaste,
    phoneSelectAll,
    phoneNewFolder,
    phoneCut,
    phoneRename,
    phoneDelete,
    phoneProperties,
    // The window.
    snapWindow,  // argument: the layout
    focusAddress,
    focusSearch,
    cycleFocus,  // extending: backward
    zoomWindow,
    showGuide,
    closeWindow,
    expandToCurrentFolder,
    setViewMode,  // argument: the mode
    activateTab,  // argument: the tab index, -1 when there is no such tab
    newTab,
    closeTab,
    refresh,
    newFolder,
    newWindow,
    // The text field being edited.
    textKey,  // argument: a WindowsTextKey
    cancelRename,
    endAddressEditing,
    textCopy,
    textCut,
    textPaste,
    textSelectAll,
    textUndo,
    textRedo,
    // Panes, history and the selection.
    togglePreview,
    toggleDetails,
    back,
    forward,
    up,
    properties,
    moveKeyboardFocus,  // argument: +1 or -1; extending
    toggleKeyboardFocusSelection,
    autosizeColumns,
    copy,
    selectAllRows,
    copyPath,
    cut,
    paste,
    trash,
    undo,
    toggleHidden,
    sidebarTreeKey,  // a try: the tree may decline, and the rules go on
    contextMenu,
    permanentDelete,
    selectBoundary,  // argument: 1 for the last row, 0 for the first; extending
    rename,
    quickLook,
    dismissQuickLook,
    resetView,  // Escape: cut marks, search text and the tab's query cleared
};

struct ShortcutAction {
    ShortcutCommand command = ShortcutCommand::none;
    int argument = 0;
    bool extending = false;
    bool consumed = false;
};

ShortcutAction decideExplorerShortcut(const KeyInput& key, const ShortcutState& state);
