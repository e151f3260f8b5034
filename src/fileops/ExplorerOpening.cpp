// Opening items: a folder in place, anything else in the application the desktop associates
// with it; Open in new tab, Show Package Contents and Show in Folder.
#include "explorer/Explorer.h"

#include <QPointer>

#include "explorer/AddressParsing.h"
#include "fileops/FailureLines.h"
#include "platform/CurrentEvent.h"
#include "platform/Dispatch.h"
#include "platform/NativePath.h"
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
    // document, never run. Where nothing opens, the window says why: on this desktop nobody
    // else would, and a double-click that does nothing looks like one that was not noticed.
    // What opens an item is told by its content, which the desktop reads from the file: that is
    // done off the window's thread, so an item on a volume that does not answer opens once it
    // answers, and holds no window meanwhile.
    QList<QUrl> urls;
    for (const Entry& entry : chosen) urls.append(entry.url);
    if (urls.isEmpty()) return;
    QPointer<Explorer> window(this);
    Dispatch::onItemPool([urls = std::move(urls), window] {
        QList<ItemFailure> failures;
        for (const QUrl& url : urls)
            if (const std::optional<Error> failed = Workspace::openItem(url))
                failures.append({displayText(nativeName(url)), failed->message});
        if (failures.isEmpty()) return;
        Dispatch::onMain([failures = std::move(failures), window] {
            if (!window) return;
            if (failures.size() == 1)
                window->showError(QStringLiteral("Cannot open \u201C%1\u201D").arg(failures.first().name), failures.first().error);
            else
                window->showError(QStringLiteral("Some items could not be opened"), failureLines(failures));
        });
    });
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
    QList<QUrl> urls = urlsOf(selected());
    if (urls.isEmpty()) urls.append(current());
    // With no other file manager to show them (or one that fails), the first item is shown
    // selected in its folder, in a new tab.
    QPointer<Explorer> weak(this);
    Workspace::reveal(urls, [weak, item = urls.first()] {
        if (!weak || !item.isLocalFile()) return;
        const QUrl parent = parentLocation(item).value_or(item);
        weak->newTab();
        weak->navigate(parent, true);
        weak->selectURL(item);
    });
}
