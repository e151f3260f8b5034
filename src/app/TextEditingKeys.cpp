/*
 * Turns editing commands and Ctrl key presses into calls on whichever of Qt's three text widgets
 * has to act. windowsTextKey() only translates a press and touches no widget;
 * performWindowsTextKey() carries the result out, and perform() does the same for the clipboard,
 * undo and select-all commands. Both performers first refuse a widget that is not a text view, and
 * a change to read-only text, then find the concrete editor by qobject_cast. Nothing is remembered
 * between calls.
 */
#include "app/TextEditingKeys.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/KeyCodes.h"

namespace {

// A widget that is none of the three editors, null included, counts as read-only, so a change to
// it is refused.
bool readOnly(const QWidget* editor) {
    if (auto* line = qobject_cast<const QLineEdit*>(editor)) return line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(editor)) return text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(editor)) return plain->isReadOnly();
    return true;
}

// Whatever is not copy or selectAll counts as a change, so undo and redo are refused on read-only
// text as well, and a command added to the enum is refused there until it is listed here.
bool changes(TextEditing::Command command) {
    return command != TextEditing::Command::copy && command != TextEditing::Command::selectAll;
}

bool changes(WindowsTextKey key) {
    return key == WindowsTextKey::deleteWordBackward || key == WindowsTextKey::deleteWordForward;
}

// The multi-line editors share QTextCursor but not a base class with a cursor.
template <typename Editor>
void performOnTextCursor(Editor* editor, WindowsTextKey key) {
    // textCursor() hands out a copy: moving it leaves the editor's caret alone until
    // setTextCursor() below puts it back, whereas removing text edits the document at once.
    QTextCursor cursor = editor->textCursor();
    switch (key) {
    case WindowsTextKey::moveWordLeft: cursor.movePosition(QTextCursor::PreviousWord); break;
    case WindowsTextKey::moveWordLeftAndModifySelection:
        cursor.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
        break;
    case WindowsTextKey::moveWordRight: cursor.movePosition(QTextCursor::NextWord); break;
    case WindowsTextKey::moveWordRightAndModifySelection:
        cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        break;
    case WindowsTextKey::moveToBeginningOfDocument: cursor.movePosition(QTextCursor::Start); break;
    case WindowsTextKey::moveToBeginningOfDocumentAndModifySelection:
        cursor.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
        break;
    case WindowsTextKey::moveToEndOfDocument: cursor.movePosition(QTextCursor::End); break;
    case WindowsTextKey::moveToEndOfDocumentAndModifySelection:
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        break;
    case WindowsTextKey::deleteWordBackward:
        // An existing selection is removed as it stands; without one the word is selected first,
        // by moving with the anchor kept. In "one two" with the caret at 7 the cursor goes to 4,
        // and "one " remains. At the start of the document the move fails, the selection stays
        // empty and nothing is removed.
        if (!cursor.hasSelection()) cursor.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
    case WindowsTextKey::deleteWordForward:
        // NextWord stops at the start of the following word, so the space between goes too: "one
        // two" with the caret at 0 becomes "two".
        if (!cursor.hasSelection()) cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
    }
    editor->setTextCursor(cursor);
}

// The three editors have these method names in common but no base class that declares them, hence
// a template instantiated for each.
template <typename Editor>
void performOnEditor(Editor* editor, TextEditing::Command command) {
    switch (command) {
    case TextEditing::Command::cut: editor->cut(); break;
    case TextEditing::Command::copy: editor->copy(); break;
    case TextEditing::Command::paste: editor->paste(); break;
    case TextEditing::Command::selectAll: editor->selectAll(); break;
    case TextEditing::Command::undo: editor->undo(); break;
    case TextEditing::Command::redo: editor->redo(); break;
    }
}

}  // namespace

namespace TextEditing {

bool isTextView(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

void perform(QWidget* editor, Command command) {
    // Qt's line edit would paste into, cut from and undo a read-only field.
    if (!isTextView(editor) || (changes(command) && readOnly(editor))) return;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) performOnEditor(line, command);
    else if (auto* text = qobject_cast<QTextEdit*>(editor)) performOnEditor(text, command);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) performOnEditor(plain, command);
}

}  // namespace TextEditing

std::optional<WindowsTextKey> windowsTextKey(const KeyInput& key) {
    if (!key.control || key.command || key.option) return std::nullopt;
    const bool shift = key.shift;
    switch (key.code) {
    case KeyCode::left:
        return shift ? WindowsTextKey::moveWordLeftAndModifySelection : WindowsTextKey::moveWordLeft;
    case KeyCode::right:
        return shift ? WindowsTextKey::moveWordRightAndModifySelection : WindowsTextKey::moveWordRight;
    case KeyCode::home:
        return shift ? WindowsTextKey::moveToBeginningOfDocumentAndModifySelection
                     : WindowsTextKey::moveToBeginningOfDocument;
    case KeyCode::end:
        return shift ? WindowsTextKey::moveToEndOfDocumentAndModifySelection : WindowsTextKey::moveToEndOfDocument;
    case KeyCode::backspace:
        // A deletion has no selecting variant, so Ctrl+Shift+Backspace gives no text key instead
        // of passing for a plain word deletion.
        if (shift) return std::nullopt;
        return WindowsTextKey::deleteWordBackward;
    case KeyCode::forwardDelete:
        if (shift) return std::nullopt;
        return WindowsTextKey::deleteWordForward;
    default: return std::nullopt;
    }
}

void performWindowsTextKey(QWidget* editor, WindowsTextKey key) {
    if (!TextEditing::isTextView(editor) || (changes(key) && readOnly(editor))) return;
    if (auto* text = qobject_cast<QTextEdit*>(editor)) {
        performOnTextCursor(text, key);
        return;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        performOnTextCursor(plain, key);
        return;
    }
    // The cast cannot give null here: isTextView() has passed and both multi-line kinds have
    // returned, which leaves the line edit.
    auto* line = qobject_cast<QLineEdit*>(editor);
    switch (key) {
    case WindowsTextKey::moveWordLeft: line->cursorWordBackward(false); break;
    case WindowsTextKey::moveWordLeftAndModifySelection: line->cursorWordBackward(true); break;
    case WindowsTextKey::moveWordRight: line->cursorWordForward(false); break;
    case WindowsTextKey::moveWordRightAndModifySelection: line->cursorWordForward(true); break;
    case WindowsTextKey::moveToBeginningOfDocument: line->home(false); break;
    case WindowsTextKey::moveToBeginningOfDocumentAndModifySelection: line->home(true); break;
    case WindowsTextKey::moveToEndOfDocument: line->end(false); break;
    case WindowsTextKey::moveToEndOfDocumentAndModifySelection: line->end(true); break;
    // With nothing to take (the caret at the field's edge) del() would remove the character on
    // the caret's other side.
    case WindowsTextKey::deleteWordBackward:
        // The selection made here is what del() then takes: 4 to 7 in "one two" with the caret at
        // 7.
        if (!line->hasSelectedText()) line->cursorWordBackward(true);
        if (line->hasSelectedText()) line->del();
        break;
    case WindowsTextKey::deleteWordForward:
        if (!line->hasSelectedText()) line->cursorWordForward(true);
        if (line->hasSelectedText()) line->del();
        break;
    }
}
