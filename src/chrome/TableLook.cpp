/*
 * Draws rows, cells and column headers in a dark look of its own and sets up item views so that
 * the style adds nothing beneath it. WindowsRow paints the fill and focus outline of a row; cell
 * contents are painted separately and carry no selection look. ExplorerCellDelegate reads a model
 * index into an ExplorerCellContent, ExplorerCell fills one from its arguments, and both paint
 * through it, so model cells and widget cells come out alike. DarkHeader takes over the header's
 * whole painting, from paintEvent through paintSections to drawSection.
 */
#include "chrome/TableLook.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>

#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "chrome/Symbols.h"
#include "platform/ModifierKeys.h"

namespace {

QColor white(qreal alpha) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

// Measuring, eliding and drawing all use this size; if one differed, text would be cut too early
// or run over its space.
constexpr int cellFontSize = 12;

}  // namespace

// ---- WindowsRow ----

QPainterPath WindowsRow::rowPath(const QRectF& bounds) const {
    // The radius follows the background: glass rows take the larger surface shape's corner, plain
    // rows the item corner.
    const qreal radius = glassBackground ? ExplorerCorners::surface : ExplorerCorners::item;
    QPainterPath path;
    path.addRoundedRect(bounds.adjusted(3, 2, -3, -2), radius, radius);
    return path;
}

QColor WindowsRow::hoverFill() {
    return white(15.0 / 255.0);
}

QColor WindowsRow::selectedHoverFill() {
    return white(10.0 / 255.0);
}

QColor WindowsRow::glassSelectionStroke() {
    return white(0.16);
}

// On glass the fill is translucent and emphasis changes only its opacity; otherwise it is an
// opaque grey that hides whatever lies behind the row.
QColor WindowsRow::selectionFill(bool emphasized) const {
    if (glassBackground) return QColor::fromRgbF(0.46f, 0.40f, 0.92f, emphasized ? 0.23f : 0.13f);
    const float grey = emphasized ? 0.23f : 0.19f;
    return QColor::fromRgbF(grey, grey, grey, 1);
}

// Layers go from bottom to top: selection fill, glass edge, hover, focus outline. The hover fill
// is translucent, so over a selection it lightens the fill instead of replacing it. The focus
// outline does not depend on selection, so a focused row that is not selected still shows it.
void WindowsRow::paint(QPainter* painter, const QRectF& bounds, bool selected, bool emphasized) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = rowPath(bounds);
    if (!selected) {
        if (hoverEnabled && hovering) painter->fillPath(path, hoverFill());
    } else {
        painter->fillPath(path, selectionFill(emphasized));
        if (glassBackground) painter->strokePath(path, QPen(glassSelectionStroke(), 0.5));
        if (hoverEnabled && hovering) painter->fillPath(path, selectedHoverFill());
    }
    if (keyboardFocused) {
        // Half a pixel inside the row shape, so the one-pixel line falls on whole pixels.
        QPainterPath focus;
        focus.addRoundedRect(bounds.adjusted(3.5, 2.5, -3.5, -2.5), ExplorerCorners::item, ExplorerCorners::item);
        painter->strokePath(focus, QPen(muted, 1));
    }
    painter->restore();
}

// Emphasis needs both keyboard focus and an active window; a null view counts as not emphasized.
bool windowsRowEmphasized(const QAbstractItemView* view) {
    return view && view->hasFocus() && view->isActiveWindow();
}

void paintDropTargetRow(QPainter* painter, const QRect& bounds) {
    QColor fill = accent;
    fill.setAlphaF(0.22f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(accent, 2));
    painter->setBrush(fill);
    // The 2 pixel pen reaches 1 pixel to either side of the path, so an inset of at least 1 keeps
    // the outline inside the row.
    painter->drawRoundedRect(QRectF(bounds).adjusted(2, 1, -2, -1), 5, 5);
    painter->restore();
}

