/*
 * Passes a preview's failure on as a one-button alert.
 */
#include "media/PreviewAlert.h"

#include <QApplication>

#include "chrome/AuxiliaryAlert.h"

void showPreviewAlert(const QString& title, const QString& reason) {
    // activeWindow() is null while no window of the program has focus.
    showAuxiliaryAlert(QApplication::activeWindow(), title, reason, {QStringLiteral("OK")});
}
