// Inline rename: a name field laid over the item's name, started by F2, Return, the Rename
// command, a slow second click on the only selected name, or a new folder. Return, a click
// elsewhere or the end of editing commits; Escape and a refresh cancel.
#include "explorer/Explorer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include "chrome/GlassChrome.h"
#include "chrome/InlineNameField.h"
#include "chrome/Palette.h"
#include "explorer/FileTable.h"
#include "explorer/TableSelection.h"
#include "fileops/NameRules.h"
#include "fileops/UndoIdentity.h"
#include "navpane/PinnedStore.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneTable.h"
#include "platform/FileOperations.h"
#include "platform/LetterCase.h"
#include "platform/NativePath.h"
#include "views/ExplorerIconView.h"

namespace {

bool plainClick(const QMouseEvent* event) {
    return !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier));
}

// The name a refusal left in the field, while it is unchanged. The focus going elsewhere, or a
// click beside the field, then leaves it open without a word: the person has been told, and is
// elsewhere for a reason. Return tries it again.
const char* const refusedNameProperty = "refusedName";

bool holdsRefusedName(const QLineEdit* field) {
    const QVariant refused = field->property(refusedNameProperty);
    return refused.isValid() && refused.toString() == field->text();
}

}  // namespace

void Explorer::renameAction() {
    if (current().scheme() == QLatin1String("android")) {
        if (AndroidBrowser* phone = activePhone()) phone->renameSelection();
        return;
    }
    beginInlineRename();
}

std::optional<std::pair<QWidget*, QRect>> Explorer::renamePlacement(int row, bool scroll) {
    if (row < 0 || row >= entries.size()) return std::nullopt;
    // The icon modes lay the field over the tile's name label.
    if (viewMode != 6) {
        if (!iconView) return std::nullopt;
        const std::optional<std::pair<QWidget*, QRectF>> tile = iconView->renamePlacement(row);
        if (!tile) return std::nullopt;
        return std::make_pair(tile->first, tile->second.toAlignedRect());
    }
    const int column = FileTableModel::columnOf(QStringLiteral("name"));
    if (column < 0 || table->isColumnHidden(column)) return std::nullopt;
    const QModelIndex index = table->rows()->index(row, column);
    if (scroll) table->scrollTo(index);
    const QRect cell = table->visualRect(index);
    if (!cell.isValid() || cell.width() <= 40) return std::nullopt;
    // Over the name's text, right of the icon; the field's own padding lines its text up with
    // the name it covers.
    const int left = cell.left() + 29;
    return std::make_pair(table->viewport(), QRect(left, cell.center().y() - 12, cell.right() - left - 4, 24));
}

void Explorer::beginInlineRename() {
    cancelPendingRename();
    if (busy()) return;
    if (selected().size() != 1) return;
    const std::optional<int> row = lowestSelectedRow(table);
    if (!row) return;
    const std::optional<std::pair<QWidget*, QRect>> placement = renamePlacement(*row, true);
    if (!placement) return;
    finishInlineRename(false);

    const Entry entry = entries[*row];
    const QString name = displayText(nativeName(entry.url));
    auto* field = new InlineNameField(placement->first);
    QPointer<Explorer> window(this);
    field->cancelled = [window] {
        if (window) window->finishInlineRename(false);
    };
    field->setGeometry(placement->second);
    field->setText(name);
    field->setAccessibleName(QStringLiteral("Rename ") + name);
    connect(field, &QLineEdit::returnPressed, this, [this] { commitInlineRename(); });
    // Any other end of editing (the focus moving away) commits, once: the first trigger clears
    // the fields, so the second finds no editor. Return ends editing as well, with the focus
    // still in the field: that end is Return's own commit, which may have kept the field open.
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        if (!field->hasFocus() && !holdsRefusedName(field)) finishInlineRename(true);
    });

    renameURL = entry.url;
    renameIdentity = rowIdentity(entry);
    renameEditor = field;
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    const TextRange stem = filenameStemRange(name, entry.directory && !entry.package);
    field->setSelection(stem.start, stem.length);
}

