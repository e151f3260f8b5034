// The address box: the path bar shown normally, the address field while a path is typed.
#include <QLineEdit>

#include "explorer/AddressParsing.h"
#include "explorer/Explorer.h"
#include "explorer/PathBar.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

void Explorer::focusAddress() {
    if (const std::optional<QString> text = phoneAddressText()) address->setText(*text);
    pathBar->hide();
    address->show();
    address->setFocus(Qt::ShortcutFocusReason);
    address->selectAll();
}

void Explorer::showAddressText() {
    // A path being typed stays as typed: a folder that changes every moment (Downloads during a
    // download, /tmp) is listed again every moment. Editing starts from the current path, and
    // ends by putting it back.
    if (address->isHidden()) address->setText(displayText(nativePath(current())));
}

void Explorer::endAddressEditing() {
    if (address->isHidden()) return;
    // Leaving without going anywhere discards what was typed.
    address->hide();
    showAddressText();
    pathBar->show();
}

void Explorer::addressGo() {
    const QString text = address->text();
    if (!isLocalAddress(text) && phoneResolveAddress(text)) return;
    // A phone tab stands in no folder of this computer: a "~name" typed there is looked for in
    // the home folder.
    const QUrl base = current().isLocalFile() ? current() : fm.homeDirectoryForCurrentUser();
    navigate(addressDestination(text, base, fm.homePath()), true);
}

void Explorer::pathClicked() {
    const std::optional<int> clicked = pathBar->clickedItem();
    if (!clicked) return;
    if (phonePathClicked(*clicked)) return;
    const QList<PathBarItem> items = pathBar->items();
    if (*clicked >= items.size() || items[*clicked].url.isEmpty()) return;
    navigate(items[*clicked].url, true);
}
