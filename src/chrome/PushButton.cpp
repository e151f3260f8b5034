/*
 * Makes push buttons with a literal title and gives new or existing ones the dark translucent
 * look.
 */
#include "chrome/PushButton.h"

#include "chrome/ControlBuilders.h"

// The button is returned without a parent, so the caller must give it one or delete it.
QPushButton* pushButton(const QString& title, int height) {
    // A single "&" would become a keyboard mnemonic and vanish from the title.
    auto* made = new QPushButton(QString(title).replace(u'&', QStringLiteral("&&")));
    stylePushButton(made, height);
    return made;
}

void stylePushButton(QPushButton* made, int height) {
    made->setFont(systemFont(13));
    // A height of zero or less leaves the button to its natural height.
    if (height > 0) made->setFixedHeight(height);
    // Among equally specific rules the later one wins, so the disabled look must stay last to
    // override the others.
    made->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(240, 240, 240); background: rgba(255, 255, 255, 24); border: 1px solid rgba(255, 255, 255, 36);"
        " border-radius: 6px; padding: 4px 10px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 36); }"
        "QPushButton:pressed { background: rgba(255, 255, 255, 56); }"
        "QPushButton:focus { border-color: rgba(166, 161, 255, 200); }"
        "QPushButton:default { border-color: rgba(166, 161, 255, 140); }"
        "QPushButton:disabled { color: rgba(240, 240, 240, 90); background: rgba(255, 255, 255, 10);"
        " border-color: rgba(255, 255, 255, 18); }"));
}
