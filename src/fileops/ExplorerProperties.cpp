// The Properties command.
#include "explorer/Explorer.h"

#include "panels/PropertiesWindow.h"
#include "phone/AndroidBrowser.h"

QList<QUrl> Explorer::propertiesTargets() const {
    const QList<Entry> chosen = commandSelection();
    if (chosen.isEmpty()) return {current()};
    return urlsOf(chosen);
}

void Explorer::propertiesAction() {
    // A phone tab's browser shows its own summary of its selection.
    if (current().scheme() == QLatin1String("android")) {
        if (AndroidBrowser* phone = activePhone()) phone->showProperties();
        return;
    }
    // Every request opens a window of its own, kept in the list until it closes.
    auto* controller = new PropertiesWindowController(propertiesTargets(), this);
    QPointer<Explorer> weak(this);
    controller->onClose = [weak](PropertiesWindowController* closed) {
        if (weak) weak->propertiesWindows.removeAll(closed);
        closed->deleteLater();
    };
    propertiesWindows.append(controller);
    controller->showWindow();
}