// Opens its own painter on the viewport, so it must be called from within that viewport's paint
// event, with no other painter active on it. There is no fill, which leaves the rows underneath
// readable.
void paintDropTargetList(QWidget* viewport) {
    QPainter painter(viewport);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(viewport->rect()).adjusted(1, 1, -1, -1), 6, 6);
}

void prepareWindowsRowView(QAbstractItemView* view) {
    QPalette palette = view->palette();
    // All three groups are set, or the style's base and highlight colours would come back when the
    // window loses focus or the view is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::AlternateBase, Qt::transparent);
        palette.setColor(group, QPalette::Highlight, Qt::transparent);
        palette.setColor(group, QPalette::HighlightedText, ink);
    }
    view->setPalette(palette);
    view->setAlternatingRowColors(false);
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    // Focus frames and hover bars come from WindowsRow, never from the style.
    view->setAttribute(Qt::WA_MacShowFocusRect, false);
    // This turns off only the style's hover handling; mouse moves can still be followed through
    // mouse tracking, which prepareDetailsTable turns on.
    view->viewport()->setAttribute(Qt::WA_Hover, false);
}

void prepareDetailsTable(QTreeView* view) {
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    // The tree then measures one row and uses that height for all, so every row must be equally
    // tall. ExplorerCellDelegate::sizeHint fits this: its height depends on the font alone.
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setMouseTracking(true);
    // Ctrl+click toggles a row and Ctrl+drag toggles a stretch of rows; Meta does the same.
    letMetaActAsCtrl(view->viewport());
}

// Typing in an item view searches the column of the current index, so the current index is moved
// to the name column of the same row. NoUpdate leaves the selection as it is, and a view without a
// current index is left alone.
void searchNamesColumn(QTreeView* view, int nameColumn) {
    const QModelIndex current = view->currentIndex();
    if (current.isValid() && current.column() != nameColumn)
        view->selectionModel()->setCurrentIndex(current.siblingAtColumn(nameColumn), QItemSelectionModel::NoUpdate);
}

// ---- ExplorerCellContent ----

QRect ExplorerCellContent::imageRect(const QRect& bounds) const {
    if (image.isNull()) return {};
    // In a row 24 pixels high the 18 pixel image starts 3 pixels below the top.
    return QRect(bounds.x() + 7, bounds.y() + (bounds.height() - 18) / 2, 18, 18);
}

QRect ExplorerCellContent::accessoryRect(const QRect& bounds) const {
    if (accessorySize.isEmpty()) return {};
    return QRect(bounds.x() + bounds.width() - 12 - accessorySize.width(),
                 bounds.y() + (bounds.height() - accessorySize.height()) / 2, accessorySize.width(),
                 accessorySize.height());
}

// The text takes what the image and accessory leave, with 8 pixels before it and 10 after. In a
// cell 200 wide at x 0, with an image and an accessory 18 wide, it runs from 33 to 160; with
// neither, from 8 to 190. A cell too narrow for both margins gives width 0, not a negative one.
QRect ExplorerCellContent::textRect(const QRect& bounds) const {
    const int leading = image.isNull() ? bounds.x() : imageRect(bounds).x() + 18;
    const int trailing = accessorySize.isEmpty() ? bounds.x() + bounds.width() : accessoryRect(bounds).x();
    const int left = leading + 8;
    const int right = trailing - 10;
    return QRect(left, bounds.y(), std::max(0, right - left), bounds.height());
}

QString ExplorerCellContent::shownText(const QRect& bounds) const {
    const QFontMetrics metrics(systemFont(cellFontSize));
    // Eliding in the middle keeps both the start and the end of a long file name, with its
    // extension, in view.
    return metrics.elidedText(text, Qt::ElideMiddle, textRect(bounds).width());
}

