// The "Folder color…" command of the context menus.
#include "explorer/Explorer.h"

#include <QAction>
#include <QMenu>

#include "settings/FolderColorPicker.h"
#include "settings/FolderColors.h"

namespace {

// What the menu item carries: the folders it colours, in the menu's order.
struct FolderColorChoice {
    QList<QUrl> urls;
};

}  // namespace

// The declaration lets a FolderColorChoice travel in a QVariant, and it gives customFolderColor a
// type of its own to test the action's data against.
Q_DECLARE_METATYPE(FolderColorChoice)

QAction* Explorer::folderColorMenu(const QList<QUrl>& urls, QMenu* parent) {
    auto* item = new QAction(QStringLiteral("Folder color\u2026"), parent);
    item->setEnabled(!urls.isEmpty());
    item->setData(QVariant::fromValue(FolderColorChoice{urls}));
    connect(item, &QAction::triggered, this, [this, item] { customFolderColor(item); });
    return item;
}

void Explorer::customFolderColor(QAction* item) {
    // An action that carries anything else is ignored before its data is read as folders.
    if (!item || item->data().metaType() != QMetaType::fromType<FolderColorChoice>()) return;
    const QList<QUrl> urls = item->data().value<FolderColorChoice>().urls;
    // The picker opens with the first folder's colour even when the others differ; OK then gives
    // the whole list one colour.
    const std::optional<QString> initial = urls.isEmpty() ? std::nullopt : FolderColors::shared().hex(urls.first());
    FolderColorPicker picker(initial, this);
    if (!picker.pick()) return;
    // An empty selectedHex means Default was chosen, and set then removes the folders' entries.
    if (!FolderColors::shared().set(picker.selectedHex, urls))
        showError(QStringLiteral("Folder color not saved"),
                  QStringLiteral("The settings file stayed locked by another program or could not be written. Try again."));
}
