#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// An alert in the look of the program's secondary windows: a bold headline, its explanation and
// a row of buttons, the first of them the default (Return presses it). It is modal to the
// window of `parent` (to the whole program without one). The index of the pressed button, or
// -1 when the alert was closed otherwise (Escape). While dialogs are scripted it is answered
// like Dialogs::alert (one button) or Dialogs::ask (several), and recorded as they record.
int showAuxiliaryAlert(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons);
