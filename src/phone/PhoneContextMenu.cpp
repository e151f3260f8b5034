// The phone browser's context menu and the small commands behind it: open, select all, copy as
// path and properties. The menu is built anew at every request from the state of that moment,
// and each item keeps the enabled state it is given here.
#include "phone/AndroidBrowser.h"

#include <QMenu>
#include <QMimeData>

#include "chrome/AuxiliaryAlert.h"
#include "explorer/Explorer.h"
#include "phone/PhoneSearch.h"
#include "phone/PhoneTable.h"
#include "phone/PhoneTexts.h"
#include "platform/Pasteboard.h"
#include "platform/PlatformNouns.h"

namespace {

// Ties a menu entry to a member function of the browser. The enabled state is set once, while a
// request may begin or end with the menu still open, so commands such as openSelection and
// renameSelection test busy again when they run.
QAction* addCommand(QMenu* menu, AndroidBrowser* browser, const QString& title, bool enabled,
                    void (AndroidBrowser::*command)()) {
    QAction* item = menu->addAction(title);
    item->setEnabled(enabled);
    QPointer<AndroidBrowser> weak(browser);
    // The browser is also the connection's context object, so Qt drops the connection when the
    // browser is destroyed.
    QObject::connect(item, &QAction::triggered, browser, [weak, command] {
        if (weak) (weak.data()->*command)();
    });
    return item;
}

}  // namespace

// The menu is a child of the browser and goes with it at the latest; each call makes another one.
QMenu* AndroidBrowser::contextMenu() {
    auto* menu = new QMenu(this);
    const QList<PhoneItem> chosen = selectedItems();
    const bool folderOpen = !history.isEmpty();
    // With nothing selected the entries act on the folder shown. Returning here also guarantees
    // that chosen.first() below has an item.
    if (chosen.isEmpty()) {
        addCommand(menu, this, QStringLiteral("Paste"), canPasteFiles(), &AndroidBrowser::pasteFiles);
        addCommand(menu, this, QStringLiteral("Send files\u2026"), !busy && folderOpen, &AndroidBrowser::sendFiles);
        addCommand(menu, this, QStringLiteral("New folder"), !busy && folderOpen, &AndroidBrowser::createFolder);
        menu->addSeparator();
        addCommand(menu, this, QStringLiteral("Select all"), !busy && !items.isEmpty(), &AndroidBrowser::selectAllItems);
        addCommand(menu, this, QStringLiteral("Refresh"), !busy, &AndroidBrowser::reload);
        return menu;
    }
    const bool one = chosen.size() == 1;
    const bool copyable = canCopyFiles();
    addCommand(menu, this, QStringLiteral("Open"), !busy && one, &AndroidBrowser::openSelection);
    menu->addSeparator();
    // Only a single folder gets these entries: one file, or two folders together, skips them.
    if (one && chosen.first().folder) {
        addCommand(menu, this, QStringLiteral("Open in new tab"), !busy, &AndroidBrowser::openNewTab);
        addCommand(menu, this, QStringLiteral("Pin to Quick access"), !busy, &AndroidBrowser::pinSelection);
        if (owner) menu->addAction(owner->folderColorMenu({folderURL(chosen.first())}, menu));
    }
    menu->addAction(phoneOpenWithMenu(menu));
    // Compress needs an open folder besides copyable items, because compressPhone sends the
    // archive back into history.last().
    addCommand(menu, this, QStringLiteral("Compress"), copyable && folderOpen, &AndroidBrowser::compressPhone);
    addCommand(menu, this, QStringLiteral("Cut"), copyable, &AndroidBrowser::cutFiles);
    addCommand(menu, this, QStringLiteral("Copy"), copyable, &AndroidBrowser::copyFiles);
    addCommand(menu, this, PlatformNouns::copyToComputerEllipsis, copyable, &AndroidBrowser::saveFiles);
    // Stays enabled during a request: copyPaths reads the selection and changes the clipboard,
    // without taking the busy lock.
    addCommand(menu, this, QStringLiteral("Copy as path"), true, &AndroidBrowser::copyPaths);
    menu->addSeparator();
    // The same conditions renameSelection checks itself. With three items selected Rename is grey,
    // while Delete below stays available.
    addCommand(menu, this, QStringLiteral("Rename"), !busy && folderOpen && one, &AndroidBrowser::renameSelection);
    addCommand(menu, this, QStringLiteral("Delete from phone\u2026"), !busy && folderOpen,
               &AndroidBrowser::deleteSelection);
    menu->addSeparator();
    addCommand(menu, this, QStringLiteral("Properties"), true, &AndroidBrowser::showProperties);
    return menu;
}

void AndroidBrowser::openSelection() {
    const QList<PhoneItem> chosen = selectedItems();
    if (busy || chosen.size() != 1) return;
    openItem(chosen.first());
}

void AndroidBrowser::selectAllItems() { table->selectAll(); }

// Replaces what the clipboard held, so phone items cut earlier can no longer be pasted afterwards.
void AndroidBrowser::copyPaths() {
    Pasteboard::general().clear();
    QStringList paths;
    for (const PhoneItem& item : selectedItems()) paths.append(phonePathText(pathTo(item)));
    auto* data = new QMimeData;
    // Quoted as the computer's paths are: a phone's names come from whoever sent its owner a
    // file, and a name pasted raw into a terminal could run a command.
    data->setText(Pasteboard::quotedPaths(paths));
    Pasteboard::general().writeData(data);
}

// Needs the browser in a window, as deleteSelection does before its alert. The selection is read
// once, so title and text describe the same items; an empty one is passed on too.
void AndroidBrowser::showProperties() {
    if (!inWindow()) return;
    const QList<PhoneItem> chosen = selectedItems();
    showAuxiliaryAlert(this, phonePropertiesTitle(chosen), phonePropertiesText(chosen), {QStringLiteral("OK")});
}
