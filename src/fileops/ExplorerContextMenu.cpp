// The file list's right-click menu: the window's file commands in one fixed order, shown and
// enabled from the file-list selection as it is when the menu is built.
#include "explorer/Explorer.h"

#include <QMenu>

#include "platform/PlatformNouns.h"

// Builds a new menu on each call, owned by the window, from one reading of the selection, so the
// entries that depend on its count agree with each other. Whether a command is enabled is settled
// here, but the command itself runs on the window as it is when clicked, so each one has to check
// its own conditions again.
QMenu* Explorer::contextMenu() {
    auto* menu = new QMenu(this);
    menu->setToolTipsVisible(true);
    const QList<Entry> chosen = selected();
    const qsizetype count = chosen.size();
    // The count is tested first because first() must not be called on an empty list.
    const bool onePlainFolder = count == 1 && chosen.first().directory && !chosen.first().package;
    const auto add = [this, menu](const QString& title, bool enabled, void (Explorer::*command)()) {
        QAction* item = menu->addAction(title);
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [this, command] { (this->*command)(); });
    };

    add(QStringLiteral("Open"), count > 0, &Explorer::openSelected);
    if (count == 1 && chosen.first().package)
        add(QStringLiteral("Show Package Contents"), true, &Explorer::showPackageContents);
    menu->addAction(openWithMenu(chosen, menu));
    // Files and packages are passed over, so two folders selected with a text file give two URLs.
    QList<QUrl> plainFolders;
    for (const Entry& entry : chosen)
        if (entry.directory && !entry.package) plainFolders.append(entry.url);
    menu->addAction(folderColorMenu(plainFolders, menu));
    add(QStringLiteral("Open in new tab"), onePlainFolder, &Explorer::openNewTabSelected);
    add(pinActionTitle(), !pinTargets().isEmpty(), &Explorer::pinAction);
    menu->addSeparator();
    // Cut is greyed while the window is busy but Copy is not: in a local folder, setClipboard then
    // beeps and leaves the clipboard alone.
    add(QStringLiteral("Cut"), !busy() && count > 0, &Explorer::cutAction);
    add(QStringLiteral("Copy"), count > 0, &Explorer::copyAction);
    add(QStringLiteral("Paste"), canPaste(), &Explorer::pasteAction);
    // Needs no selection: with nothing chosen, copyPathAction takes the path of the folder shown.
    add(QStringLiteral("Copy as path"), true, &Explorer::copyPathAction);
    add(QStringLiteral("Compress"), !busy() && count > 0, &Explorer::compressAction);
    menu->addSeparator();
    add(QStringLiteral("Rename"), count == 1, &Explorer::renameAction);
    // Move to Trash beeps by itself while the window is busy.
    add(QStringLiteral("Move to Trash"), count > 0, &Explorer::trashAction);
    add(QStringLiteral("New folder"), true, &Explorer::newFolder);
    menu->addSeparator();
    add(QStringLiteral("Properties"), true, &Explorer::propertiesAction);
    add(PlatformNouns::showInFileViewer, true, &Explorer::revealAction);
    return menu;
}