void ExplorerCellContent::paint(QPainter* painter, const QRect& bounds, bool enabled) const {
    painter->save();
    if (!image.isNull()) {
        const QIcon shown = tint ? tinted(image, *tint) : image;
        shown.paint(painter, imageRect(bounds), Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    painter->setFont(systemFont(cellFontSize));
    painter->setPen(color);
    // The alignment may carry vertical flags only, or none; the text then goes left. Vertical
    // flags are dropped, as the text is always centred in the row.
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    painter->drawText(textRect(bounds),
                      int(horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine |
                          Qt::TextForceLeftToRight,
                      shownText(bounds));
    painter->restore();
}

// ---- ExplorerCell ----

ExplorerCell::ExplorerCell(const QString& text, const QIcon& image, std::optional<QColor> tint, const QColor& color,
                           QWidget* accessory, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), accessoryView(accessory) {
    cellContent.text = text;
    cellContent.image = image;
    cellContent.tint = tint;
    cellContent.color = color;
    cellContent.alignment = alignment;
    if (accessory) {
        accessory->setParent(this);
        // The hint is raised to the minimum size first. A width or height whose minimum and
        // maximum agree is fixed and then replaces the hint: a hint of 30 with a fixed width of 18
        // gives 18.
        cellContent.accessorySize = accessory->sizeHint().expandedTo(accessory->minimumSize());
        if (accessory->maximumWidth() == accessory->minimumWidth() && accessory->minimumWidth() > 0)
            cellContent.accessorySize.setWidth(accessory->minimumWidth());
        if (accessory->maximumHeight() == accessory->minimumHeight() && accessory->minimumHeight() > 0)
            cellContent.accessorySize.setHeight(accessory->minimumHeight());
        // Giving a widget a new parent hides it, so it has to be shown again here.
        accessory->show();
    }
    setPlainToolTip(this, text);
    setAccessibleName(text);
}

// Adds up the same margins that textRect takes away, so a cell of this width shows its text in
// full. Text 100 wide with an image and an accessory 18 wide asks for 173, and textRect then
// yields 100 again. Change the numbers in both places together.
QSize ExplorerCell::sizeHint() const {
    const QFontMetrics metrics(systemFont(cellFontSize));
    int width = 8 + metrics.horizontalAdvance(cellContent.text) + 10;
    if (!cellContent.image.isNull()) width += 7 + 18;
    if (!cellContent.accessorySize.isEmpty()) width += cellContent.accessorySize.width() + 12;
    return QSize(width, std::max(24, metrics.height()));
}

void ExplorerCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    cellContent.paint(&painter, rect(), isEnabled());
}

void ExplorerCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The accessory is a real child widget, not part of the painted content, so it has to be moved
    // whenever the cell changes size.
    if (accessoryView) accessoryView->setGeometry(cellContent.accessoryRect(rect()));
}

// ---- ExplorerCellDelegate ----

ExplorerCellContent ExplorerCellDelegate::contentFor(const QModelIndex& index) {
    ExplorerCellContent content;
    content.text = index.data(Qt::DisplayRole).toString();
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QIcon>()) content.image = decoration.value<QIcon>();
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QColor>()) content.color = foreground.value<QColor>();
    else if (foreground.canConvert<QBrush>()) content.color = foreground.value<QBrush>().color();
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    if (alignment.isValid()) content.alignment = Qt::Alignment(alignment.toInt());
    const QVariant tint = index.data(TintRole);
    // An invalid colour counts as no tint, because paint() recolours the image as soon as a tint
    // is present.
    if (tint.canConvert<QColor>() && tint.value<QColor>().isValid()) content.tint = tint.value<QColor>();
    return content;
}

void ExplorerCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(option.rect);
    // Of the option's state only the enabled flag is used; selection, hover and focus belong to
    // the row behind the cell.
    contentFor(index).paint(painter, option.rect, option.state & QStyle::State_Enabled);
    painter->restore();
}

