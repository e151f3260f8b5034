#include "explorer/FileTable.h"

#include "chrome/FileDragImage.h"
#include "chrome/Palette.h"
#include "chrome/TableLook.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

#include "explorer/Explorer.h"
#include "explorer/FileClipboard.h"
#include "explorer/FileIcons.h"
#include "explorer/TableSelection.h"
#include "media/AudioPreview.h"
#include "media/InlinePlayControls.h"
#include "media/MediaDimensions.h"
#include "media/MediaThumbnails.h"
#include "media/VideoPreview.h"
#include "platform/ModifierKeys.h"
#include "platform/Pasteboard.h"
#include "views/ExplorerColumns.h"

// ---------------------------------------------------------------- model

FileTableModel::FileTableModel(FileTable* table) : QAbstractTableModel(table), table(table) {}

const QStringList& FileTableModel::columnKeys() {
    static const QStringList keys = [] {
        QStringList list;
        for (const ExplorerColumn& column : explorerColumns()) list.append(column.key);
        return list;
    }();
    return keys;
}

QString FileTableModel::columnTitle(const QString& key) {
    const ExplorerColumn* column = explorerColumn(key);
    return column ? column->title : QString();
}

int FileTableModel::columnOf(const QString& key) { return int(columnKeys().indexOf(key)); }

QModelIndex FileTableModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || !table->owner || row < 0 || column < 0 || row >= table->owner->entries.size() ||
        column >= columnKeys().size())
        return {};
    return createIndex(row, column);
}

int FileTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !table->owner) return 0;
    return int(table->owner->entries.size());
}

int FileTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columnKeys().size());
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const {
    // Read-only: a command's work on the pool may share the rows for a moment, and any write
    // access here would copy all of them.
    const Explorer* owner = table->owner;
    if (!owner || !index.isValid() || index.row() >= owner->entries.size()) return {};
    const Entry& entry = owner->entries[index.row()];
    const QString key = columnKeys().value(index.column(), QStringLiteral("name"));
    const bool name = key == QLatin1String("name");
    const bool dimensions = key == QLatin1String("dimensions");
    switch (role) {
    case Qt::DisplayRole:
        if (dimensions) return dimensionsText(index.row(), entry);
        return name ? entry.name() : owner->columnText(entry, key);
    case Qt::DecorationRole:
        return name ? QVariant(nameIcon(index.row(), entry)) : QVariant();
    case Qt::ToolTipRole:
        if (dimensions) {
            // A measurement reads "1920 × 1080 pixels"; a dash or nothing has no tip.
            const QString text = dimensionsText(index.row(), entry);
            return text.contains(QChar(0x00D7)) ? QVariant(text + QStringLiteral(" pixels")) : QVariant();
        }
        if (!name) return owner->columnText(entry, key);
        // Search results of subfolders or the whole computer need their folder to be told apart.
        if (owner->searchScope != 0 && owner->search && !owner->search->text().isEmpty()) return entry.url.path();
        return entry.name();
    case Qt::TextAlignmentRole:
        return int((key == QLatin1String("size") ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return name ? ink : muted;
    case DimmedRole:
        // Only the name cell (icon and name) of a cut item dims; its other columns stay legible.
        return name && FileClipboard::shared().isCut(entry.url);
    case KeyRole:
        return key;
    case PlayButtonRole:
        return name && table->playButtons && table->playButtons->hasButton(index.row());
    default:
        return {};
    }
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    const QString key = columnKeys().value(section);
    if (role == Qt::DisplayRole) return columnTitle(key);
    if (role == Qt::InitialSortOrderRole) return int(Qt::AscendingOrder);
    if (role == Qt::TextAlignmentRole)
        return int((key == QLatin1String("size") ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList FileTableModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* FileTableModel::mimeData(const QModelIndexList& indexes) const {
    Explorer* owner = table->owner;
    if (!owner) return nullptr;
    QList<QUrl> urls;
    QSet<int> seen;
    for (const QModelIndex& index : indexes) {
        if (seen.contains(index.row()) || index.row() < 0 || index.row() >= owner->entries.size()) continue;
        seen.insert(index.row());
        urls.append(owner->entries[index.row()].url);
    }
    if (urls.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::DropActions FileTableModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

QModelIndexList FileTableModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                      Qt::MatchFlags flags) const {
    const Qt::MatchFlags kind = flags & Qt::MatchTypeMask;
    if (role != Qt::DisplayRole || kind != Qt::MatchStartsWith || !start.isValid())
        return QAbstractTableModel::match(start, role, value, hits, flags);
    const QString typed = value.toString().normalized(QString::NormalizationForm_C);
    const Qt::CaseSensitivity sensitivity = (flags & Qt::MatchCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QModelIndexList found;
    const int rows = rowCount();
    for (int step = 0; step < rows && (hits < 0 || found.size() < hits); ++step) {
        int row = start.row() + step;
        if (row >= rows) {
            if (!(flags & Qt::MatchWrap)) break;
            row -= rows;
        }
        const QModelIndex candidate = index(row, start.column());
        const QString name = data(candidate, Qt::DisplayRole).toString().normalized(QString::NormalizationForm_C);
        if (name.startsWith(typed, sensitivity)) found.append(candidate);
    }
    return found;
}

void FileTableModel::reload() {
    beginResetModel();
    thumbnailsAsked.clear();
    dimensionTexts.clear();
    dimensionsAsked.clear();
    endResetModel();
}

void FileTableModel::removeEntries(int first, int last, const std::function<void()>& change) {
    beginRemoveRows({}, first, last);
    change();
    endRemoveRows();
}

void FileTableModel::insertEntries(int first, int last, const std::function<void()>& change) {
    beginInsertRows({}, first, last);
    change();
    endInsertRows();
}

QIcon FileTableModel::nameIcon(int row, const Entry& entry) const {
    MediaThumbnails& thumbnails = MediaThumbnails::shared();
    if (!thumbnails.supports(entry)) return iconForEntry(entry);
    const QString key = MediaThumbnails::key(entry);
    if (auto found = thumbnailIcons.constFind(key); found != thumbnailIcons.constEnd()) return linkMarked(entry, *found);
    if (const std::optional<QImage> image = thumbnails.cached(entry)) return linkMarked(entry, rememberThumbnail(key, *image));
    if (!thumbnailsAsked.contains(key)) {
        thumbnailsAsked.insert(key);
        QPointer<FileTableModel> weak(const_cast<FileTableModel*>(this));
        thumbnails.request(entry, [weak, key, row, url = entry.url](const std::optional<QImage>& image) {
            if (!weak || !image) return;
            weak->rememberThumbnail(key, *image);
            weak->rowArrived(row, url);
        });
    }
    return iconForEntry(entry);
}

QIcon FileTableModel::rememberThumbnail(const QString& key, const QImage& image) const {
    // The row draws an 18-pixel icon: the picture is scaled once, sharp on every screen.
    const qreal ratio = qApp->devicePixelRatio();
    const int side = int(std::ceil(18 * ratio));
    QPixmap small = QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    small.setDevicePixelRatio(ratio);
    if (thumbnailIcons.size() > 2048) thumbnailIcons.clear();
    const QIcon icon(small);
    thumbnailIcons.insert(key, icon);
    return icon;
}

QString FileTableModel::dimensionsText(int row, const Entry& entry) const {
    if (entry.directory) return QString();
    const QString key = MediaThumbnails::key(entry);
    if (auto found = dimensionTexts.constFind(key); found != dimensionTexts.constEnd()) return *found;
    const QString dash = QStringLiteral("\u2014");
    if (dimensionsAsked.contains(key)) return dash;
    dimensionsAsked.insert(key);
    // The service answers before returning when it knows the answer already.
    auto asking = std::make_shared<bool>(true);
    auto answer = std::make_shared<std::optional<QString>>();
    QPointer<FileTableModel> weak(const_cast<FileTableModel*>(this));
    MediaDimensions::shared().request(entry, [weak, asking, answer, key, row, url = entry.url](const QString& text) {
        if (*asking) {
            *answer = text;
            return;
        }
        if (!weak) return;
        weak->dimensionTexts.insert(key, text);
        weak->rowArrived(row, url);
    });
    *asking = false;
    if (!*answer) return dash;
    dimensionTexts.insert(key, **answer);
    return **answer;
}

void FileTableModel::rowArrived(int row, const QUrl& url) {
    const Explorer* owner = table->owner;
    if (!owner || row < 0 || row >= owner->entries.size() || owner->entries[row].url != url) return;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// ---------------------------------------------------------------- cells

FileCellPainter::FileCellPainter(FileTable* table) : QStyledItemDelegate(table), table(table) {}

void FileCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.data(FileTableModel::DimmedRole).toBool() || option.rect.isEmpty()) {
        paintContent(painter, option, index);
        return;
    }
    // A cut item's icon and name fade as one picture: an opacity set on the painter would fade
    // each shape of a drawn icon on its own, and where shapes overlap they would show through
    // each other, darker than the rest.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap layer(option.rect.size() * ratio);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.translate(-option.rect.topLeft());
        paintContent(&layerPainter, option, index);
    }
    painter->save();
    painter->setOpacity(0.45);
    painter->drawPixmap(option.rect.topLeft(), layer);
    painter->restore();
}

void FileCellPainter::paintContent(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    painter->save();
    QRect area = option.rect.adjusted(8, 0, -10, 0);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
        const QRect iconArea = iconRect(option.rect);
        icon.paint(painter, iconArea);
        area.setLeft(iconArea.right() + 1 + 8);
    }
    // The play button stands at the end of the name; the text stops 10 pixels before it.
    if (index.data(FileTableModel::PlayButtonRole).toBool()) area.setRight(accessoryRect(option.rect).left() - 1 - 10);
    QFont font = option.font;
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                       area.width());
    painter->drawText(area, index.data(Qt::TextAlignmentRole).toInt(), text);
    painter->restore();
}

QRect FileCellPainter::iconRect(const QRect& cell) { return {cell.left() + 7, cell.center().y() - 9 + 1, 18, 18}; }

QRect FileCellPainter::accessoryRect(const QRect& cell) {
    return {cell.right() + 1 - 12 - 26, cell.top() + (cell.height() - 26) / 2, 26, 26};
}

QSize FileCellPainter::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Every layout of the rows asks for the first row's height, and a cell's width costs the
    // style's whole measure of its text and icon: a large folder taking in items lays its rows
    // out several times a second.
    if (!table->fittingColumn()) return QSize(0, table->rowHeight());
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), table->rowHeight());
}

