/*
 * Makes Meta count as Ctrl, both in modifier sets handed in and, through an event filter, in a
 * widget's mouse events.
 */
#include "platform/ModifierKeys.h"

#include <QMouseEvent>
#include <QWidget>

namespace {

class MetaAsCtrl : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            mouse->setModifiers(metaAsCtrl(mouse->modifiers()));
            break;
        }
        default: break;
        }
        // False passes the event on, so the widget handles it with the modifiers just rewritten.
        return false;
    }
};

}  // namespace

bool ctrlHeld(Qt::KeyboardModifiers modifiers) { return modifiers & (Qt::ControlModifier | Qt::MetaModifier); }

Qt::KeyboardModifiers metaAsCtrl(Qt::KeyboardModifiers modifiers) {
    if (!(modifiers & Qt::MetaModifier)) return modifiers;
    // Meta is dropped as Ctrl is added: Meta+Shift becomes Ctrl+Shift, Ctrl+Meta plain Ctrl.
    return (modifiers & ~Qt::MetaModifier) | Qt::ControlModifier;
}

// The widget owns the filter, which goes when it does.
void letMetaActAsCtrl(QWidget* widget) { widget->installEventFilter(new MetaAsCtrl(widget)); }
