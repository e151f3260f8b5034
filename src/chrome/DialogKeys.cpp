#include "chrome/DialogKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "app/KeyCodes.h"

bool closesLikeADialog(const KeyInput& key) {
    if (key.option || key.shift) return false;
    if (key.code == KeyCode::escape) return !key.ctrl();
    return key.code == KeyCode::w && key.ctrl();
}

namespace {

// Asked before the focused view, as a key monitor of the window would be, so that no view of the
// window keeps the keys to itself.
class DialogKeys : public QObject {
public:
    explicit DialogKeys(QWidget* window) : QObject(window), window(window) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
        if (!window || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window) return false;
        // An open menu or list has the keyboard: Escape closes it, not the window below.
        if (QApplication::activePopupWidget()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!closesLikeADialog(keyInput(*key))) return false;
        // The offer is taken so that no shortcut of the menus (Meta+W closing the active window)
        // runs the same close a second time; the press itself closes.
        if (type == QEvent::ShortcutOverride) key->accept();
        else window->close();
        return true;
    }

private:
    QPointer<QWidget> window;
};

}  // namespace

void closeOnDialogKeys(QWidget* window) { new DialogKeys(window); }
