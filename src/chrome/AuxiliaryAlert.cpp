#include "chrome/AuxiliaryAlert.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "platform/Dialogs.h"

namespace {

// The alert's keys, the buttons' own besides: Tab, Shift+Tab and the arrow keys move the focus
// from button to button (the buttons are the alert's only stops), Space presses the focused
// one; Return and Enter press it too, and Escape closes the alert (-1).
class AlertDialog : public QDialog {
public:
    using QDialog::QDialog;
    QList<FlatButton*> buttons;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool commandKeys = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !commandKeys) {
            auto* focused = qobject_cast<FlatButton*>(focusWidget());
            if (focused && buttons.contains(focused)) focused->click();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

// The alert itself; it opens with the button `focused` in focus, so Return answers that one
// until the focus moves.
int runAlert(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons, int focused) {
    AlertDialog alert(parent ? parent->window() : nullptr);
    alert.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    alert.setMinimumWidth(Dialogs::alertMinimumWidth);
    auto* column = new QVBoxLayout(&alert);
    column->setContentsMargins(20, 8, 20, 16);
    column->setSpacing(8);
    TextLabel* heading = label(title, 13, ink);
    heading->setFont(systemFont(13, QFont::DemiBold));
    heading->setWordWrap(true);
    TextLabel* message = label(text, 12, muted);
    message->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(message);
    int answer = -1;
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (int index = 0; index < buttons.size(); ++index) {
        FlatButton* pressed = button(buttons[index], {}, &alert, [&alert, &answer, index] {
            answer = index;
            alert.accept();
        });
        // Flat buttons elsewhere keep the focus where it is; an alert's are its only answers,
        // which the keyboard must reach.
        pressed->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(pressed);
        alert.buttons.append(pressed);
    }
    column->addSpacing(6);
    column->addLayout(row);
    styleExplorerAuxiliaryWindow(&alert);
    // After the styling, which makes the window anew (and forgets its focus).
    if (FlatButton* first = alert.buttons.value(focused)) first->setFocus(Qt::OtherFocusReason);
    alert.exec();
    return answer;
}

}  // namespace

int showAuxiliaryAlert(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) {
    // Tests and the self-test read what was said instead of answering a window.
    if (Dialogs::isScripted()) {
        if (buttons.size() > 1) return Dialogs::ask(parent, title, text, buttons);
        Dialogs::alert(parent, title, text);
        return 0;
    }
    // It opens on its first button, which Return then presses; Escape closes it like any dialog.
    return runAlert(parent, title, text, buttons, 0);
}

bool confirmInAuxiliaryAlert(QWidget* parent, const QString& title, const QString& text, const QString& proceed,
                             const QString& cancel) {
    if (Dialogs::isScripted()) return Dialogs::confirmDestructive(parent, title, text, proceed, cancel);
    // It opens on Cancel: only a deliberate move to `proceed` goes ahead.
    return runAlert(parent, title, text, {proceed, cancel}, 1) == 0;
}
