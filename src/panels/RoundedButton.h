#pragma once

#include <QString>

class QPushButton;

// The push button of the secondary windows (Close, Refresh, Open): a rounded, lightly filled
// bezel with the system font at 13 pixels.
QPushButton* roundedButton(const QString& title);
void styleRoundedButton(QPushButton* button);
