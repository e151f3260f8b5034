/*
 * Shows a phone browser's items as a details table and turns mouse, drag and header input into
 * calls on that browser. The model keeps no rows of its own: it reads the browser's items on
 * demand, so a change to them needs a reload before the view is right again. The delegate draws
 * the cells and, while drawing, asks the browser for missing file facts. The table starts without
 * columns, and rows appear once copyColumns has run. Selection changes and header clicks go out to
 * the browser, while showSortIndicator and selectRows bring its state back in.
 */
#include "phone/PhoneTable.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "chrome/ControlBuilders.h"
#include "chrome/FileDragImage.h"
#include "chrome/Palette.h"
#include "explorer/Entry.h"
#include "explorer/FileIcons.h"
#include "explorer/FileTable.h"
#include "explorer/TableSelection.h"
#include "media/InlinePlayControls.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneClipboard.h"
#include "phone/PhoneDragPromise.h"
#include "phone/PhoneTexts.h"
#include "platform/Pasteboard.h"
#include "settings/FolderColors.h"
#include "views/ExplorerColumns.h"

namespace {

// The phone table has the file table's columns, in the same order.
QString keyOf(int column) { return FileTableModel::columnKeys().value(column, QStringLiteral("name")); }

}  // namespace

// ---------------------------------------------------------------- model

PhoneTableModel::PhoneTableModel(PhoneTable* table) : QAbstractTableModel(table), table(table) {}

// The list is flat, so a valid parent has no children. Until there is a browser and the columns
// are shown, the table counts as empty.
int PhoneTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !table->browser || !columns) return 0;
    return table->browser->numberOfRows();
}

int PhoneTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !columns ? 0 : int(explorerColumns().size());
}

QVariant PhoneTableModel::data(const QModelIndex& index, int role) const {
    AndroidBrowser* browser = table->browser;
    // The items can shrink before the view is reloaded, so an index it still holds may point past
    // their end.
    if (!browser || !index.isValid() || index.row() >= browser->items.size()) return {};
    const PhoneItem& item = browser->items[index.row()];
    const QString key = keyOf(index.column());
    const bool name = key == QLatin1String("name");
    switch (role) {
    case Qt::DisplayRole:
        return phoneCellText(item, key);
    case Qt::DecorationRole:
        if (!name) return {};
        // A folder shows the colour the user gave it.
        return item.folder ? FolderColors::shared().icon(browser->folderURL(item)) : iconForEntry(Entry(item));
    case Qt::ToolTipRole:
        return phonePathText(browser->pathTo(item));
    case Qt::ForegroundRole:
        return ink;
    case PlayButtonRole:
        // playButtons is null until near the end of the table's constructor, and the model is
        // already attached by then.
        return name && table->playButtons && table->playButtons->hasButton(index.row());
    default:
        return {};
    }
}

QVariant PhoneTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= explorerColumns().size()) return {};
    if (role == Qt::DisplayRole) return explorerColumns()[section].title;
    // QHeaderView asks for this role when a new column is clicked, so the first click on it sorts
    // ascending.
    if (role == Qt::InitialSortOrderRole) return int(Qt::AscendingOrder);
    return {};
}

Qt::ItemFlags PhoneTableModel::flags(const QModelIndex& index) const {
    // The invalid index is the blank space around the rows; allowing drops there lets the whole
    // list be a target.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
           Qt::ItemNeverHasChildren;
}

QStringList PhoneTableModel::mimeTypes() const { return {QStringLiteral("text/uri-list"), PhoneClipboard::type()}; }

QMimeData* PhoneTableModel::mimeData(const QModelIndexList& indexes) const {
    AndroidBrowser* browser = table->browser;
    if (!browser) return nullptr;
    QList<int> rows;
    // A selected row arrives as one index per column. Cells (4,0), (4,1) and (2,0) give rows 4 and
    // 2, sorted to 2 and 4, so each item is dragged once and in table order.
    for (const QModelIndex& index : indexes)
        if (!rows.contains(index.row())) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return browser->dragData(rows);
}

// Other programs may only copy: the items stay on the phone whatever they do with the copies.
// The drop targets of this program act on the records and move on the phone all the same.
Qt::DropActions PhoneTableModel::supportedDragActions() const { return Qt::CopyAction; }

