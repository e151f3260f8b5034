#pragma once

#include <QPushButton>
#include <QString>

// The push button of secondary windows (Close, OK, Cancel, the settings windows' commands): a
// rounded, faintly lit button in the dark look with plain-text title, `height` pixels high (0:
// as high as its title needs).
QPushButton* pushButton(const QString& title, int height = 0);
// The same look given to a button made elsewhere (a subclass with behaviour of its own).
void stylePushButton(QPushButton* button, int height = 0);
