#pragma once

// Answers the next alert of the window's own look by keys alone, typed where the keyboard sends
// them (the alert's focused widget), and notes where the focus stood and whether it showed.

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "chrome/FlatButton.h"
#include "chrome/Palette.h"

namespace AlertKeys {

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct Typed {
    bool shown = false;
    QStringList focused;  // the title of the button in focus when the alert opened and after each key
    bool stillOpen = false;
    bool active = false;  // the alert became the active window
    // Pixels of the accent colour on the focused button and on another one, when it opened.
    int ringOnFocused = 0, ringOnOther = 0;
};

inline int accentPixels(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (std::abs(colour.red() - accent.red()) < 24 && std::abs(colour.green() - accent.green()) < 24 &&
                std::abs(colour.blue() - accent.blue()) < 24)
                ++count;
        }
    return count;
}

// Raises an alert with `ask` and, once it is up, types `keys` where the keyboard sends them: to
// the alert's focused widget. An alert still open after the last key is closed unanswered.
inline Typed typeIntoNextAlert(const QList<Key>& keys, const std::function<void()>& ask) {
    Typed typed;
    std::function<void()> look = [&] {
        QPointer<QWidget> alert = QApplication::activeModalWidget();
        if (!alert) return QTimer::singleShot(10, look);
        typed.shown = true;
        const auto focusedTitle = [&alert] {
            auto* button = alert ? qobject_cast<FlatButton*>(alert->focusWidget()) : nullptr;
            return button ? button->title() : QStringLiteral("(none)");
        };
        // As the window manager does with a window that opens.
        alert->activateWindow();
        typed.active = QTest::qWaitForWindowActive(alert, 30000);
        if (!alert) return;
        if (auto* focused = qobject_cast<FlatButton*>(alert->focusWidget())) {
            typed.ringOnFocused = accentPixels(focused);
            for (FlatButton* other : alert->findChildren<FlatButton*>())
                if (other != focused) typed.ringOnOther = std::max(typed.ringOnOther, accentPixels(other));
        }
        typed.focused << focusedTitle();
        for (const Key& key : keys) {
            QWidget* target = alert->focusWidget() ? alert->focusWidget() : alert.data();
            QTest::keyClick(target, key.key, key.modifiers);
            if (!alert || !alert->isVisible()) return;
            typed.focused << focusedTitle();
        }
        typed.stillOpen = true;
        if (auto* dialog = qobject_cast<QDialog*>(alert.data())) dialog->done(-1);
    };
    QTimer::singleShot(0, look);
    ask();
    return typed;
}

inline const Key tab{Qt::Key_Tab}, backtab{Qt::Key_Backtab, Qt::ShiftModifier}, left{Qt::Key_Left}, right{Qt::Key_Right},
    up{Qt::Key_Up}, down{Qt::Key_Down}, space{Qt::Key_Space}, enter{Qt::Key_Return},
    keypadEnter{Qt::Key_Enter, Qt::KeypadModifier}, escape{Qt::Key_Escape};

}  // namespace AlertKeys