Qt::DropActions PhoneTableModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

void PhoneTableModel::reload() {
    // Nothing is cached here, so an empty reset is enough: the view drops its indexes and reads
    // the browser's items again.
    beginResetModel();
    endResetModel();
}

void PhoneTableModel::reloadRow(int row) {
    // Without columns the last index below would have column -1, so there is nothing to announce.
    if (row < 0 || row >= rowCount() || columnCount() == 0) return;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void PhoneTableModel::showColumns() {
    // The flag changes inside the reset because both counts depend on it: they jump from 0 to
    // their real values, and a view must not see that outside a reset.
    beginResetModel();
    columns = true;
    endResetModel();
}

// ---------------------------------------------------------------- cells

PhoneCellDelegate::PhoneCellDelegate(PhoneTable* table) : ExplorerCellDelegate(table), table(table) {}

QRect PhoneCellDelegate::iconRect(const QRect& cell) {
    ExplorerCellContent content;
    // Only the rectangle is wanted, so one icon serves for every row.
    content.image = folderIcon();
    return content.imageRect(cell);
}

QRect PhoneCellDelegate::buttonRect(const QRect& cell) {
    ExplorerCellContent content;
    // Must stay the size that paint reserves, or the button would not sit in the space left for
    // it.
    content.accessorySize = QSize(28, 28);
    return content.accessoryRect(cell);
}

void PhoneCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Every cell drawn asks for its file's size and date; the browser asks the phone at most
    // once per file and listing. Only drawn cells ask: type-select and accessibility read every
    // row's text, and must not queue a request per file of a large folder.
    if (AndroidBrowser* browser = table->browser; browser && index.row() < browser->items.size())
        browser->requestMetadata(browser->items[index.row()]);
    ExplorerCellContent content = contentFor(index);
    // Reserves room for the button in the cell's layout; the button itself is placed through
    // buttonRect.
    if (index.data(PhoneTableModel::PlayButtonRole).toBool()) content.accessorySize = QSize(28, 28);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Keeps a cell's content from spilling into its neighbours.
    painter->setClipRect(option.rect);
    content.paint(painter, option.rect, option.state & QStyle::State_Enabled);
    painter->restore();
}

QSize PhoneCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The width comes from the shared look, but the height is the table's own, so setRowHeight
    // takes effect at the next layout.
    return QSize(ExplorerCellDelegate::sizeHint(option, index).width(), table->rowHeight());
}

bool PhoneCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) return ExplorerCellDelegate::helpEvent(event, view, option, index);
    // Names come from the phone: a tip is always plain text.
    const QString tip = index.data(Qt::ToolTipRole).toString();
    // Hides a tip still showing from another cell, which would otherwise describe the wrong item.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    // Passing the cell's rectangle makes Qt hide the tip once the pointer leaves that cell.
    QToolTip::showText(event->globalPos(), plainToolTipText(tip), view->viewport(), option.rect);
    return true;
}

// ---------------------------------------------------------------- table

