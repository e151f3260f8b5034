#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <optional>
#include <vector>

class Explorer;
class PlacesTable;

// The rows of the navigation pane: the owning window's `places`, one column. The window stays
// the source of truth; what costs a look at the disk (can the row expand, is it pinned) is
// asked once per row after each reload.
class PlacesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SymbolRole = Qt::UserRole + 1,
        DepthRole,
        ExpandableRole,  // the row shows a chevron
        ExpandedRole,    // ... pointing down
        PinnedRole,      // the row carries the pin badge
    };

    explicit PlacesModel(PlacesTable* table);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    // The owner's rows were replaced.
    void reload();
    // Only the rows of local pins can be dragged.
    bool draggable(int row) const;

private:
    bool cachedAnswer(std::vector<signed char>& cache, int row, bool (PlacesModel::*ask)(int) const) const;
    bool askExpandable(int row) const;
    bool askPinned(int row) const;
    bool askPinnedRow(int row) const;  // cached
    bool askDraggable(int row) const;

    PlacesTable* table;
    mutable std::vector<signed char> expandable, pinned, dragRows;  // -1: not asked yet
};

// Paints one row's cell: headings in small capitals; places indented by their depth, with the
// disclosure chevron, the symbol or folder glyph, the title and the pin badge.
class PlaceCellPainter : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PlaceCellPainter(PlacesTable* table);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    PlacesTable* table;
};

// The navigation pane's table of places: Home, Quick access, Locations and the folder tree.
// Clicks, keys, the context menu and pin drags go to the owning window, held weakly.
class PlacesTable : public QTreeView {
    Q_OBJECT
public:
    explicit PlacesTable(QWidget* parent = nullptr);
    QPointer<Explorer> owner;

    // The drag type of a pin dragged within the pane; its payload is the pin's path.
    static QString pinDragType();

    PlacesModel* rows() const { return rowModel; }
    // Rebuilds every row from the owner's places.
    void reloadPlaces();
    // The selected row, or -1.
    int selectedRow() const;
    // Replaces the selection by this row (or clears it for -1), without scrolling.
    void selectRow(int row);

    // How far a row at this depth is indented in a table this wide.
    static int indentation(int depth, int tableWidth);
    // Where the disclosure chevron of a row sits.
    QRect chevronRect(int row) const;

    // The row above which a pin drop is shown, while a pin is dragged over the pane.
    std::optional<int> dropLineRow() const { return dropLine; }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool pressOnChevron(QMouseEvent* event);
    void setDropLine(std::optional<int> row);

    PlacesModel* rowModel;
    bool chevronPressed = false;
    std::optional<int> dropLine;
};