// ---------------------------------------------------------------- table

FileTable::KeptSight FileTable::sightNow() const {
    return {{horizontalScrollBar()->value(), verticalScrollBar()->value()}, viewport()->size(), header()->length(),
            header()->hiddenSectionCount()};
}

void FileTable::keepDrawnThroughLayout() { keptSight = sightNow(); }

void FileTable::doItemsLayout() {
    const std::optional<KeptSight> kept = std::exchange(keptSight, std::nullopt);
    if (!kept) return QTreeView::doItemsLayout();
    QWidget* const surfaces[] = {viewport(), header()->viewport()};
    bool held[2] = {};
    for (int i = 0; i < 2; ++i)
        if ((held[i] = surfaces[i]->updatesEnabled())) surfaces[i]->setAttribute(Qt::WA_UpdatesDisabled, true);
    QTreeView::doItemsLayout();
    for (int i = 0; i < 2; ++i)
        if (held[i]) surfaces[i]->setAttribute(Qt::WA_UpdatesDisabled, false);
    // Anything else laid out with the rows (the columns, the scroll position) draws them again.
    if (sightNow() != *kept)
        for (QWidget* surface : surfaces) surface->update();
}

int FileTable::sizeHintForColumn(int column) const {
    fitting = true;
    const auto done = qScopeGuard([this] { fitting = false; });
    return QTreeView::sizeHintForColumn(column);
}

