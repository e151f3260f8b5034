#pragma once

#include <QEvent>

#include <optional>

// The input event the application is dispatching right now, for commands that behave
// differently when a modifier is held during a double-click. Qt's signals do not carry the
// event that caused them, so an application-wide filter notes each mouse button and key
// event as it is delivered and forgets it at the next turn of the event loop.
namespace CurrentEvent {

struct Info {
    QEvent::Type type = QEvent::None;
    Qt::KeyboardModifiers modifiers;
    int clickCount = 0;  // 1 for a press, 2 for a double-click; a release keeps its press's count
};

// None when no input event is being dispatched.
std::optional<Info> current();

// True while a double-click (or the release that ends it) is dispatched with Alt held.
bool isAltDoubleClick();

}  // namespace CurrentEvent
