#pragma once

class QWidget;
struct KeyInput;

// Whether a key closes a secondary window as it would close a dialog: Escape alone, or Ctrl (or
// Meta) with W, the desktop's key for closing a window.
bool closesLikeADialog(const KeyInput& key);

// Gives a secondary window (properties, storage, settings, the shortcut guide and the like) those
// keys, whichever of its views has the keyboard. A window of its own has no menu of its own to
// carry Ctrl+W, and without a frame on a small screen no other way to be closed from the keyboard.
void closeOnDialogKeys(QWidget* window);