void Explorer::commitInlineRename() { finishInlineRename(true); }

void Explorer::finishInlineRename(bool commit) {
    if (!renameEditor || !renameURL) return;
    QLineEdit* field = renameEditor;
    const QUrl old = *renameURL;
    const std::optional<ItemIdentity> chosen = renameIdentity;
    const QString oldName = displayText(nativeName(old));
    const QString newName = field->text().isEmpty() ? oldName : field->text();

    const auto closeField = [this, field] {
        if (renameEditor != field) return;
        renameEditor.clear();
        renameURL.reset();
        renameIdentity.reset();
        field->disconnect(this);
        field->hide();
        field->deleteLater();
    };

    if (commit && newName != oldName) {
        const QByteArray from = nativePath(old);
        // The field shows a name that is not UTF-8 with U+FFFD: the part the person left as it
        // was keeps its bytes, so an edit of the extension does not rewrite the rest.
        const QByteArray to = parentPath(from) + (parentPath(from) == "/" ? "" : "/") +
                              editedNativeName(nativeName(old), newName);
        const QUrl renamed = urlFromNativePath(to);
        std::optional<QString> failure;
        if (const std::optional<QString> refusal = nameRefusal(newName)) {
            keepNameEditorOpen(QStringLiteral("Invalid name"), *refusal);
            // A control character shows as a space, or not at all: selected, the person sees
            // where it is, and the next key typed replaces it.
            const TextRange control = controlCharacterRange(newName);
            if (control.length > 0 && renameEditor == field && field->text() == newName)
                field->setSelection(control.start, control.length);
            return;
        } else if (itemExists(to) && !sameItem(from, to) && !isOtherSpellingOf(to, from)) {
            // Compared by device and inode, never by resolved path: a link to the item is
            // another item, and renaming onto it would replace it. A volume that ignores case may
            // give each spelling its own inode: there the folder's listing tells a change of case.
            failure = QStringLiteral("An item with that name already exists.");
        } else if (const FileResult failed = moveWithoutReplacing(from, to, nullptr, chosen)) {
            // What the volume said (a FAT volume, for one, refuses names Linux takes), or that
            // another item was given the name meanwhile (a link's target among them): it keeps it.
            failure = failed->message;
        } else {
            closeField();
            QPointer<Explorer> window(this);
            // Undo takes back this item only: another one given its new name since is left alone.
            // An edit of the renamed file is no reason to keep its new name, so only the item's
            // device and inode count.
            const std::optional<ItemVersion> made = versionOf(to);
            fileUndo = [window, old, renamed, made]() -> UndoResult {
                if (const std::optional<QString> refused = undoRefusal(
                        nativePath(renamed), made,
                        QStringLiteral("\u201C%1\u201D is another item than the one renamed, so it was left where it is."),
                        UndoMatch::sameItem))
                    return refused;
                if (const FileResult failed = moveWithoutReplacing(nativePath(renamed), nativePath(old)))
                    return UndoResult::leaving(LeftBehind::at(nativePath(renamed), *failed, nativePath(old)));
                if (window) window->pins->replace(renamed, old);
                return std::nullopt;
            };
            pins->replace(old, renamed);
            refresh();
            selectURL(renamed);
        }
        if (failure) {
            keepNameEditorOpen(QStringLiteral("Cannot rename"), *failure);
            return;
        }
    }

    closeField();
    focusFileList();
    if (pendingRenameRefresh) {
        pendingRenameRefresh = false;
        refresh();
    }
}

void Explorer::keepNameEditorOpen(const QString& title, const QString& text) {
    // The typed name stays in the open field, to be mended or given up with Escape: a refusal is
    // no reason to make the person type it again. The alert takes the focus from the field,
    // which is no end of editing.
    const QPointer<QLineEdit> field = renameEditor.data();
    if (field) field->blockSignals(true);
    showError(title, text);
    if (!field) return;
    field->blockSignals(false);
    if (renameEditor != field) return;
    field->setProperty(refusedNameProperty, field->text());
    field->setFocus(Qt::OtherFocusReason);
}

