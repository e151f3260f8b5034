#include "explorer/FileTable.h"

#include "chrome/Palette.h"
#include "chrome/TableLook.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStyle>

#include "explorer/Explorer.h"
#include "explorer/FileClipboard.h"
#include "platform/TypeInfo.h"

namespace {


// Icons by type, from the desktop's icon theme; only rows being painted ask, and each type
// is looked up once.
QIcon iconFor(const Entry& entry) {
    static QHash<QString, QIcon> cache;
    const bool folder = entry.directory && !entry.package;
    const QString type = folder ? QStringLiteral("inode/directory") : TypeInfo::mimeTypeName(entry.name());
    auto found = cache.constFind(type);
    if (found != cache.constEnd()) return *found;
    QIcon icon;
    if (folder) {
        icon = QIcon::fromTheme(QStringLiteral("folder"));
        if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    } else {
        static const QMimeDatabase database;
        const QMimeType mime = database.mimeTypeForName(type);
        if (mime.isValid()) {
            icon = QIcon::fromTheme(mime.iconName());
            if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
        }
        if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    }
    cache.insert(type, icon);
    return icon;
}

}  // namespace

// ---------------------------------------------------------------- model

FileTableModel::FileTableModel(FileTable* table) : QAbstractTableModel(table), table(table) {}

const QStringList& FileTableModel::columnKeys() {
    static const QStringList keys = {QStringLiteral("name"), QStringLiteral("modified"), QStringLiteral("kind"),
                                     QStringLiteral("size"), QStringLiteral("created")};
    return keys;
}

QString FileTableModel::columnTitle(const QString& key) {
    if (key == QLatin1String("name")) return QStringLiteral("Name");
    if (key == QLatin1String("modified")) return QStringLiteral("Date modified");
    if (key == QLatin1String("kind")) return QStringLiteral("Type");
    if (key == QLatin1String("size")) return QStringLiteral("Size");
    if (key == QLatin1String("created")) return QStringLiteral("Date created");
    return {};
}

int FileTableModel::columnOf(const QString& key) { return int(columnKeys().indexOf(key)); }

int FileTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !table->owner) return 0;
    return int(table->owner->entries.size());
}

int FileTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columnKeys().size());
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const {
    Explorer* owner = table->owner;
    if (!owner || !index.isValid() || index.row() >= owner->entries.size()) return {};
    const Entry& entry = owner->entries[index.row()];
    const QString key = columnKeys().value(index.column(), QStringLiteral("name"));
    const bool name = key == QLatin1String("name");
    switch (role) {
    case Qt::DisplayRole:
        return name ? entry.name() : owner->columnText(entry, key);
    case Qt::DecorationRole:
        return name ? QVariant(iconFor(entry)) : QVariant();
    case Qt::ToolTipRole:
        if (!name) return owner->columnText(entry, key);
        // Search results of subfolders or the whole computer need their folder to be told apart.
        if (owner->searchScope != 0 && owner->search && !owner->search->text().isEmpty()) return entry.url.path();
        return entry.name();
    case Qt::TextAlignmentRole:
        return int((key == QLatin1String("size") ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return name ? ink : muted;
    case DimmedRole:
        return FileClipboard::shared().isCut(entry.url);
    case KeyRole:
        return key;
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

void FileTableModel::reload() {
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------- cells

FileCellPainter::FileCellPainter(FileTable* table) : QStyledItemDelegate(table), table(table) {}

void FileCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    if (index.data(FileTableModel::DimmedRole).toBool()) painter->setOpacity(0.45);
    QRect area = option.rect.adjusted(8, 0, -10, 0);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
        const QRect iconRect(option.rect.left() + 7, option.rect.center().y() - 9 + 1, 18, 18);
        icon.paint(painter, iconRect);
        area.setLeft(iconRect.right() + 1 + 8);
    }
    QFont font = option.font;
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                       area.width());
    painter->drawText(area, index.data(Qt::TextAlignmentRole).toInt(), text);
    painter->restore();
}

QSize FileCellPainter::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), table->rowHeight());
}

// ---------------------------------------------------------------- table

FileTable::FileTable(QWidget* parent) : QTreeView(parent), rowModel(new FileTableModel(this)) {
    setModel(rowModel);
    setItemDelegate(new FileCellPainter(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setMouseTracking(true);
    // The selection is painted by drawRow; the style's highlight would paint over it per cell.
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, Qt::transparent);
    colours.setColor(QPalette::HighlightedText, ink);
    setPalette(colours);

    setHeader(new DarkHeader(Qt::Horizontal, this));
    // Tall enough for the header title, which sits 9 pixels below the top.
    header()->setFixedHeight(28);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->resizeSection(FileTableModel::columnOf(QStringLiteral("name")), 320);
    header()->resizeSection(FileTableModel::columnOf(QStringLiteral("modified")), 150);
    header()->resizeSection(FileTableModel::columnOf(QStringLiteral("kind")), 160);
    header()->resizeSection(FileTableModel::columnOf(QStringLiteral("size")), 90);
    header()->resizeSection(FileTableModel::columnOf(QStringLiteral("created")), 150);
    showSortIndicator(QStringLiteral("name"), true);
    connect(header(), &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        const QString key = FileTableModel::columnKeys().value(section);
        if (key.isEmpty()) return;
        Q_EMIT sortRequested(key, order == Qt::AscendingOrder);
    });
}

void FileTable::reloadData() { rowModel->reload(); }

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
    // A click beside the rows stops inline audio and video; those players join when media
    // preview lands.
    if ((event->modifiers() & Qt::ControlModifier) && event->button() == Qt::LeftButton && index.isValid()) {
        // Control toggles one row, as on a PC; nothing opens, drags or renames.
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

void FileTable::keyboardSearch(const QString& search) {
    const int nameColumn = FileTableModel::columnOf(QStringLiteral("name"));
    const QModelIndex current = currentIndex();
    // Qt searches the current cell's column: after a click on a date it would match dates.
    if (current.isValid() && current.column() != nameColumn)
        selectionModel()->setCurrentIndex(current.siblingAtColumn(nameColumn), QItemSelectionModel::NoUpdate);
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
    QTreeView::startDrag(supportedActions);
}

void FileTable::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    WindowsRow row;
    const QVariant hovered = property("hoveredRow");
    row.hovering = hovered.isValid() && hovered.toInt() == index.row();
    row.keyboardFocused = owner && owner->keyboardFocusRow() == index.row();
    const QRect bounds(0, option.rect.top(), viewport()->width(), option.rect.height());
    row.paint(painter, bounds, selectionModel()->isRowSelected(index.row(), QModelIndex()), windowsRowEmphasized(this));
    QTreeView::drawRow(painter, option, index);
}