FileTable::FileTable(QWidget* parent) : QTreeView(parent), rowModel(new FileTableModel(this)) {
    setModel(rowModel);
    useRangeSelection(this);
    setItemDelegate(new FileCellPainter(this));
    prepareDetailsTable(this);
    setDropIndicatorShown(false);
    // The selection is painted by drawRow; the style's highlight would paint over it per cell.
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, Qt::transparent);
    colours.setColor(QPalette::HighlightedText, ink);
    setPalette(colours);

    // The window's columns setup gives the header its size, columns and owner.
    setHeader(new ExplorerHeaderView(this));
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    showSortIndicator(QStringLiteral("name"), true);
    connect(header(), &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        const QString key = FileTableModel::columnKeys().value(section);
        if (key.isEmpty()) return;
        const ExplorerColumn* column = explorerColumn(key);
        if (column && !column->sortable) {
            // A click on a column without an order keeps the order shown.
            if (owner) showSortIndicator(owner->sortKey, owner->ascending);
            return;
        }
        Q_EMIT sortRequested(key, order == Qt::AscendingOrder);
    });

    // Media rows carry a play button in the name column; a video plays over the row's icon.
    RowPlayButtons::Rows media;
    media.file = [this](int row) -> std::optional<QUrl> {
        if (!owner || row < 0 || row >= owner->entries.size() || std::as_const(owner->entries)[row].directory) return std::nullopt;
        return std::as_const(owner->entries)[row].url;
    };
    media.playlist = [this] {
        QList<QUrl> files;
        if (!owner) return files;
        for (const Entry& entry : std::as_const(owner->entries))
            if (!entry.directory) files.append(entry.url);
        return files;
    };
    const auto nameCell = [this](int row) {
        return visualRect(rowModel->index(row, FileTableModel::columnOf(QStringLiteral("name"))));
    };
    media.iconRect = [nameCell](int row) { return FileCellPainter::iconRect(nameCell(row)); };
    media.buttonRect = [nameCell](int row) { return FileCellPainter::accessoryRect(nameCell(row)); };
    playButtons = new RowPlayButtons(this, std::move(media));
}

void FileTable::reloadData() { rowModel->reload(); }

void FileTable::reset() {
    // Rows made anew are drawn by the layout a reset asks for.
    keptSight.reset();
    QTreeView::reset();
    if (playButtons) playButtons->reload();
}

int FileTable::rowHeight() const { return owner && owner->compact ? 24 : 32; }

void FileTable::setCellPainter(QAbstractItemDelegate* painter) {
    QAbstractItemDelegate* old = itemDelegate();
    painter->setParent(this);
    setItemDelegate(painter);
    if (old && old != painter) old->deleteLater();
}

void FileTable::showSortIndicator(const QString& key, bool ascending) {
    const int column = FileTableModel::columnOf(key);
    const QSignalBlocker quiet(header());
    header()->setSortIndicator(column < 0 ? FileTableModel::columnOf(QStringLiteral("name")) : column,
                               ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    header()->viewport()->update();
}

void FileTable::mousePressEvent(QMouseEvent* event) {
    if (owner) owner->setKeyboardFocusRow(std::nullopt);
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click beside the rows stops inline audio and video, whatever the modifiers.
    if (!index.isValid()) {
        AudioPreview::shared().stop();
        VideoPreview::shared().stop();
    }
    if (ctrlHeld(event->modifiers()) && event->button() == Qt::LeftButton && index.isValid()) {
        // Ctrl (or Meta) toggles one row, as on a PC; nothing opens, drags or renames.
        setFocus(Qt::MouseFocusReason);
        const QItemSelectionModel::SelectionFlags flags =
            selectionModel()->isRowSelected(index.row(), QModelIndex()) ? QItemSelectionModel::Deselect
                                                                        : QItemSelectionModel::Select;
        selectionModel()->select(index, flags | QItemSelectionModel::Rows);
        clickMayRename = false;
        return;
    }
    clickMayRename = true;
    QTreeView::mousePressEvent(event);
}

void FileTable::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    // The click has ended: the window decides whether it was a click on a selected name.
    if (clickMayRename && owner) owner->scheduleInlineRename();
    clickMayRename = false;
}

