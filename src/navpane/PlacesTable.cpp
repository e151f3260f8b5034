/*
 * Draws the navigation pane's rows and turns mouse, keyboard and drag events into calls on the
 * owner, which holds the rows, their depths, the expanded paths and the pins. The model keeps no
 * copy of the rows: it reads the owner's list when asked and caches three yes/no answers per row,
 * so reloadPlaces has to run after that list changes. The painter gets its content through the
 * model's roles and its geometry from the table, so the chevron drawn and the chevron clicked
 * share one rectangle. During a pin drag, dragMoveEvent keeps the slot the owner allows in
 * dropLine, paintEvent shows it and dropEvent hands it back.
 */
#include "navpane/PlacesTable.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "chrome/ControlBuilders.h"
#include "chrome/Palette.h"
#include "chrome/Symbols.h"
#include "chrome/TableLook.h"
#include "explorer/Explorer.h"
#include "navpane/PinnedStore.h"
#include "navpane/SidebarPinLayout.h"
#include "platform/NativePath.h"
#include "settings/FolderColors.h"

namespace {

constexpr int headingHeight = 30;
constexpr int placeHeight = 34;
constexpr int depthStep = 14;
constexpr int chevronWidth = 18;

// The colours the desktop's dark look gives its named system hues.
QColor symbolTint(const QString& symbol) {
    static const QHash<QString, QColor> tints = {
        {"house", QColor(255, 159, 10)},           // orange
        {"desktopcomputer", QColor(100, 210, 255)},  // cyan
        {"arrow.down.circle", QColor(64, 200, 224)}, // teal
        {"photo", QColor(10, 132, 255)},           // blue
        {"film", QColor(191, 90, 242)},            // purple
        {"music.note", QColor(255, 55, 95)},       // pink
    };
    // A symbol without an entry above takes the accent colour.
    return tints.value(symbol, accent);
}

// Null without an owner and for a row out of range, including the -1 of an invalid index. The
// pointer leads into the owner's own list, so it must not be kept across a change of that list.
const Place* placeAt(const PlacesTable* table, int row) {
    if (!table->owner || row < 0 || row >= table->owner->places.size()) return nullptr;
    return &table->owner->places[row];
}

}  // namespace

// ---------------------------------------------------------------- model

PlacesModel::PlacesModel(PlacesTable* table) : QAbstractListModel(table), table(table) {}

// The list is flat: a valid parent has no children. Nesting exists just as a depth per row, which
// the painter turns into an indent.
int PlacesModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !table->owner) return 0;
    return int(table->owner->places.size());
}

QVariant PlacesModel::data(const QModelIndex& index, int role) const {
    const Place* place = placeAt(table, index.row());
    if (!place || !index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return place->title;
    case Qt::ToolTipRole:
        if (place->isSection()) return {};
        return place->url.isLocalFile() ? displayText(nativePath(place->url)) : place->url.path();
    case Qt::AccessibleDescriptionRole:
        return askPinnedRow(index.row()) ? QStringLiteral("Pinned to Quick access") : QVariant();
    case SymbolRole:
        return place->symbol;
    case DepthRole:
        // A row beyond the end of the depth list counts as top level.
        return table->owner->sidebarDepths.value(index.row(), 0);
    case ExpandableRole:
        return cachedAnswer(expandable, index.row(), &PlacesModel::askExpandable);
    case ExpandedRole:
        return table->owner->expandedSidebarPaths.contains(pathKey(place->url));
    case PinnedRole:
        return askPinnedRow(index.row());
    default:
        return {};
    }
}

// The accessible description and the badge both ask here, so they share one cached answer and
// cannot disagree.
bool PlacesModel::askPinnedRow(int row) const { return cachedAnswer(pinned, row, &PlacesModel::askPinned); }

Qt::ItemFlags PlacesModel::flags(const QModelIndex& index) const {
    const Place* place = placeAt(table, index.row());
    // Headings and placeholders are no places: the arrow keys pass over them and nothing
    // selects them.
    if (!place || place->isSection()) return Qt::ItemNeverHasChildren;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (draggable(index.row())) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList PlacesModel::mimeTypes() const { return {PlacesTable::pinDragType()}; }

// Carries the decoded path alone, without a scheme. Null for several rows or a row that is no
// draggable pin; startDrag then gives up.
QMimeData* PlacesModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.size() != 1 || !draggable(indexes.first().row())) return nullptr;
    const Place* place = placeAt(table, indexes.first().row());
    auto* data = new QMimeData;
    data->setData(PlacesTable::pinDragType(), place->url.path(QUrl::FullyDecoded).toUtf8());
    return data;
}

