#pragma once

#include <QColor>
#include <QString>

class TextLabel;

// The look the two settings windows share: the desktop's semantic label colours of a dark
// appearance (not the program's palette), and a wrapping label.
namespace SettingsLook {

inline const QColor labelColor = QColor::fromRgbF(1, 1, 1, 0.85f);
inline const QColor secondaryLabelColor = QColor::fromRgbF(1, 1, 1, 0.55f);
inline const QColor tertiaryLabelColor = QColor::fromRgbF(1, 1, 1, 0.35f);
inline const QColor green = QColor::fromRgb(48, 209, 88);
inline const QColor red = QColor::fromRgb(255, 69, 58);

// A label of plain text that wraps at word boundaries onto as many lines as it needs.
TextLabel* wrappingLabel(const QString& text, int size, const QColor& colour, bool strong = false);

}  // namespace SettingsLook
