// The keyboard selection of the details table: a focus row that moves without selecting
// (Ctrl+arrows), toggles rows in and out of the selection (Space), the first and last rows
// (Home, End) and the context menu at the focus (Shift+F10); and the preview pane switch.
#include <QMenu>

#include <algorithm>

#include "app/PhoneBrowserCommands.h"
#include "chrome/SmoothScrolling.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "explorer/TableSelection.h"
#include "navpane/PlacesTable.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneTable.h"
#include "panels/ExplorerPreviewPane.h"
#include "views/ExplorerIconView.h"

namespace {

// The row the table calls selected: the current row when it is selected (the one the user
// selected last), else the first selected row.
std::optional<int> selectedRow(const QAbstractItemView* view) {
    const QItemSelectionModel* selection = view->selectionModel();
    // Qt gives a view without a model no selection model, so this counts as no selection.
    if (!selection) return std::nullopt;
    const QModelIndex current = selection->currentIndex();
    // The current row can be valid yet unselected, because the focus moves with NoUpdate; so the
    // selection is asked as well.
    if (current.isValid() && selection->isRowSelected(current.row(), current.parent())) return current.row();
    return lowestSelectedRow(view);
}

// Spans all columns, so that `isRowSelected` is true for the rows afterwards. The ends may come in
// either order: 5 and 2 give rows 2 to 5. Both rows must exist in the model.
QItemSelection rowRange(const QAbstractItemModel* model, int from, int to) {
    const int first = std::min(from, to), last = std::max(from, to);
    return QItemSelection(model->index(first, 0), model->index(last, model->columnCount() - 1));
}

// Takes over the menu, which must be on the heap: `popup` returns at once and the menu deletes
// itself when it closes. `at` is in the coordinates of `view`.
void popUp(QMenu* menu, QWidget* view, QPoint at) {
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->mapToGlobal(at));
}

}  // namespace

// Counts from the focus row, else from the selected row, else from just outside the list.
// `extending` also adds the rows passed over to the selection.
void Explorer::moveKeyboardFocus(int offset, bool extending) {
    if (entries.isEmpty()) return;
    const int count = int(entries.size());
    // With 10 rows and no starting row, +1 gives -1 + 1 = 0, the first row, and -1 gives 10 - 1 =
    // 9, the last.
    int start = offset > 0 ? -1 : count;
    if (keyboardFocusRow()) start = *keyboardFocusRow();
    else if (const std::optional<int> row = selectedRow(table)) start = *row;
    // The focus stops at either end instead of wrapping round. The range 0 to count - 1 is valid
    // only because an empty list has returned above.
    const int target = std::clamp(start + offset, 0, count - 1);
    setKeyboardFocusRow(target);
    QAbstractItemModel* model = table->model();
    // The table's own arrow keys go on from the focus row.
    table->selectionModel()->setCurrentIndex(model->index(target, 0), QItemSelectionModel::NoUpdate);
    table->scrollTo(model->index(target, 0));
    if (!extending) return;
    // `select` signals its change before it returns, so whatever reacts to it runs while this flag
    // is up.
    extendingKeyboardSelection = true;
    // `start` can still be -1 or `count` here, hence the clamp. Select only adds: moving from row
    // 5 back to row 4 keeps row 5 selected.
    table->selectionModel()->select(rowRange(model, std::clamp(start, 0, count - 1), target),
                                    QItemSelectionModel::Select);
    extendingKeyboardSelection = false;
}

void Explorer::toggleKeyboardFocusSelection() {
    if (entries.isEmpty()) return;
    int row = 0;
    if (keyboardFocusRow()) row = *keyboardFocusRow();
    else if (const std::optional<int> selected = selectedRow(table)) row = *selected;
    setKeyboardFocusRow(row);
    QItemSelectionModel* selection = table->selectionModel();
    const QModelIndex index = table->model()->index(row, 0);
    extendingKeyboardSelection = true;
    // Deselect and Select touch this row alone; the other selected rows stay as they are.
    selection->select(rowRange(table->model(), row, row), selection->isRowSelected(row, QModelIndex())
                                                              ? QItemSelectionModel::Deselect
                                                              : QItemSelectionModel::Select);
    // NoUpdate keeps the toggle just made; the row becomes current even when it was deselected.
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    extendingKeyboardSelection = false;
    table->scrollTo(index);
}

void Explorer::selectBoundary(bool last, bool extending) {
    if (entries.isEmpty()) return;
    const int target = last ? int(entries.size()) - 1 : 0;
    QItemSelectionModel* selection = table->selectionModel();
    // Without `extending` both ends are the target, so one row is selected. With row 4 of 10
    // selected, Shift+End selects rows 4 to 9 and makes 9 current, so a following Shift+Home runs
    // from 9 to 0.
    const int anchor = extending ? selectedRow(table).value_or(0) : target;
    selection->select(rowRange(table->model(), anchor, target), QItemSelectionModel::ClearAndSelect);
    const QModelIndex index = table->model()->index(target, 0);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    table->scrollTo(index);
}

void Explorer::showKeyboardContextMenu() {
    // A phone tab's menu is its browser's, about the phone items.
    if (AndroidBrowser* phone = activePhone()) {
        QWidget* view = viewMode == 6 ? static_cast<QWidget*>(phone->table->viewport()) : phone->icons;
        popUp(phone->contextMenu(), view, QPoint(30, 30));
        return;
    }
    if (focusIsInside(sidebar)) {
        const std::optional<int> row = selectedRow(sidebar);
        // With no selected place there is no menu at all, rather than the file list's menu.
        if (!row || !sidebar->model()) return;
        const QRect bounds = sidebar->visualRect(sidebar->model()->index(*row, 0));
        popUp(sidebarMenu(*row), sidebar->viewport(), QPoint(24, bounds.bottom() + 1));
        return;
    }
    std::optional<int> row = keyboardFocusRow();
    if (!row) row = selectedRow(table);
    if (viewMode == 6) {
        int y = 30;
        // The focus row is checked against the entries before its position is asked for; without a
        // usable row the menu opens at the fixed height of 30.
        if (row && *row < entries.size()) y = table->visualRect(table->model()->index(*row, 0)).bottom() + 1;
        popUp(contextMenu(), table->viewport(), QPoint(30, y));
        return;
    }
    // The other views open it near their lower left corner: at a height of 600, y is 560.
    popUp(contextMenu(), iconView, QPoint(32, iconView->height() - 40));
}

void Explorer::togglePreview() {
    if (AndroidBrowser* phone = activePhone()) {
        previewVisible = !previewVisible;
        // Preview and details exclude each other. Opening the preview turns the details off;
        // closing it does not bring them back.
        if (previewVisible) detailsVisible = false;
        sendToPhoneBrowser(*phone, PhoneBrowserCommand::updatePhonePreview);
        return;
    }
    previewVisible = !previewVisible;
    // Has to come before the branches below, which both use `previewPane` directly.
    ensurePreviewPane()->setVisible(previewVisible);
    if (previewVisible) {
        detailsVisible = false;
        detailsScroll->hide();
        QList<QUrl> urls;
        for (const Entry& entry : selected()) urls.append(entry.url);
        previewPane->update(urls);
    } else {
        previewPane->clear();
    }
    updateActionState();
    scheduleHoverRefresh();
}
