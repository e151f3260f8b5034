#include "settings/SettingsLook.h"

#include <QGuiApplication>
#include <QScreen>

#include "chrome/ControlBuilders.h"

namespace SettingsLook {

TextLabel* wrappingLabel(const QString& text, int size, const QColor& colour, bool strong) {
    TextLabel* made = ::label(text, size, colour);
    if (strong) made->setFont(systemFont(size, QFont::DemiBold));
    made->setWordWrap(true);
    made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return made;
}

void centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace SettingsLook
