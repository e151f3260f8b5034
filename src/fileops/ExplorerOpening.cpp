// Opening items: a folder in place, anything else in the application the desktop associates
// with it; Open in new tab, Show Package Contents and Show in Finder.
#include "explorer/Explorer.h"

#include <QFileInfo>

#include "platform/CurrentEvent.h"
#include "platform/Workspace.h"

void Explorer::openSelected() {
    if (CurrentEvent::isAltDoubleClick()) {
        propertiesAction();
        return;
    }
    const QList<Entry> chosen = commandSelection();
    if (chosen.size() == 1 && chosen.first().directory && !chosen.first().package) {
        navigate(chosen.first().url, true);
        return;
    }
    // The desktop decides what opens each item; a program or a desktop entry is opened like a
    // document, never run. What it cannot open gives no message, as on a double-click elsewhere.
    for (const Entry& entry : chosen) Workspace::open(entry.url);
}

void Explorer::openNewTabSelected() {
    const QList<Entry> chosen = selected();
    if (chosen.isEmpty()) return;
    const Entry& first = chosen.first();
    if (!first.directory || first.package) return;
    newTab();
    navigate(first.url, true);
}

void Explorer::showPackageContents() {
    const QList<Entry> chosen = selected();
    if (chosen.size() != 1 || !chosen.first().directory || !chosen.first().package) return;
    navigate(chosen.first().url, true);
}

void Explorer::revealAction() {
    QList<QUrl> urls;
    for (const Entry& entry : selected()) urls.append(entry.url);
    if (urls.isEmpty()) urls.append(current());
    if (Workspace::reveal(urls)) return;
    // No other file manager to ask: show the first item selected in its folder, in a new tab.
    const QUrl item = urls.first();
    if (!item.isLocalFile()) return;
    const QString path = item.toLocalFile();
    const QString parent = path == QLatin1String("/") ? path : QFileInfo(path).absolutePath();
    newTab();
    navigate(QUrl::fromLocalFile(parent), true);
    selectURL(item);
}
