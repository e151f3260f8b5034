/*
 * Makes push buttons with one shared look; roundedButton creates a parentless button and passes it
 * to styleRoundedButton, which also restyles buttons made elsewhere.
 */
#include "panels/RoundedButton.h"

#include <QPushButton>

#include "chrome/ControlBuilders.h"

QPushButton* roundedButton(const QString& title) {
    auto* button = new QPushButton(title);
    styleRoundedButton(button);
    return button;
}

// The style sheet carries its own hover, pressed and focus colours, so callers have no state to
// track.
void styleRoundedButton(QPushButton* button) {
    button->setFont(systemFont(13));
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(240, 240, 240); background: rgba(255, 255, 255, 24); border: 1px solid rgba(255, 255, 255, 36);"
        " border-radius: 6px; padding: 4px 10px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 36); }"
        "QPushButton:pressed { background: rgba(255, 255, 255, 56); }"
        "QPushButton:focus { border-color: rgba(166, 161, 255, 200); }"));
}
