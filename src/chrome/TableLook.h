#pragma once

#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

#include "chrome/Palette.h"

class QAbstractItemView;
class QTreeView;

// The look of one table row: rounded highlight shapes instead of full-width bars. It holds
// the row's flags; the table sets them when it paints the row and calls paint() before the
// cells are drawn. The cells draw above it.
//
// A QTreeView uses it from drawRow():
//
//     void FileTable::drawRow(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const {
//         WindowsRow row;
//         row.hovering = i.row() == hoveredRow;
//         row.keyboardFocused = i.row() == keyboardFocusRow;
//         row.paint(p, o.rect, selectionModel()->isSelected(i), windowsRowEmphasized(this));
//         QTreeView::drawRow(p, o, i);
//     }
//
// after prepareWindowsRowView(this) has switched off the platform's own row painting. The
// table repaints a row when one of its flags really changes, and only then.
struct WindowsRow {
    bool glassBackground = false;  // the row lies on the glass navigation pane
    bool hoverEnabled = true;      // the row may show a hover fill (headings may not)
    bool keyboardFocused = false;  // the row is its table's keyboard-focus row
    bool hovering = false;         // the pointer is over the row

    // The rounded shape of the highlight inside `bounds`.
    QPainterPath rowPath(const QRectF& bounds) const;

    // Background (hover), selection and keyboard-focus outline, in that order. `emphasized`:
    // the table has the keyboard focus in the active window.
    void paint(QPainter* painter, const QRectF& bounds, bool selected, bool emphasized) const;

    // The fills paint() uses, for the record and for tests.
    static QColor hoverFill();                                   // unselected, hovered
    QColor selectionFill(bool emphasized) const;                 // selected
    static QColor selectedHoverFill();                           // added over a hovered selection
    static QColor glassSelectionStroke();                        // outline of a glass selection
};

// Whether a table's selection shows in its emphasized shade: it has the keyboard focus in
// the active window.
bool windowsRowEmphasized(const QAbstractItemView* view);

// The marks of a drop target: a row, the folder a drop would go into, and the whole list, whose
// folder a drop on blank space goes into (drawn over the viewport, after the rows).
void paintDropTargetRow(QPainter* painter, const QRect& bounds);
void paintDropTargetList(QWidget* viewport);

// Switches off the platform's own row backgrounds, selection bars and focus frames of an
// item view, so WindowsRow and the cells are all that is painted. Also drops the frame and
// makes the background transparent, for tables that lie on glass.
void prepareWindowsRowView(QAbstractItemView* view);

// The behaviour every details table shares (the file list's and a phone tab's): flat rows of one
// height, whole rows selected, several at once, nothing edited in place, drags out and in, and
// the pointer followed for hover; Meta acts as Ctrl in its clicks.
void prepareDetailsTable(QTreeView* view);
// Type-to-select reads the names column: Qt searches the current cell's column, so after a
// click on a date it would match dates. Call before QTreeView::keyboardSearch.
void searchNamesColumn(QTreeView* view, int nameColumn);

// What a table cell shows: an optional leading icon (18 by 18, 7 from the leading edge),
// the text (middle-truncated, 12 px system font) and an optional trailing accessory.
struct ExplorerCellContent {
    QString text;
    QIcon image;
    std::optional<QColor> tint;  // recolours a symbol icon; absent: the image's own colours
    QColor color = ink;
    Qt::Alignment alignment = Qt::AlignLeft;
    QSize accessorySize;         // empty: no accessory

    // Where the parts go inside a cell of the given bounds.
    QRect imageRect(const QRect& bounds) const;
    QRect accessoryRect(const QRect& bounds) const;
    QRect textRect(const QRect& bounds) const;

    // Paints the icon and the text (not the accessory, which is a widget of its own).
    void paint(QPainter* painter, const QRect& bounds, bool enabled = true) const;
    // The text as it shows in a cell of the given bounds.
    QString shownText(const QRect& bounds) const;
};

// A table cell as a widget (for tables that hold widgets per row, such as the navigation
// pane with its disclosure buttons and pin badges). Its tool tip is the full text, so a
// truncated name can be read.
class ExplorerCell : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerCell(const QString& text, const QIcon& image = {}, std::optional<QColor> tint = std::nullopt,
                          const QColor& color = ink, QWidget* accessory = nullptr,
                          Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);

    const ExplorerCellContent& content() const { return cellContent; }
    QWidget* accessory() const { return accessoryView; }
    QRect textRect() const { return cellContent.textRect(rect()); }
    QRect imageRect() const { return cellContent.imageRect(rect()); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ExplorerCellContent cellContent;
    QWidget* accessoryView = nullptr;
};

// The same cell painted by a delegate, for large tables. Reads the text from
// Qt::DisplayRole, the icon from Qt::DecorationRole, the text colour from
// Qt::ForegroundRole (default `ink`), the alignment from Qt::TextAlignmentRole and the tint
// from TintRole. It paints no backgrounds: the row does. The tool tip is the model's, else
// the full text.
class ExplorerCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int TintRole = Qt::UserRole + 0x7a01;

    using QStyledItemDelegate::QStyledItemDelegate;

    static ExplorerCellContent contentFor(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// A small image that never takes clicks: they reach the row beneath. Used as a cell
// accessory (the pin badge of pinned folders).
class PinnedIndicator : public QWidget {
    Q_OBJECT
public:
    explicit PinnedIndicator(const QIcon& image, QWidget* parent = nullptr);
    QIcon image() const { return picture; }
    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon picture;
};

// Dark header sections: a faint fill, the title in `muted` 12 px at 8 by 9 pixels from the
// section's top left (never truncated by the section), and a short divider at the right
// edge. The header draws no sort indicator and no platform look; a subclass that wants a
// backdrop or a sort indicator overrides paintEvent() and calls paintSections().
class DarkHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit DarkHeader(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    // Draws one section's look in `rect`.
    static void drawSection(QPainter* painter, const QRect& rect, const QString& title);

    static QColor sectionFill();
    static QColor dividerColor();

    // The title of a logical section, as drawn.
    QString sectionTitle(int logicalIndex) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // Paints every visible section that meets `exposed` in on-screen order.
    void paintSections(QPainter* painter, const QRect& exposed) const;
};
