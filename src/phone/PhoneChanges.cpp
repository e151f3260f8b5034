// The commands that change the phone's folder tree: renaming an item in place, a new folder in
// the folder shown, and deleting the selection for good. Each request keeps the browser busy
// while it runs and the folder is read again when the phone took the change. Nothing here can
// be undone: the phone has no Trash.
#include "phone/AndroidBrowser.h"

#include <QLineEdit>

#include "chrome/AuxiliaryAlert.h"
#include "chrome/InlineNameField.h"
#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "phone/PhoneBridge.h"
#include "phone/PhoneName.h"
#include "phone/PhoneNames.h"
#include "phone/PhoneTable.h"
#include "views/ExplorerIconView.h"

namespace {

int nameColumn() { return FileTableModel::columnOf(QStringLiteral("name")); }

}  // namespace

std::optional<std::pair<QWidget*, QRect>> AndroidBrowser::namePlacement(int row) const {
    if (row < 0 || row >= items.size()) return std::nullopt;
    if (!owner || owner->viewMode != 6) {
        const std::optional<std::pair<QWidget*, QRectF>> tile = icons->renamePlacement(row);
        if (!tile) return std::nullopt;
        return std::make_pair(tile->first, tile->second.toAlignedRect());
    }
    const int column = nameColumn();
    if (column < 0 || table->isColumnHidden(column)) return std::nullopt;
    const QRect cell = table->visualRect(table->rows()->index(row, column));
    if (!cell.isValid() || cell.width() <= 40) return std::nullopt;
    // Over the name, right of its icon, as the file list's own name field.
    const int left = PhoneCellDelegate::iconRect(cell).right() + 5;
    return std::make_pair(table->viewport(), QRect(left, cell.center().y() - 12, cell.right() - left - 4, 24));
}

void AndroidBrowser::renameSelection() {
    const QList<PhoneItem> chosen = selectedItems();
    if (busy || history.isEmpty() || chosen.size() != 1) return;
    int row = -1;
    for (int index = 0; index < items.size() && row < 0; ++index)
        if (items[index].id == chosen.first().id) row = index;
    if (row < 0) return;
    if (owner && owner->viewMode == 6) table->scrollTo(table->rows()->index(row, std::max(0, nameColumn())));
    const std::optional<std::pair<QWidget*, QRect>> placement = namePlacement(row);
    if (!placement) return;
    // One field at a time: a field still open goes without a word.
    if (renameField) {
        renaming.reset();
        delete renameField.data();
    }

    auto* field = new InlineNameField(placement->first);
    // Return and the focus going elsewhere commit; Escape drops the edit.
    QPointer<AndroidBrowser> weak(this);
    field->committed = [weak] {
        if (weak) weak->renameDidEnd();
    };
    field->focusLost = field->committed;
    field->cancelled = [weak] {
        if (weak) weak->cancelRename();
    };
    field->setGeometry(placement->second);
    field->setText(items[row].name);
    field->setAccessibleName(QStringLiteral("Rename filename"));
    renaming = items[row];
    renameField = field;
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    // The whole name, extension included: the phone keeps no type by it.
    field->selectAll();
}

void AndroidBrowser::renameDidEnd() {
    if (!renaming || !renameField) return;
    const PhoneItem item = *renaming;
    renaming.reset();
    QLineEdit* field = renameField;
    renameField.clear();
    const QString name = field->text().isEmpty() ? item.name : field->text();
    const bool hadFocus = field->hasFocus();
    field->hide();
    field->deleteLater();
    if (hadFocus) applyViewMode(true);
    if (name == item.name) return;
    if (!acceptablePhoneName(name, item, items)) {
        unlock(QStringLiteral("Choose a valid, unique name."));
        return;
    }
    mutate({QStringLiteral("rename"), QString::number(item.id), name}, QStringLiteral("Renaming\u2026"));
}

void AndroidBrowser::cancelRename() {
    // Cleared first: the field's loss of focus that follows finds no edit.
    renaming.reset();
    if (QLineEdit* field = renameField) {
        renameField.clear();
        field->hide();
        field->deleteLater();
    }
    if (inWindow()) applyViewMode(true);
    table->viewport()->update();
}

void AndroidBrowser::mutate(const QStringList& args, const QString& message) {
    lock(message);
    QPointer<AndroidBrowser> weak(this);
    PhoneBridge::run(args, {}, [weak](const PhoneReply& reply) {
        if (!weak) return;
        weak->unlock(reply.error.value_or(QStringLiteral("Done")));
        if (!reply.error) weak->reload();
    });
}

void AndroidBrowser::createFolder() {
    if (busy || history.isEmpty()) return;
    const PhoneItem& folder = history.last();
    const QString name = newPhoneFolderName(items);
    pendingNewFolder = name;
    mutate({QStringLiteral("mkdir"), QString::number(folder.storage), QString::number(folder.id), name},
           QStringLiteral("Creating folder\u2026"));
}

void AndroidBrowser::deleteSelection() {
    // Taken now: this is what goes, whatever happens to the selection while the question is up.
    const QList<PhoneItem> chosen = selectedItems();
    if (busy || history.isEmpty() || chosen.isEmpty() || !inWindow()) return;
    QPointer<AndroidBrowser> weak(this);
    const int answer = showAuxiliaryAlert(
        this, QStringLiteral("Delete ") + itemCount(chosen.size()) + QStringLiteral(" from the phone?"),
        (chosen.size() == 1 ? QStringLiteral("This permanently deletes the selected item, including folder contents. ")
                            : QStringLiteral("This permanently deletes the selected items, including folder contents. ")) +
            PhoneName::shown() + QStringLiteral(" has no Trash and this cannot be undone."),
        {QStringLiteral("Cancel"), QStringLiteral("Delete permanently")});
    if (answer == 1 && weak) weak->deleteNext(chosen);
}

void AndroidBrowser::deleteNext(const QList<PhoneItem>& remaining) {
    if (remaining.isEmpty()) {
        unlock(QStringLiteral("Deleted"));
        reload();
        return;
    }
    const PhoneItem& item = remaining.first();
    lock(QStringLiteral("Deleting ") + item.name + QStringLiteral("\u2026"));
    QPointer<AndroidBrowser> weak(this);
    PhoneBridge::run({QStringLiteral("delete"), QString::number(item.id)}, {},
                     [weak, rest = remaining.mid(1)](const PhoneReply& reply) {
                         if (!weak) return;
                         if (reply.error) {
                             weak->unlock(*reply.error);
                             return;
                         }
                         weak->deleteNext(rest);
                     });
}
