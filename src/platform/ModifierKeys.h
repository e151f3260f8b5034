#pragma once

#include <Qt>

class QWidget;

// Meta (the Super or Windows key) stands for Ctrl, as the keyboard guide tells users: in clicks,
// wheels and drags as in the shortcuts. Only window snapping (Ctrl+Alt+arrows) and the Control
// editing keys of text fields test Control itself.
bool ctrlHeld(Qt::KeyboardModifiers modifiers);

// The modifiers with Meta turned into Ctrl.
Qt::KeyboardModifiers metaAsCtrl(Qt::KeyboardModifiers modifiers);

// The mouse presses, moves and releases that reach `widget` carry Ctrl where Meta is held, so
// Qt's own handling of them (a table's Ctrl+click and Ctrl+drag selection), which knows Ctrl
// alone, takes Meta too.
void letMetaActAsCtrl(QWidget* widget);