// Marks the answers as not yet asked (-1) and sizes the caches to the owner's list as it is now.
// This happens inside the reset, so a view that asks again on endResetModel finds no answer of the
// old rows.
void PlacesModel::reload() {
    beginResetModel();
    expandable.assign(size_t(rowCount()), -1);
    pinned.assign(size_t(rowCount()), -1);
    dragRows.assign(size_t(rowCount()), -1);
    endResetModel();
}

bool PlacesModel::draggable(int row) const { return cachedAnswer(dragRows, row, &PlacesModel::askDraggable); }

// A cache entry is -1 for not asked, 0 for no and 1 for yes, and stays until the next reload; a
// changed pin shows in the badge after that. A row the cache does not cover is asked directly and
// not stored: with 5 entries and 7 rows, row 6 is asked each time and row 7 is false.
bool PlacesModel::cachedAnswer(std::vector<signed char>& cache, int row, bool (PlacesModel::*ask)(int) const) const {
    if (row < 0 || size_t(row) >= cache.size()) return row >= 0 && row < rowCount() && (this->*ask)(row);
    if (cache[size_t(row)] < 0) cache[size_t(row)] = (this->*ask)(row) ? 1 : 0;
    return cache[size_t(row)] == 1;
}

bool PlacesModel::askExpandable(int row) const { return table->owner && table->owner->sidebarCanExpand(row); }

bool PlacesModel::askPinned(int row) const {
    // Never on the Home row or the heading below it, even when home itself is pinned.
    const Place* place = placeAt(table, row);
    // A place that is not null implies an owner, so the owner needs no check of its own. holds()
    // compares without the disk; contains() would resolve links while the row is being painted.
    return place && row > 1 && !place->isSection() && table->owner->pins->holds(place->url);
}

bool PlacesModel::askDraggable(int row) const {
    // Only local pins: a phone pin's path alone could name a local folder as well.
    const Place* place = placeAt(table, row);
    return place && place->url.isLocalFile() && table->owner->sidebarPinLayout().rootRows.contains(row);
}

// ---------------------------------------------------------------- cells

PlaceCellPainter::PlaceCellPainter(PlacesTable* table) : QStyledItemDelegate(table), table(table) {}

// Paints the content only; drawRow has already laid the row's background beneath it. The early
// return for headings needs its own restore() to match the save().
void PlaceCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString symbolName = index.data(PlacesModel::SymbolRole).toString();
    const QString title = index.data(Qt::DisplayRole).toString();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(option.rect);
    if (symbolName == QLatin1String("#section")) {
        painter->setFont(systemFont(10, QFont::Medium));
        painter->setPen(muted);
        const QRect text = option.rect.adjusted(8, 0, -10, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(title.toUpper(), Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }
    // The same indentation() that chevronRect uses, so the content keeps its distance from the
    // chevron at any depth and width.
    const int indent = PlacesTable::indentation(index.data(PlacesModel::DepthRole).toInt(), table->viewport()->width());
    if (index.data(PlacesModel::ExpandableRole).toBool()) {
        const bool expanded = index.data(PlacesModel::ExpandedRole).toBool();
        const QRect box = table->chevronRect(index.row());
        const QRect glyph(box.center().x() - 5, box.center().y() - 5, 10, 10);
        symbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), muted).paint(painter, glyph);
    }
    ExplorerCellContent cell;
    cell.text = title;
    // A location the user gave a colour shows its coloured folder whatever its symbol.
    const Place* place = placeAt(table, index.row());
    const QUrl location = place ? place->url : QUrl();
    if (symbolName == QLatin1String("folder") || (place && FolderColors::shared().hex(location))) {
        cell.image = FolderColors::shared().icon(location);
    } else {
        cell.image = symbol(symbolName);
        cell.tint = symbolTint(symbolName);
    }
    const bool badge = index.data(PlacesModel::PinnedRole).toBool();
    if (badge) cell.accessorySize = QSize(18, 18);
    // The 22 points after the indent are the chevron's gap of 4 and its width of 18. At depth 2 in
    // a wide pane the indent is 28, the chevron covers 32 to 49 and the cell starts at 50, whether
    // or not the row has a chevron, so titles of one depth line up.
    const QRect bounds(option.rect.left() + indent + 22, option.rect.top(), option.rect.width() - indent - 22,
                       option.rect.height());
    cell.paint(painter, bounds);
    if (badge) symbol(QStringLiteral("pin.fill"), muted).paint(painter, cell.accessoryRect(bounds).adjusted(2, 2, -2, -2));
    painter->restore();
}

