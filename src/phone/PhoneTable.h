#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTreeView>

#include <optional>

#include "chrome/TableLook.h"

class AndroidBrowser;
class PhoneTable;
class QHeaderView;
class RowPlayButtons;

// The rows of the phone table: the browser's `items`, one column per details key. The browser
// stays the source of truth; the model answers from its fields, and the table has no columns
// until it has copied the window's.
class PhoneTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Whether a name cell carries a play button.
    static constexpr int PlayButtonRole = Qt::UserRole + 1;

    explicit PhoneTableModel(PhoneTable* table);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    void reload();
    void reloadRow(int row);
    void showColumns();

private:
    PhoneTable* table;
    bool columns = false;
};

// The details view of a phone browser. Selection, double-clicks, header clicks, the context
// menu and drops go to the browser, which it holds weakly.
class PhoneTable : public QTreeView {
    Q_OBJECT
public:
    explicit PhoneTable(QWidget* parent = nullptr);

    QPointer<AndroidBrowser> browser;
    PhoneTableModel* rows() const { return rowModel; }
    RowPlayButtons* playButtons = nullptr;
    // The row under the last double-click; none over the header or blank space.
    std::optional<int> clickedRow;

    int rowHeight() const { return height; }
    void setRowHeight(int rowHeight);
    // Whether the window's columns have been copied.
    bool hasColumns() const { return columnsCopied; }
    // Takes the window header's columns as they are now: order, widths and which are hidden.
    void copyColumns(const QHeaderView* from);
    // Shows a key and direction in the header without reporting a click.
    void showSortIndicator(const QString& key, bool ascending);
    // Rebuilds every row from the browser's items (the selection goes with them).
    void reloadData();
    // Replaces the selection with these rows.
    void selectRows(const QList<int>& rows);
    QList<int> selectedRowNumbers() const;
    // A right-click at a viewport point: the selection follows the click, then the browser's menu.
    QMenu* menuFor(QPoint point);
    // Marks the row a drop would go into, -1 for the whole table, none for no mark.
    void setDropRow(std::optional<int> row);
    std::optional<int> dropMark() const { return dropHighlight; }
    // Type-select matches names, whichever cell is current.
    void keyboardSearch(const QString& search) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    int dropRow(const QDropEvent* event) const;

    PhoneTableModel* rowModel;
    std::optional<int> dropHighlight;
    int height = 32;
    bool columnsCopied = false;
    QString shownSortKey = QStringLiteral("name");
    bool shownAscending = true;
};

// The phone table's cells: the shared cell look, with room at the end of a name for its play
// button, the table's row height, and tool tips as plain text.
class PhoneCellDelegate : public ExplorerCellDelegate {
    Q_OBJECT
public:
    explicit PhoneCellDelegate(PhoneTable* table);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where a name cell's icon and play button go.
    static QRect iconRect(const QRect& cell);
    static QRect buttonRect(const QRect& cell);

private:
    PhoneTable* table;
};
