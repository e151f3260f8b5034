#include "media/PreviewAlert.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "platform/Dialogs.h"

void showPreviewAlert(const QString& title, const QString& reason) {
    // Tests and the self-test read what was said instead of answering a window.
    if (Dialogs::isScripted()) {
        Dialogs::alert(QApplication::activeWindow(), title, reason);
        return;
    }
    QDialog alert(QApplication::activeWindow());
    alert.setWindowModality(Qt::ApplicationModal);
    alert.setMinimumWidth(360);
    auto* column = new QVBoxLayout(&alert);
    column->setContentsMargins(20, 8, 20, 16);
    column->setSpacing(8);
    TextLabel* heading = label(title, 13, ink);
    heading->setFont(systemFont(13, QFont::DemiBold));
    TextLabel* message = label(reason, 12, muted);
    message->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(message);
    FlatButton* ok = button(QStringLiteral("OK"), {}, &alert, [&alert] { alert.accept(); });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    column->addSpacing(6);
    column->addLayout(row);
    // Return answers the alert as its one button would; Escape closes it like any dialog.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter})
        QObject::connect(new QShortcut(QKeySequence(key), &alert), &QShortcut::activated, &alert, &QDialog::accept);
    styleExplorerAuxiliaryWindow(&alert);
    alert.exec();
}