// Headings and places differ in height, which is why the table turns uniform row heights off.
QSize PlaceCellPainter::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const bool heading = index.data(PlacesModel::SymbolRole).toString() == QLatin1String("#section");
    return QSize(table->viewport()->width(), heading ? headingHeight : placeHeight);
}

// ---------------------------------------------------------------- table

PlacesTable::PlacesTable(QWidget* parent) : QTreeView(parent), rowModel(new PlacesModel(this)) {
    // Has to come before the connection to selectionModel() below: setModel installs a new
    // selection model, and a connection made to an earlier one would hear nothing of it.
    setModel(rowModel);
    setItemDelegate(new PlaceCellPainter(this));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // The view adds no indent of its own, as the painter and chevronRect already count the depth.
    setIndentation(0);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The single column is always exactly as wide as the visible area: no sideways scrolling.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    // paintEvent draws the insertion line itself, so Qt's indicator would be a second one.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    prepareWindowsRowView(this);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (owner) owner->sidebarSelectionDidChange();
    });
    // A click on the row already selected changes no selection, so the owner would not hear of it
    // through selectionChanged.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (owner) owner->sidebarClicked(index.row());
    });
}

QString PlacesTable::pinDragType() { return QStringLiteral("local.merrit.tarnwell.pinned-folder"); }

void PlacesTable::reloadPlaces() {
    // The line is a row number of the old list, so it goes before the rows do. The reset also
    // empties the selection; a caller that wants a row selected has to call selectRow afterwards.
    setDropLine(std::nullopt);
    rowModel->reload();
}

// Returns -1 when nothing is selected; startDrag and contextMenuEvent pass that on as it is.
int PlacesTable::selectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// A row out of range, such as -1, clears the selection. A real change emits selectionChanged just
// as a user's click does, so the owner is told of selections it makes itself.
void PlacesTable::selectRow(int row) {
    if (row < 0 || row >= rowModel->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    // The current row follows, so the arrow keys start from it; a new current row would
    // scroll the table, which a selection made by the program must not do.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(rowModel->index(row),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setAutoScroll(scrolls);
}

// The indent stops growing where less than 146 would remain for the row's content. In a table 200
// wide the limit is 54: depth 3 gives 42, depth 5 would give 70 and gets 54. At 146 or narrower
// nothing is indented.
int PlacesTable::indentation(int depth, int tableWidth) { return std::min(depth * depthStep, std::max(0, tableWidth - 146)); }

// In viewport coordinates and as high as the row, so the clickable area is larger than the glyph
// painted in its middle. Empty for a row without a rectangle, and an empty rectangle contains no
// point.
QRect PlacesTable::chevronRect(int row) const {
    const QRect rowRect = visualRect(rowModel->index(row));
    if (!rowRect.isValid()) return {};
    const int indent = indentation(rowModel->index(row).data(PlacesModel::DepthRole).toInt(), viewport()->width());
    return QRect(rowRect.left() + indent + 4, rowRect.top(), chevronWidth, rowRect.height());
}

void PlacesTable::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Place* place = placeAt(this, index.row());
    WindowsRow row;
    row.glassBackground = true;
    row.hoverEnabled = place && !place->isSection();
    const QVariant hovered = property("hoveredRow");
    // The validity check matters: an unset property would convert to 0 and highlight the first
    // row.
    row.hovering = hovered.isValid() && hovered.toInt() == index.row();
    const QRect bounds(0, option.rect.top(), viewport()->width(), option.rect.height());
    // The background spans the whole viewport and goes first, since the base class then draws the
    // cell over it.
    row.paint(painter, bounds, selectionModel()->isRowSelected(index.row(), QModelIndex()), windowsRowEmphasized(this));
    QTreeView::drawRow(painter, option, index);
}

// Slot n lies above row n; the slot equal to the row count lies below the last row. The line comes
// after the base class so that it lies over the rows, and because the base class's painter has
// finished with the viewport by then.
void PlacesTable::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (!dropLine) return;
    int y = 0;
    if (*dropLine < rowModel->rowCount()) {
        y = visualRect(rowModel->index(*dropLine)).top();
    } else if (rowModel->rowCount() > 0) {
        // bottom() is the last pixel inside the row, so one more reaches the edge below it.
        y = visualRect(rowModel->index(rowModel->rowCount() - 1)).bottom() + 1;
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10, y + 0.5), QPointF(viewport()->width() - 10, y + 0.5));
    painter.setBrush(accent);
    painter.drawEllipse(QPointF(8, y + 0.5), 3, 3);
}

