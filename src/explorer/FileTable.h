#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <optional>

class Explorer;
class FileTable;
class RowPlayButtons;
struct Entry;

// The rows of the file table: the owning window's `entries`, one column per details key.
// The window stays the source of truth; the model only answers from its fields.
class FileTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Extra roles the cell painter reads.
    enum Role { DimmedRole = Qt::UserRole + 1, KeyRole, PlayButtonRole };

    explicit FileTableModel(FileTable* table);

    // The column keys, in column order.
    static const QStringList& columnKeys();
    static QString columnTitle(const QString& key);
    static int columnOf(const QString& key);  // -1 for a key without a column

    // Asked once for every row each time the rows change (the view lays all of them out again):
    // answered without asking the row and column counts through the model again.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    // Type-select: names are found by the typed start ignoring case, both compared in Unicode's
    // composed form, so "café" finds a name stored decomposed.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

    // The rows were replaced: every view of them starts again.
    void reload();
    // Rows `first` to `last` of the owner's entries go, or come: `change` alters the entries
    // between the model's announcements, so views keep their selection and scroll position.
    void removeEntries(int first, int last, const std::function<void()>& change);
    void insertEntries(int first, int last, const std::function<void()>& change);

private:
    // The name cell's icon: the file's thumbnail once the thumbnail service has one, else
    // the icon of its type. Only rows being painted ask the service.
    QIcon nameIcon(int row, const Entry& entry) const;
    // The Dimensions cell: "" for folders, "—" until the pixel-dimension service answers.
    QString dimensionsText(int row, const Entry& entry) const;
    QIcon rememberThumbnail(const QString& key, const QImage& image) const;
    // A late result for `url` repaints its row, if the row still shows that item.
    void rowArrived(int row, const QUrl& url);

    FileTable* table;
    // Late results by the media services' key (which changes with the file), and the keys
    // already asked for in this listing. Thumbnails are kept small, as the row draws them.
    mutable QHash<QString, QIcon> thumbnailIcons;
    mutable QSet<QString> thumbnailsAsked;
    mutable QHash<QString, QString> dimensionTexts;
    mutable QSet<QString> dimensionsAsked;
};

// Cell look of the file table: icon, text in the column's colour and alignment, dimmed cut
// items. A stand-in with the geometry of the chrome's `ExplorerCell`, which replaces it through
// FileTable::setCellPainter.
class FileCellPainter : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FileCellPainter(FileTable* table);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a cell's icon and its accessory (the play button) go.
    static QRect iconRect(const QRect& cell);
    static QRect accessoryRect(const QRect& cell);

private:
    void paintContent(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    FileTable* table;
};

// The details view of the file list: a table of the window's entries. Clicks, keys and the
// context menu go to the owning window, which it holds weakly.
class FileTable : public QTreeView {
    Q_OBJECT
public:
    explicit FileTable(QWidget* parent = nullptr);
    QPointer<Explorer> owner;

    FileTableModel* rows() const { return rowModel; }
    // The play buttons of the media rows in view.
    RowPlayButtons* playButtons = nullptr;
    // Rebuilds every row from the owner's entries (the selection is dropped with them).
    void reloadData();
    // Row height: 32, or 24 while the owner shows compact rows.
    int rowHeight() const;
    // Seam for the chrome's cell painter (`ExplorerCell`); the table takes ownership.
    void setCellPainter(QAbstractItemDelegate* painter);
    // Shows `key` and the direction in the header without reporting it as a user's click.
    void showSortIndicator(const QString& key, bool ascending);
    // The drop highlight: a row, -1 for the whole list, none for no highlight.
    std::optional<int> dropRow() const { return dropHighlight; }
    void setDropRow(std::optional<int> row);
    // Type-to-select matches names (with their extensions), whichever cell of the row is current.
    void keyboardSearch(const QString& search) override;
    // The rows were replaced behind the model's back (search results, compact rows): the play
    // buttons follow them as they follow the model's own resets.
    void reset() override;
    // The rows changed out of sight: the layout they asked for leaves the rows and the header
    // as drawn, unless it moves what is in sight.
    void keepDrawnThroughLayout();
    void doItemsLayout() override;
    // A column fitted to its contents (a double click on its divider): the cells are asked for
    // their widths only then.
    int sizeHintForColumn(int column) const override;
    bool fittingColumn() const { return fitting; }

Q_SIGNALS:
    // A header click chose a sort column or flipped its direction.
    void sortRequested(const QString& key, bool ascending);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Shift turns a plain wheel sideways, to the columns beyond the right edge.
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    // Every drop decision is the owning window's.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Row background: selection fill and the keyboard-focus outline. Stand-in for the chrome's
    // `WindowsRow`, which takes over this painting when it lands.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    FileTableModel* rowModel;
    bool clickMayRename = false;
    std::optional<int> dropHighlight;
    // What was in sight when the rows changed out of it, while its layout is to come.
    struct KeptSight {
        QPoint scroll;
        QSize size;
        int columnsLength = 0;
        int columnsHidden = 0;
        bool operator==(const KeptSight&) const = default;
    };
    KeptSight sightNow() const;
    std::optional<KeptSight> keptSight;
    mutable bool fitting = false;
};
