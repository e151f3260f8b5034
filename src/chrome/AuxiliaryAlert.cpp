#include "chrome/AuxiliaryAlert.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "platform/Dialogs.h"

namespace {

// The alert itself; Return and Enter answer `returnAnswer`, Escape closes it (-1).
int runAlert(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
             int returnAnswer) {
    QDialog alert(parent ? parent->window() : nullptr);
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
        row->addWidget(pressed);
    }
    column->addSpacing(6);
    column->addLayout(row);
    for (const int key : {Qt::Key_Return, Qt::Key_Enter})
        QObject::connect(new QShortcut(QKeySequence(key), &alert), &QShortcut::activated, &alert,
                         [&alert, &answer, returnAnswer] {
                             answer = returnAnswer;
                             alert.accept();
                         });
    styleExplorerAuxiliaryWindow(&alert);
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
    // Return answers the alert as its first button would; Escape closes it like any dialog.
    return runAlert(parent, title, text, buttons, 0);
}

bool confirmInAuxiliaryAlert(QWidget* parent, const QString& title, const QString& text, const QString& proceed,
                             const QString& cancel) {
    if (Dialogs::isScripted()) return Dialogs::confirmDestructive(parent, title, text, proceed, cancel);
    return runAlert(parent, title, text, {proceed, cancel}, 1) == 0;
}