// True when the press was used up by toggling the row. On a row that cannot expand, the chevron's
// area behaves like the rest of the row.
bool PlacesTable::pressOnChevron(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !owner) return false;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || !index.data(PlacesModel::ExpandableRole).toBool()) return false;
    if (!chevronRect(index.row()).contains(event->position().toPoint())) return false;
    owner->toggleSidebarExpansion(index.row());
    return true;
}

void PlacesTable::mousePressEvent(QMouseEvent* event) {
    // The chevron is a button of its own: it expands or collapses without selecting or opening.
    chevronPressed = pressOnChevron(event);
    if (chevronPressed) return;
    // A right-click only asks for the row's menu: the selection stays on the shown folder.
    if (event->button() == Qt::RightButton) return;
    QTreeView::mousePressEvent(event);
}

// The second press of a quick pair arrives here instead of in mousePressEvent, so two fast clicks
// on a chevron toggle it twice.
void PlacesTable::mouseDoubleClickEvent(QMouseEvent* event) {
    chevronPressed = pressOnChevron(event);
    if (chevronPressed) return;
    QTreeView::mouseDoubleClickEvent(event);
}

void PlacesTable::mouseReleaseEvent(QMouseEvent* event) {
    // The base class did not see this press, so it does not get the release either.
    if (chevronPressed) {
        chevronPressed = false;
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void PlacesTable::keyPressEvent(QKeyEvent* event) {
    // The owner has the first say on a key; what it does not handle keeps the view's usual
    // navigation.
    if (owner && owner->handle(event)) return;
    QTreeView::keyPressEvent(event);
}

void PlacesTable::contextMenuEvent(QContextMenuEvent* event) {
    if (!owner) return;
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    // A right-click beside the rows gives -1, as does the keyboard without a selection; the owner
    // decides whether that gets a menu.
    const int row = keyboard ? selectedRow() : indexAt(event->pos()).row();
    QMenu* menu = owner->sidebarMenu(row);
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // From the keyboard the menu opens just below the selected row, in from the left edge.
    const QPoint at = keyboard ? viewport()->mapToGlobal(QPoint(24, visualRect(rowModel->index(row)).bottom() + 1))
                               : event->globalPos();
    // popup() returns at once, so the menu outlives this call and deletes itself when closed. If
    // the keyboard asked without a selected row, the null rectangle's bottom of -1 puts the menu
    // at the viewport's top, at (24, 0).
    menu->popup(at);
}

void PlacesTable::startDrag(Qt::DropActions) {
    // The press that began the drag has selected its row, so the selected row is the dragged one.
    const int row = selectedRow();
    if (!rowModel->draggable(row)) return;
    QMimeData* data = rowModel->mimeData({rowModel->index(row)});
    if (!data) return;
    // exec() runs an event loop until the drag ends, and the table may be destroyed meanwhile; the
    // guarded pointer is then null.
    QPointer<PlacesTable> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // Whatever became of the drag, the pane's selection goes back to the shown folder.
    if (self && self->owner) self->owner->pinDragEnded();
}

void PlacesTable::dragEnterEvent(QDragEnterEvent* event) {
    // A drag ignored here sends no move events to this widget, so pins are the drags that get as
    // far as dragMoveEvent.
    if (owner && owner->draggedPin(event->source(), event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void PlacesTable::dragMoveEvent(QDragMoveEvent* event) {
    std::optional<int> line;
    if (owner) {
        const QPoint at = event->position().toPoint();
        const QModelIndex index = indexAt(at);
        line = index.isValid() ? owner->validatePinDrop(event->source(), event->mimeData(), index.row(), true, at.y())
                               : owner->validatePinDrop(event->source(), event->mimeData(), rowModel->rowCount(),
                                                        false, at.y());
    }
    // Set for a refusal as well, which removes the line of the last allowed position.
    setDropLine(line);
    if (line) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PlacesTable::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropLine(std::nullopt);
    event->accept();
}

void PlacesTable::dropEvent(QDropEvent* event) {
    // Copied before the line is cleared. The pin goes to the slot last shown rather than one
    // worked out anew from the drop position, and a drop after a refused move finds no slot and is
    // ignored.
    const std::optional<int> line = dropLine;
    setDropLine(std::nullopt);
    if (owner && line && owner->acceptPinDrop(event->source(), event->mimeData(), *line)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void PlacesTable::setDropLine(std::optional<int> row) {
    // Move events arrive in quick succession, and those that stay in one slot cause no repaint. A
    // change repaints the whole viewport, as the old line has to disappear too.
    if (dropLine == row) return;
    dropLine = row;
    viewport()->update();
}
