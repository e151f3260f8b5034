#include "media/PreviewAlert.h"

#include <QApplication>

#include "platform/Dialogs.h"

void showPreviewAlert(const QString& title, const QString& reason) {
    Dialogs::alert(QApplication::activeWindow(), title, reason);
}