QSize ExplorerCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const ExplorerCellContent content = contentFor(index);
    const QFontMetrics metrics(systemFont(cellFontSize));
    // The same sum as in ExplorerCell::sizeHint, without the accessory, since content read from a
    // model never has one.
    int width = 8 + metrics.horizontalAdvance(content.text) + 10;
    if (!content.image.isNull()) width += 7 + 18;
    return QSize(width, std::max(24, metrics.height()));
}

bool ExplorerCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    // A tool tip supplied by the model is left to the base class; otherwise the cell's own text is
    // shown, in full even where the cell elides it.
    if (event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty()) return false;
        // Tool tips render text that looks like HTML, so a file named "<b>a</b>" would show as a
        // bold a. Escaping shows it literally, and the pre style keeps its spaces.
        const QString tip = Qt::mightBeRichText(text) ? QStringLiteral("<p style='white-space:pre'>") +
                                                            text.toHtmlEscaped() + QStringLiteral("</p>")
                                                      : text;
        // Passing the cell's rectangle makes the tip disappear once the pointer leaves the cell.
        QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- PinnedIndicator ----

PinnedIndicator::PinnedIndicator(const QIcon& image, QWidget* parent) : QWidget(parent), picture(image) {
    // Clicks on the picture go to the widget beneath it, so the indicator does not block a press
    // on its row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // As an accessory of an ExplorerCell, this fixed size is what the cell reserves for it.
    setFixedSize(18, 18);
}

void PinnedIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    picture.paint(&painter, rect(), Qt::AlignCenter);
}

// ---- DarkHeader ----

DarkHeader::DarkHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {
    setFrameShape(QFrame::NoFrame);
    // With the automatic backgrounds off, the faint section fill lies over whatever is behind the
    // header.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFont(systemFont(12));
    setHighlightSections(false);
}

QColor DarkHeader::sectionFill() {
    return white(0.025);
}

QColor DarkHeader::dividerColor() {
    return white(0.1);
}

void DarkHeader::drawSection(QPainter* painter, const QRect& rect, const QString& title) {
    painter->save();
    painter->fillRect(rect, sectionFill());
    const QFont font = systemFont(12);
    painter->setFont(font);
    painter->setPen(muted);
    // The title is drawn at a point: a long title runs on past its section, as written.
    const QFontMetricsF metrics(font);
    painter->drawText(QPointF(rect.x() + 8, rect.y() + 9 + metrics.ascent()), title);
    // The divider takes the section's last pixel column and stops 6 pixels short at both ends: 18
    // pixels tall in a header of 30.
    painter->fillRect(QRect(rect.x() + rect.width() - 1, rect.y() + 6, 1, rect.height() - 12), dividerColor());
    painter->restore();
}

QString DarkHeader::sectionTitle(int logicalIndex) const {
    if (!model()) return {};
    return model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
}

void DarkHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    drawSection(painter, rect, sectionTitle(logicalIndex));
}

void DarkHeader::paintSections(QPainter* painter, const QRect&) const {
    // Every section is painted, in on-screen order, because a title may run into the next
    // section and the next section's fill must lie over it the same way each time.
    for (int visual = 0; visual < count(); ++visual) {
        // Sections can be moved, so the place on screen is turned into the model's column before
        // its size and title are looked up.
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical)) continue;
        const int position = sectionViewportPosition(logical);
        const int size = sectionSize(logical);
        const QRect sectionRect = orientation() == Qt::Horizontal
                                      ? QRect(position, 0, size, viewport()->height())
                                      : QRect(0, position, viewport()->width(), size);
        // paintSection is virtual; saving around it keeps a pen or clip set by an override from
        // reaching the next section.
        painter->save();
        paintSection(painter, sectionRect, logical);
        painter->restore();
    }
}

// The base class is not called, so the style draws no sections and nothing in the empty space
// after the last one.
void DarkHeader::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    paintSections(&painter, event->rect());
}