void FileTable::keyPressEvent(QKeyEvent* event) {
    if (owner && owner->handle(event)) return;
    QTreeView::keyPressEvent(event);
}

void FileTable::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (!(event->modifiers() & Qt::ShiftModifier) || delta.x() != 0 || delta.y() == 0) {
        QTreeView::wheelEvent(event);
        return;
    }
    // Without the Shift: the scroll bar would take a shifted wheel as a page at a time.
    const QPoint pixels = event->pixelDelta();
    QWheelEvent sideways(event->position(), event->globalPosition(), QPoint(pixels.y(), pixels.x()),
                         QPoint(delta.y(), 0), event->buttons(), event->modifiers() & ~Qt::ShiftModifier,
                         event->phase(), event->inverted());
    QTreeView::wheelEvent(&sideways);
    event->setAccepted(sideways.isAccepted());
}

void FileTable::keyboardSearch(const QString& search) {
    searchNamesColumn(this, FileTableModel::columnOf(QStringLiteral("name")));
    QTreeView::keyboardSearch(search);
}

void FileTable::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // A right-click acts on the row under the pointer, or on the whole selection when that row
    // is part of it; in the empty area it acts on nothing.
    if (index.isValid()) {
        if (!selectionModel()->isRowSelected(index.row(), QModelIndex()))
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        clearSelection();
    }
    if (!owner) return;
    QMenu* menu = owner->contextMenu();
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void FileTable::startDrag(Qt::DropActions supportedActions) {
    if (owner) owner->cancelPendingRename();
    // Qt's own picture of a drag is the dragged rows at the table's full width. What is dragged
    // is files: the drag shows their icons and the first one's name.
    const std::set<int> draggedRows = selectedRows(this);
    QDrag* drag = fileRowsDrag(this, rowModel, QList<int>(draggedRows.begin(), draggedRows.end()),
                               FileTableModel::columnOf(QStringLiteral("name")));
    if (!drag) return;
    runDrag(drag, supportedActions, (supportedActions & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction);
}

void FileTable::setDropRow(std::optional<int> row) {
    if (dropHighlight == row) return;
    dropHighlight = row;
    viewport()->update();
}

void FileTable::dragEnterEvent(QDragEnterEvent* event) {
    const Qt::DropAction operation = owner ? owner->dropOperation(event) : Qt::IgnoreAction;
    // Let in at once even when refused here, so that moving on to a folder row is offered too.
    event->setDropAction(operation);
    event->accept();
}

void FileTable::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropAction operation = owner ? owner->dropOperation(event) : Qt::IgnoreAction;
    if (operation == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(operation);
    event->accept();
}

void FileTable::dragLeaveEvent(QDragLeaveEvent*) {
    if (owner) owner->clearFileDropHighlight();
}

void FileTable::dropEvent(QDropEvent* event) {
    // The window says whether it takes the drop, then carries it out with the keys held now.
    if (owner && owner->canDrop(event) && owner->performDrop(event)) event->accept();
    else event->ignore();
    if (owner) owner->clearFileDropHighlight();
}

void FileTable::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (dropHighlight != -1) return;
    // A drop on the list as a whole lands in the folder shown: the whole list is marked.
    paintDropTargetList(viewport());
}

void FileTable::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    WindowsRow row;
    const QVariant hovered = property("hoveredRow");
    row.hovering = hovered.isValid() && hovered.toInt() == index.row();
    row.keyboardFocused = owner && owner->keyboardFocusRow() == index.row();
    const QRect bounds(0, option.rect.top(), viewport()->width(), option.rect.height());
    row.paint(painter, bounds, selectionModel()->isRowSelected(index.row(), QModelIndex()), windowsRowEmphasized(this));
    // The folder a drop would go into.
    if (dropHighlight == index.row()) paintDropTargetRow(painter, bounds);
    QTreeView::drawRow(painter, option, index);
}
