#include "app/KeyRouter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>

#include "app/ExplorerShortcuts.h"
#include "app/KeyCodes.h"
#include "chrome/TabDragging.h"
#include "explorer/Explorer.h"

namespace {

ModalKeyDecision decision(ModalKeyAction action) { return {action, std::nullopt}; }

}  // namespace

ModalKeyDecision decideModalKey(const KeyInput& key, bool modal, bool keyWindowIsExplorer, bool textFocused) {
    if (key.code == KeyCode::escape && modal) return decision(ModalKeyAction::abortModal);
    if (!modal && keyWindowIsExplorer) return {};
    if (key.option || !key.ctrl() || !textFocused) return {};
    if (const std::optional<WindowsTextKey> text = windowsTextKey(key)) return {ModalKeyAction::textKey, text};
    switch (key.code) {
    case KeyCode::a: return decision(ModalKeyAction::selectAll);
    case KeyCode::x: return decision(ModalKeyAction::cut);
    case KeyCode::c: return decision(ModalKeyAction::copy);
    case KeyCode::v: return decision(ModalKeyAction::paste);
    case KeyCode::z: return decision(key.shift ? ModalKeyAction::redo : ModalKeyAction::undo);
    default: return {};
    }
}

namespace {

void abortModal(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(modalAbortResponse);
    else modal->close();
}

void performModalKey(const ModalKeyDecision& decision, QWidget* modal, QWidget* editor) {
    using TextEditing::Command;
    switch (decision.action) {
    case ModalKeyAction::passOn: break;
    case ModalKeyAction::abortModal: abortModal(modal); break;
    case ModalKeyAction::textKey: performWindowsTextKey(editor, *decision.textKey); break;
    case ModalKeyAction::selectAll: TextEditing::perform(editor, Command::selectAll); break;
    case ModalKeyAction::cut: TextEditing::perform(editor, Command::cut); break;
    case ModalKeyAction::copy: TextEditing::perform(editor, Command::copy); break;
    case ModalKeyAction::paste: TextEditing::perform(editor, Command::paste); break;
    case ModalKeyAction::undo: TextEditing::perform(editor, Command::undo); break;
    case ModalKeyAction::redo: TextEditing::perform(editor, Command::redo); break;
    }
}

// Routes one key press; `perform` is false while Qt only asks whether the key is taken.
bool route(QWidget* receiver, QKeyEvent* event, bool perform) {
    // An open menu or completer list has the keyboard; Escape closes it, not the dialog below.
    if (QApplication::activePopupWidget()) return false;
    QWidget* keyWindow = receiver->window();
    QWidget* modal = QApplication::activeModalWidget();
    auto* explorer = qobject_cast<Explorer*>(keyWindow);
    QWidget* focused = modal && modal->focusWidget() ? modal->focusWidget() : keyWindow->focusWidget();
    const ModalKeyDecision decision =
        decideModalKey(keyInput(*event), modal != nullptr, explorer != nullptr, TextEditing::isTextView(focused));
    if (decision.action != ModalKeyAction::passOn) {
        if (perform) performModalKey(decision, modal, focused);
        return true;
    }
    if (!explorer || modal) return false;
    // The window's own key monitor. A tab drag in progress takes the keys untouched.
    if (TarnTabDrag::active()) return false;
    // Any other key cancels a slow click's rename waiting to start, also one the focused icon
    // canvas of an icon mode takes (it hands the keys it does not use to the window itself).
    if (perform) explorer->cancelPendingRename();
    if (explorer->keysPassUntouched()) return false;
    if (!perform) return explorer->shortcutFor(*event).consumed;
    return explorer->handle(event);
}

}  // namespace

KeyRouter* KeyRouter::install() {
    static QPointer<KeyRouter> router;
    if (!router) {
        router = new KeyRouter;
        router->setParent(qApp);
        qApp->installEventFilter(router);
    }
    return router;
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool pressed = type == QEvent::KeyPress;
    const bool used = route(receiver, key, pressed);
    // An accepted override keeps the menu bar's shortcuts off the key and lets the press through.
    if (used && !pressed) key->accept();
    return used;
}
