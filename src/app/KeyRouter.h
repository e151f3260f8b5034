#pragma once

#include <QObject>

#include <optional>

#include "app/TextEditingKeys.h"

struct KeyInput;

// What the key monitor of dialogs and secondary windows does with a key: Escape closes a modal
// window, and Ctrl (or Meta) with A, X, C, V or Z edits the focused text field, with the PC
// word and document keys on top.
enum class ModalKeyAction { passOn, abortModal, textKey, selectAll, cut, copy, paste, undo, redo };

// The result a modal dialog ends with when Escape closes it: neither accepted nor any of its buttons.
inline constexpr int modalAbortResponse = -1001;

struct ModalKeyDecision {
    ModalKeyAction action = ModalKeyAction::passOn;
    std::optional<WindowsTextKey> textKey;
};

// `keyWindowIsExplorer`: the window that has the keyboard is a main window, which handles its
// keys itself unless a modal window is up. `textFocused`: the focus of the modal window (or of
// the key window) is a text view.
ModalKeyDecision decideModalKey(const KeyInput& key, bool modal, bool keyWindowIsExplorer, bool textFocused);

// The application's one key filter. Every key press goes first to the key monitor of dialogs and
// secondary windows, then, in a main window, to that window's shortcut dispatcher; a key either
// uses is never seen by the focused widget.
//
// Qt offers a press as a ShortcutOverride before it tries the shortcuts of the menu bar: the
// filter answers it by asking what the dispatcher would do, so a key the dispatcher uses (Meta+W
// closing a tab) never also fires the menu item that shows the same key (Meta+W closing the
// window). The command itself runs once, when the press arrives.
class KeyRouter : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application the first time; later calls return the same one.
    static KeyRouter* install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
