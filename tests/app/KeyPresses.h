#pragma once

// Key presses as the window system delivers them: Qt first offers each press as a
// ShortcutOverride (the menu bar's shortcuts may take it then), then as a KeyPress to the widget
// with the keyboard focus. Both pass the application's event filters.

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

// A press through Qt's own path, shortcuts included. No scan code: the US meaning of the key.
inline void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key, modifiers);
}

// A press of a physical key (its XKB key code) that types `text` on the active layout, as X11 and
// Wayland report it. Answers whether the focused widget received the press. Nothing in these
// tests binds a menu shortcut to such keys, so an override nobody takes goes straight on.
inline bool pressPhysicalKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                             const QString& text = {}) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent offer(QEvent::ShortcutOverride, key, modifiers, scanCode, 0, 0, text);
    QCoreApplication::sendEvent(target, &offer);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
    bool received = false;
    struct Spy : QObject {
        bool* received;
        explicit Spy(bool* received) : received(received) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) *received = true;
            return false;
        }
    } spy(&received);
    target->installEventFilter(&spy);
    QCoreApplication::sendEvent(target, &press);
    target->removeEventFilter(&spy);
    return received;
}

// Shows the window and gives it the keyboard, as the user's click on it would.
inline bool activate(QWidget* window) {
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