PhoneTable::PhoneTable(QWidget* parent) : QTreeView(parent), rowModel(new PhoneTableModel(this)) {
    // The model has to be set first: setModel creates the selection model that the connection at
    // the end of the constructor listens to.
    setModel(rowModel);
    useRangeSelection(this);
    setItemDelegate(new PhoneCellDelegate(this));
    prepareDetailsTable(this);
    setAcceptDrops(true);
    setDefaultDropAction(Qt::CopyAction);
    prepareWindowsRowView(this);

    auto* header = new ExplorerHeaderView(this);
    // copyColumns casts header() back to this type without a check, so the table must keep an
    // ExplorerHeaderView.
    setHeader(header);
    header->setFixedHeight(34);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    // Runs when a header click moves the sort arrow. By then the header already shows the new
    // arrow, so a refused column has to have the old one put back. Changes made through
    // showSortIndicator do not come here, since it blocks the header's signals.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        const ExplorerColumn* column = explorerColumn(keyOf(section));
        if (!column) return;
        if (!column->sortable) {
            // A column without an order sorts nothing and keeps the order shown.
            showSortIndicator(shownSortKey, shownAscending);
            return;
        }
        // Remembered so that a later click on an unsortable column can restore this arrow.
        shownSortKey = column->key;
        shownAscending = order == Qt::AscendingOrder;
        if (browser) browser->sortDescriptorsDidChange(column->key, order == Qt::AscendingOrder);
    });

    // Media rows carry a play button at the end of the name; it fetches the file first.
    RowPlayButtons::Rows media;
    // Gives no file for a folder or for a row outside the current items.
    media.file = [this](int row) -> std::optional<QUrl> {
        if (!browser || row < 0 || row >= browser->items.size() || browser->items[row].folder) return std::nullopt;
        return Entry(browser->items[row]).url;
    };
    media.playlist = [] { return QList<QUrl>(); };
    const auto nameCell = [this](int row) {
        return visualRect(rowModel->index(row, FileTableModel::columnOf(QStringLiteral("name"))));
    };
    media.iconRect = [nameCell](int row) { return PhoneCellDelegate::iconRect(nameCell(row)); };
    media.buttonRect = [nameCell](int row) { return PhoneCellDelegate::buttonRect(nameCell(row)); };
    // The action may run long after this, when the button or the browser is gone, so both are held
    // weakly. It keeps the URL and not the row, because a re-sort moves rows; playRow looks the
    // row up again.
    media.prepare = [this](AudioPlayButton* button) {
        QPointer<AudioPlayButton> weakButton(button);
        QPointer<AndroidBrowser> weakBrowser(browser);
        const QUrl url = button->audioURL;
        button->mediaAction = [weakBrowser, weakButton, url] {
            if (weakBrowser) weakBrowser->playRow(url, weakButton);
        };
    };
    playButtons = new RowPlayButtons(this, std::move(media));

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (browser) browser->tableViewSelectionDidChange();
    });
}

void PhoneTable::setRowHeight(int rowHeight) {
    // Zero and negative heights are ignored, and an unchanged height avoids a needless layout.
    if (rowHeight <= 0 || rowHeight == height) return;
    height = rowHeight;
    // Uniform rows keep the first row's height: the rows are laid out afresh.
    doItemsLayout();
}

void PhoneTable::copyColumns(const QHeaderView* from) {
    // The copy happens once; later calls change nothing, so the person's own column changes
    // survive. A null header does not use up that one chance.
    if (columnsCopied || !from) return;
    columnsCopied = true;
    // Must come before the count below: until the model shows its columns, this header has no
    // sections to move or size.
    rowModel->showColumns();
    auto* own = static_cast<ExplorerHeaderView*>(header());
    if (const auto* window = qobject_cast<const ExplorerHeaderView*>(from)) own->nameWidth = window->nameWidth;
    const int count = std::min(from->count(), own->count());
    // Settles positions from left to right. Taking the order 2, 0, 1 onto 0, 1, 2, the first step
    // moves section 2 to the front, which gives 2, 0, 1, and the other steps find their sections
    // in place. A section is always fetched from the unsettled part, so earlier positions stay
    // put.
    for (int visual = 0; visual < count; ++visual) {
        const int logical = from->logicalIndex(visual);
        own->moveSection(own->visualIndex(logical), visual);
    }
    for (int logical = 0; logical < count; ++logical) {
        own->setSectionHidden(logical, from->isSectionHidden(logical));
        // Qt reports size 0 for a hidden section, so its width is not copied.
        if (!from->isSectionHidden(logical)) own->resizeSection(logical, from->sectionSize(logical));
    }
    own->fitNameColumn();
}

