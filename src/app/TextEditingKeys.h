#pragma once

#include <optional>

class QWidget;
struct KeyInput;

// The text views of the program: line edits (the address, search and rename fields, the fields of
// dialogs) and multi-line text edits. Every editing command goes through here, so the keyboard
// layer, the key monitor of dialogs and the Edit menu treat all of them alike.
namespace TextEditing {

// Whether the widget is a text view the editing commands act on.
bool isTextView(const QWidget* widget);

enum class Command { cut, copy, paste, selectAll, undo, redo };
// Read-only text can be selected and copied, never changed.
void perform(QWidget* editor, Command command);

}  // namespace TextEditing

// The PC word and document keys of text fields: Ctrl with Left, Right, Home, End, Backspace and
// Delete, Shift extending the selection where it makes sense.
enum class WindowsTextKey {
    moveWordLeft,
    moveWordLeftAndModifySelection,
    moveWordRight,
    moveWordRightAndModifySelection,
    moveToBeginningOfDocument,
    moveToBeginningOfDocumentAndModifySelection,
    moveToEndOfDocument,
    moveToEndOfDocumentAndModifySelection,
    deleteWordBackward,
    deleteWordForward,
};

// The text key a key press means: Control held, Meta and Alt not; none for any other key.
std::optional<WindowsTextKey> windowsTextKey(const KeyInput& key);

// Performs the text key on `editor` (a text view).
void performWindowsTextKey(QWidget* editor, WindowsTextKey key);