void Explorer::cancelPendingRename() {
    if (renameDelay) renameDelay->stop();
    renameClickURL.reset();
}

namespace {

// The delayed start of a rename after a slow second click, for the item in `renameClickURL`.
void armRenameDelay(Explorer* window, int milliseconds) {
    if (!window->renameDelay) {
        window->renameDelay = new QTimer(window);
        window->renameDelay->setSingleShot(true);
        QObject::connect(window->renameDelay, &QTimer::timeout, window, [window] {
            if (!window->renameClickURL) return;
            // The click still counts only if the selection is still that one item.
            if (AndroidBrowser* phone = window->activePhone()) {
                const QList<PhoneItem> chosen = phone->selectedItems();
                if (chosen.size() == 1 && Entry(chosen.first()).url == *window->renameClickURL)
                    phone->renameSelection();
                return;
            }
            // ... and this window is the one the person works in.
            const QList<Entry> chosen = window->selected();
            if (chosen.size() != 1 || chosen.first().url != *window->renameClickURL) return;
            if (!window->isActiveWindow()) return;
            window->renameAction();
        });
    }
    // Long enough that the second click of a double-click arrives first and cancels it.
    window->renameDelay->start(std::max(milliseconds, QApplication::doubleClickInterval()));
}

// The pointer on a phone tab: a press outside the phone's name field ends its edit (which
// commits it), and a slow second click on the name of the one selected item opens the field.
// A wheel turn or a drag is handled with the window's own rules, which cancel the pending rename.
void phoneEditingPointer(Explorer* window, AndroidBrowser& phone, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    window->cancelPendingRename();
    if (QLineEdit* field = phone.renameField; field && !field->rect().contains(field->mapFromGlobal(global)))
        field->clearFocus();
    if (!plainClick(mouse) || phone.busy || phone.renaming) return;
    const QList<PhoneItem> chosen = phone.selectedItems();
    const QList<int> rows = phone.table->selectedRowNumbers();
    if (chosen.size() != 1 || rows.isEmpty()) return;
    const std::optional<std::pair<QWidget*, QRect>> placement = phone.namePlacement(rows.first());
    if (!placement || !placement->second.contains(placement->first->mapFromGlobal(global))) return;
    window->renameClickURL = Entry(chosen.first()).url;
    armRenameDelay(window, 650);
}

}  // namespace

void Explorer::scheduleInlineRename() {
    if (!renameClickURL || activePhone()) return;
    armRenameDelay(this, 600);
}

void Explorer::handleEditingPointer(QEvent* event) {
    AndroidBrowser* phone = activePhone();
    if (phone) phoneEditingPointer(this, *phone, event);
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (type == QEvent::Wheel || (type == QEvent::MouseMove && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))) {
        cancelPendingRename();
        return;
    }
    if (type == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) scheduleInlineRename();
        return;
    }
    if (!press) return;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return;
    const QPoint global = mouse->globalPosition().toPoint();
    // On a phone tab the phone's own rules came first, its pending rename among them.
    if (!phone) cancelPendingRename();

    if (!address->isHidden() && !pathWrap->rect().contains(pathWrap->mapFromGlobal(global))) {
        if (QWidget* focused = focusWidget()) focused->clearFocus();
        endAddressEditing();
    }
    if (phone) return;
    if (renameEditor && !renameEditor->rect().contains(renameEditor->mapFromGlobal(global)) &&
        !holdsRefusedName(renameEditor))
        finishInlineRename(true);

    // A slow second click: a plain single left press on the name of the item that was already
    // the only selection (the list has not seen this press yet).
    if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton || !plainClick(mouse)) return;
    if (renameEditor || selected().size() != 1) return;
    const std::optional<int> row = lowestSelectedRow(table);
    if (!row) return;
    const std::optional<std::pair<QWidget*, QRect>> placement = renamePlacement(*row, false);
    if (!placement || !placement->second.contains(placement->first->mapFromGlobal(global))) return;
    renameClickURL = entries[*row].url;
}