void PhoneTable::showSortIndicator(const QString& key, bool ascending) {
    shownSortKey = key;
    shownAscending = ascending;
    const int column = FileTableModel::columnOf(key);
    // Setting the arrow would otherwise emit sortIndicatorChanged, and the handler would treat it
    // as a click and make the browser sort again.
    const QSignalBlocker quiet(header());
    header()->setSortIndicator(column < 0 ? 0 : column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    header()->viewport()->update();
}

void PhoneTable::reloadData() { rowModel->reload(); }

void PhoneTable::keyboardSearch(const QString& search) {
    // Qt's type-select looks in the current cell's column, so the names column is arranged before
    // the base class searches.
    searchNamesColumn(this, FileTableModel::columnOf(QStringLiteral("name")));
    QTreeView::keyboardSearch(search);
}

void PhoneTable::selectRows(const QList<int>& rowsToSelect) {
    // The set drops duplicates, so callers may pass rows in any order and more than once.
    selectExactly(this, std::set<int>(rowsToSelect.begin(), rowsToSelect.end()));
}

void PhoneTable::startDrag(Qt::DropActions supportedActions) {
    // Through the program's drag runner, as the file list's drags go: the drag's data starts the
    // copies for another program when the drag starts, and hears how it ended.
    QDrag* drag = fileRowsDrag(this, rowModel, selectedRowNumbers(), FileTableModel::columnOf(QStringLiteral("name")));
    if (!drag) return;
    runDrag(drag, supportedActions, Qt::CopyAction);
}

QList<int> PhoneTable::selectedRowNumbers() const {
    // Coming from a std::set, the rows are ascending and without repeats, so commands built on
    // them see the items in table order.
    const std::set<int> rows = selectedRows(this);
    return QList<int>(rows.begin(), rows.end());
}

// Settles the selection before asking for the menu. With rows 1 and 3 selected, a click on 3 keeps
// both, a click on 5 selects only 5, and a click on blank space selects nothing.
QMenu* PhoneTable::menuFor(QPoint point) {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) clearSelection();
    else if (!selectionModel()->isRowSelected(index.row(), QModelIndex())) selectRows({index.row()});
    setFocus(Qt::MouseFocusReason);
    return browser ? browser->contextMenu() : nullptr;
}

void PhoneTable::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = menuFor(event->pos());
    if (!menu) return;
    // popup returns at once, so the menu has to delete itself on closing. The browser must
    // therefore hand over a menu it does not reuse.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void PhoneTable::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Set before openFolder is called, so that it describes this click; blank space clears it
    // instead of leaving an earlier row behind.
    clickedRow = index.isValid() ? std::optional<int>(index.row()) : std::nullopt;
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && browser) browser->openFolder();
}

void PhoneTable::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    WindowsRow row;
    const QVariant hovered = property("hoveredRow");
    // An unset property reads as 0 through toInt, so without the validity test row 0 would look
    // hovered.
    row.hovering = hovered.isValid() && hovered.toInt() == index.row();
    // Spans the whole viewport, whatever the columns' widths or scroll position, so the row's
    // background has no gap at the right.
    const QRect bounds(0, option.rect.top(), viewport()->width(), option.rect.height());
    row.paint(painter, bounds, selectionModel()->isRowSelected(index.row(), QModelIndex()), windowsRowEmphasized(this));
    if (dropHighlight == index.row()) paintDropTargetRow(painter, bounds);
    // The cells go on last, over the background and the drop mark.
    QTreeView::drawRow(painter, option, index);
}

void PhoneTable::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // Drawn after the base class, so the rows do not cover the frame of a whole-list drop.
    if (dropHighlight == -1) paintDropTargetList(viewport());
}

void PhoneTable::setDropRow(std::optional<int> row) {
    // Drag moves arrive in quick succession; an unchanged mark costs no repaint.
    if (dropHighlight == row) return;
    dropHighlight = row;
    viewport()->update();
}

int PhoneTable::dropRow(const QDropEvent* event) const {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Uses the same -1 for the whole table as setDropRow does.
    return index.isValid() ? index.row() : -1;
}

// Qt sends move events only after an accepted enter, so entering goes through the same check.
void PhoneTable::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void PhoneTable::dragMoveEvent(QDragMoveEvent* event) {
    // Asked again on every move, because the answer can differ from row to row.
    const Qt::DropAction action = browser ? browser->validateTableDrop(event, dropRow(event)) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void PhoneTable::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropRow(std::nullopt);
    QTreeView::dragLeaveEvent(event);
}

void PhoneTable::dropEvent(QDropEvent* event) {
    // The browser sets the drop's action: a move on the phone or a copy to it.
    if (browser && browser->acceptTableDrop(event, dropRow(event))) event->accept();
    else event->ignore();
    // A drop brings no leave event, so the mark is cleared here whether or not the drop was taken.
    setDropRow(std::nullopt);
}
