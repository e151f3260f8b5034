#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// An alert in the look of the program's secondary windows: a bold headline, its explanation and
// a row of buttons, answered by keys alone as well: it opens with the first button in focus,
// Tab, Shift+Tab and the arrow keys move the focus (shown by a ring) between the buttons, Space,
// Return and Enter press the focused one. It is modal to the window of `parent` (to the whole
// program without one). The index of the pressed button, or -1 when the alert was closed
// otherwise (Escape). While dialogs are scripted it is answered like Dialogs::alert (one button)
// or Dialogs::ask (several), and recorded as they record.
int showAuxiliaryAlert(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons);

// Asks before something that cannot be taken back, in the same look and with the same keys: the
// first button (`proceed`) does it, the second cancels. It opens with Cancel in focus, so Return,
// Enter, Space and Escape cancel, and only a deliberate press (a click, or the focus moved to
// `proceed` first) goes ahead. True when `proceed` was pressed. While dialogs are scripted it is
// answered and recorded as Dialogs::confirmDestructive.
bool confirmInAuxiliaryAlert(QWidget* parent, const QString& title, const QString& text, const QString& proceed,
                             const QString& cancel);
