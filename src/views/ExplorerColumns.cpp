// The details table's columns: which show, their header, the Columns menu, the cell texts, and
// keeping their order, widths and visibility across launches.
#include "views/ExplorerColumns.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QGuiApplication>

#include <cmath>

#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "explorer/ByteCount.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneTable.h"
#include "phone/PhoneTexts.h"
#include "platform/Defaults.h"

namespace {

// Which columns show is stored apart from their order and widths, so a toggle and a drag write
// different entries.
const QString visibleColumnsKey = QStringLiteral("details.visibleColumns.v1");
const QString dimensionsIntroducedKey = QStringLiteral("details.dimensionsIntroduced.v1");
const QString columnsAutosaveName = QStringLiteral("Tarnwell.DetailsColumns.v1");
// Wider than any screen: a stored width beyond it is not a width anyone chose.
constexpr int widestColumn = 8000;

// The header's glass: the header material behind the gradient. Clicks pass through it to the
// header and the table.
class HeaderGlassBackdrop : public QWidget {
public:
    // The glass is made without a parent; placeGlass gives it one once the header has its own.
    explicit HeaderGlassBackdrop(QWidget* parent = nullptr) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // With reduced transparency the fill is opaque; otherwise its alpha is 96 of 255 and what
        // lies behind shows through.
        painter.fillRect(rect(), reduceTransparency() ? QColor(38, 38, 44) : QColor(24, 24, 34, 96));
    }
};

QString dash() { return QStringLiteral("\u2014"); }

}  // namespace

// A column's position in this list is its logical section number in the header, and the name must
// stay first because nameSection answers 0. The list is static, so pointers and references into it
// stay valid.
const QList<ExplorerColumn>& explorerColumns() {
    static const QList<ExplorerColumn> columns = {
        {QStringLiteral("name"), QStringLiteral("Name"), 355, 160, true},
        {QStringLiteral("modified"), QStringLiteral("Date modified"), 200, 180, true},
        {QStringLiteral("dimensions"), QStringLiteral("Dimensions"), 155, 85, false},
        {QStringLiteral("kind"), QStringLiteral("Type"), 160, 85, true},
        {QStringLiteral("size"), QStringLiteral("Size"), 90, 85, true},
        {QStringLiteral("created"), QStringLiteral("Date created"), 200, 180, true},
    };
    return columns;
}

// Answers null for an unknown key, so a caller must know the key is in the list before using the
// result.
const ExplorerColumn* explorerColumn(const QString& key) {
    for (const ExplorerColumn& column : explorerColumns())
        if (column.key == key) return &column;
    return nullptr;
}

// Reads the visible list and, once per settings store, adds the dimensions column to it. The flag
// is stored beside the list, so a user who hides the column later does not get it back at the next
// start.
QStringList startingVisibleColumns(Defaults& defaults) {
    const auto stored = [&] {
        return defaults.stringList(visibleColumnsKey)
            .value_or(QStringList{QStringLiteral("name"), QStringLiteral("modified"), QStringLiteral("kind"),
                                  QStringLiteral("size")});
    };
    QStringList visible = stored();
    // Every start after the first finds the column added, and takes no lock for it.
    if (defaults.boolValue(dimensionsIntroducedKey) == true) return visible;
    // Under the settings file's lock: two instances starting together add the column once.
    defaults.exclusively([&] {
        // Read again under the lock, because another instance may have changed the list since the
        // first read.
        visible = stored();
        if (defaults.boolValue(dimensionsIntroducedKey) != true) {
            visible.append(QStringLiteral("dimensions"));
            defaults.setStringList(visibleColumnsKey, visible);
            defaults.setBool(dimensionsIntroducedKey, true);
        }
    });
    return visible;
}

// ---------------------------------------------------------------- header

ExplorerHeaderView::ExplorerHeaderView(QWidget* parent)
    : DarkHeader(Qt::Horizontal, parent), glass(new HeaderGlassBackdrop) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Qt's own limit is one for all sections, while each column here has its own minimum, applied
    // in sectionWasResized. One pixel also keeps a drag apart from hiding, which reports a size of
    // 0.
    setMinimumSectionSize(1);
    connect(this, &QHeaderView::sectionResized, this, &ExplorerHeaderView::sectionWasResized);
    connect(this, &QHeaderView::sectionMoved, this, [this] { scheduleSave(); });
    placeGlass();
}

ExplorerHeaderView::~ExplorerHeaderView() {
    // The glass is a child of the header's parent, not of the header, so it would outlive the
    // header if it were not deleted here.
    delete glass.data();
}

int ExplorerHeaderView::nameSection() const { return count() > 0 ? 0 : -1; }

bool ExplorerHeaderView::event(QEvent* event) {
    const bool handled = DarkHeader::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show || event->type() == QEvent::Hide)
        placeGlass();
    return handled;
}

// Keeps the glass as a sibling directly beneath the header, with the same geometry. It runs again
// whenever the header moves, resizes, changes parent, shows or hides.
void ExplorerHeaderView::placeGlass() {
    if (!glass) return;
    QWidget* holder = parentWidget();
    // Changing the parent hides a widget, which is why the visibility is set again at the end.
    if (glass->parentWidget() != holder) glass->setParent(holder);
    // Without a parent the glass would be a window of its own, so it is not shown.
    if (!holder) return;
    glass->setGeometry(geometry());
    glass->stackUnder(this);
    // isHidden asks about the header itself, so the glass is ready even when an ancestor has yet
    // to be shown.
    glass->setVisible(!isHidden());
}

void ExplorerHeaderView::resizeEvent(QResizeEvent* event) {
    DarkHeader::resizeEvent(event);
    placeGlass();
    fitNameColumn();
}

void ExplorerHeaderView::moveEvent(QMoveEvent* event) {
    DarkHeader::moveEvent(event);
    placeGlass();
}

// Gives the name column the width the other shown columns leave free, but never less than
// nameWidth. With 605 pixels of others and nameWidth 355, a header 1200 wide gives it 595; one 800
// wide leaves 195, so it stays at 355 and the table is wider than its view.
void ExplorerHeaderView::fitNameColumn() {
    const int name = nameSection();
    if (name < 0 || adjusting) return;
    int others = 0;
    for (int logical = 0; logical < count(); ++logical)
        if (logical != name && !isSectionHidden(logical)) others += sectionSize(logical);
    const int wanted = std::max(nameWidth, width() - others);
    if (sectionSize(name) == wanted) return;
    // The resize comes back through sectionWasResized; the flag stops it from recording the
    // stretched width as the user's choice.
    adjusting = true;
    resizeSection(name, wanted);
    adjusting = false;
}

void ExplorerHeaderView::sectionWasResized(int logical, int oldSize, int newSize) {
    // Hiding a column reports it as resized to nothing (before it counts as hidden); its width is
    // kept for its return. A drag never gets a column below one pixel.
    if (newSize == 0) {
        if (oldSize > 0 && logical != nameSection()) widths.insert(logical, oldSize);
        fitNameColumn();
        return;
    }
    // Resizes made by this class's own code are not the user's and are neither recorded nor saved.
    if (adjusting) return;
    const int minimum = logical < explorerColumns().size() ? explorerColumns()[logical].minimumWidth : 1;
    // A column dragged too narrow is put straight back: Size pulled to 60 returns to 85.
    if (newSize < minimum) {
        adjusting = true;
        resizeSection(logical, minimum);
        adjusting = false;
    }
    // For the name this records a lower limit rather than the size shown: dragged to 400 where 595
    // is free, it remembers 400 and is stretched to 595 again by the next call.
    if (logical == nameSection()) nameWidth = std::max(minimum, newSize);
    else widths.insert(logical, std::max(minimum, newSize));
    fitNameColumn();
    scheduleSave();
}

// The name answers its chosen width, not the stretched one, so the saved layout does not depend on
// how wide the window was. A hidden column answers the width it had, or its default if none was
// recorded.
int ExplorerHeaderView::keptWidth(int logical) const {
    if (logical == nameSection()) return nameWidth;
    if (!isSectionHidden(logical)) return sectionSize(logical);
    return widths.value(logical, logical < explorerColumns().size() ? explorerColumns()[logical].width : 100);
}

// The list runs from left to right, so its order is the column order. Hidden columns are included,
// so they keep their place and width.
QVariantList ExplorerHeaderView::savedLayout() const {
    QVariantList layout;
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (logical < 0 || logical >= explorerColumns().size()) continue;
        layout.append(QVariantMap{{QStringLiteral("key"), explorerColumns()[logical].key},
                                  {QStringLiteral("width"), keptWidth(logical)}});
    }
    return layout;
}

void ExplorerHeaderView::restoreLayout(const QVariantList& layout) {
    // Widths are recorded by hand below, since sectionWasResized leaves early while this is set.
    adjusting = true;
    int place = 0;
    QList<int> placed;
    for (const QVariant& item : layout) {
        const QVariantMap column = item.toMap();
        const QString key = column.value(QStringLiteral("key")).toString();
        int logical = -1;
        for (int index = 0; index < explorerColumns().size() && index < count(); ++index)
            if (explorerColumns()[index].key == key) logical = index;
        // Keys of columns this version does not have, and repeats, are passed over.
        if (logical < 0 || placed.contains(logical)) continue;
        placed.append(logical);
        // Each accepted column goes to the next place from the left, and columns the layout does
        // not name are pushed to its right. A layout of size then name puts size at 0 and name at
        // 1.
        moveSection(visualIndex(logical), place++);
        bool number = false;
        const double stored = column.value(QStringLiteral("width")).toDouble(&number);
        // An unusable width costs the column only its width; it has already been moved to its
        // place. Testing for finite values matters because NaN would pass through the clamp into
        // the conversion to int.
        if (!number || !std::isfinite(stored)) continue;
        // A stored 20 for Size becomes 85, and 100000 becomes 8000.
        const int width = int(std::clamp(stored, double(explorerColumns()[logical].minimumWidth), double(widestColumn)));
        // A hidden section takes the width for when it shows again.
        if (logical == nameSection()) {
            nameWidth = width;
        } else {
            resizeSection(logical, width);
            widths.insert(logical, width);
        }
    }
    adjusting = false;
    fitNameColumn();
}

// An empty name turns saving off. Otherwise a stored layout is applied at once, so the sections
// must exist by then.
void ExplorerHeaderView::setAutosaveName(const QString& name) {
    saveName = name;
    if (saveName.isEmpty()) return;
    if (const std::optional<QVariantList> stored = Defaults::standard().list(saveName)) restoreLayout(*stored);
}

void ExplorerHeaderView::scheduleSave() {
    if (saveName.isEmpty()) return;
    // A drag resizes or moves a column many times a second: it is kept once, when it ends.
    unsaved = true;
    // With no button down the change came from code or a menu and is saved now; during a drag
    // mouseReleaseEvent does it.
    if (QGuiApplication::mouseButtons() == Qt::NoButton) saveNow();
}

void ExplorerHeaderView::saveNow() {
    unsaved = false;
    // A header whose table has let go of its columns has nothing to keep.
    if (saveName.isEmpty() || count() == 0) return;
    Defaults::standard().setList(saveName, savedLayout());
}

void ExplorerHeaderView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first because it finishes the drag, and a moved section may only reach
    // its new place then.
    DarkHeader::mouseReleaseEvent(event);
    if (unsaved) saveNow();
}

void ExplorerHeaderView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.2f));
    shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.04f));
    // The gradient is translucent, so the glass beneath shows through it; the sections are painted
    // over both.
    painter.fillRect(rect(), shade);
    paintSections(&painter, event->rect());
    if (!isSortIndicatorShown()) return;
    const int sorted = sortIndicatorSection();
    if (sorted < 0 || sorted >= count() || isSectionHidden(sorted)) return;
    // A small chevron near the section's right edge: up for ascending, down for descending.
    const double right = sectionViewportPosition(sorted) + sectionSize(sorted) - 14;
    const double middle = height() / 2.0;
    const bool ascending = sortIndicatorOrder() == Qt::AscendingOrder;
    QPainterPath chevron;
    // In a header 34 high the middle is 17, so the ascending chevron runs through 19, 15 and 19.
    chevron.moveTo(right - 8, middle + (ascending ? 2 : -2));
    chevron.lineTo(right - 4, middle + (ascending ? -2 : 2));
    chevron.lineTo(right, middle + (ascending ? 2 : -2));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(chevron, QPen(muted, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void ExplorerHeaderView::contextMenuEvent(QContextMenuEvent* event) {
    // There is no window to ask for a menu until configureColumns has set the owner.
    if (!owner) return;
    QMenu* menu = owner->columnsMenu(nullptr);
    // popup returns while the menu is still open and the menu has no parent, so it has to delete
    // itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---------------------------------------------------------------- window

void Explorer::configureColumns() {
    const QStringList visible = startingVisibleColumns(Defaults::standard());
    auto* header = qobject_cast<ExplorerHeaderView*>(table->header());
    if (!header) return;
    header->owner = this;
    header->setFixedHeight(34);
    const auto applyVisibility = [&] {
        // The loop starts at 1 and the name is shown separately, so a stored list without the name
        // cannot hide it.
        for (int logical = 1; logical < explorerColumns().size(); ++logical)
            header->setSectionHidden(logical, !visible.contains(explorerColumns()[logical].key));
        header->setSectionHidden(0, false);
    };
    // Default widths go in before the autosave name is set. While there is no name scheduleSave
    // does nothing, so the defaults do not overwrite the stored layout before it is read.
    for (int logical = 0; logical < explorerColumns().size(); ++logical)
        header->resizeSection(logical, explorerColumns()[logical].width);
    // Set directly as well, since a section that already has this width reports no resize.
    header->nameWidth = explorerColumns().first().width;
    applyVisibility();
    header->setAutosaveName(columnsAutosaveName);
    // The kept layout holds the order and widths; which columns show is the visible list's say.
    applyVisibility();
    header->fitNameColumn();
}

// The caller chooses the parent; with none, as in the header's context menu, it must also see to
// deleting the menu.
QMenu* Explorer::columnsMenu(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("Columns"), parent);
    const QHeaderView* header = table->header();
    QPointer<Explorer> weak(this);
    for (int logical = 0; logical < explorerColumns().size(); ++logical) {
        const ExplorerColumn& column = explorerColumns()[logical];
        QAction* item = menu->addAction(column.title);
        item->setData(column.key);
        item->setCheckable(true);
        // The check marks are taken from the header each time a menu is built, so they match what
        // is showing.
        item->setChecked(logical < header->count() && !header->isSectionHidden(logical));
        item->setEnabled(column.key != QLatin1String("name"));
        connect(item, &QAction::triggered, this, [weak, item] {
            if (weak) weak->toggleColumn(item);
        });
    }
    menu->addSeparator();
    QAction* fit = menu->addAction(QStringLiteral("Size columns to fit"));
    // autosizeColumns tests the same mode and does nothing in others.
    fit->setEnabled(viewMode == 6);
    connect(fit, &QAction::triggered, this, [weak] {
        if (weak) weak->autosizeColumns();
    });
    return menu;
}

void Explorer::toggleColumn(QAction* item) {
    if (!item || item->data().typeId() != QMetaType::QString) return;
    const QString key = item->data().toString();
    if (key == QLatin1String("name")) return;
    QHeaderView* header = table->header();
    const int logical = FileTableModel::columnOf(key);
    if (logical < 0 || logical >= header->count()) return;
    // The header's state decides, not the action's check mark, so the command turns over what is
    // on screen.
    const bool show = header->isSectionHidden(logical);
    const auto apply = [&](QHeaderView* columns) {
        columns->setSectionHidden(logical, !show);
        // A column shown again comes back at its kept width, not at nothing.
        if (show && columns->sectionSize(logical) < explorerColumn(key)->minimumWidth)
            columns->resizeSection(logical, explorerColumn(key)->width);
        // The space a hidden column frees goes to the name, and a returning column takes it back.
        if (auto* explorerHeader = qobject_cast<ExplorerHeaderView*>(columns)) explorerHeader->fitNameColumn();
    };
    apply(header);
    QStringList visible;
    // The list is rebuilt from the header after the change, in visual order. configureColumns only
    // asks whether a key is in it; the order comes from the saved layout.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int shown = header->logicalIndex(visual);
        if (!header->isSectionHidden(shown)) visible.append(explorerColumns().value(shown).key);
    }
    Defaults::standard().setStringList(visibleColumnsKey, visible);
    table->doItemsLayout();
    // A phone tab's table follows the same switch.
    if (AndroidBrowser* phone = activePhone())
        if (logical < phone->table->header()->count()) apply(phone->table->header());
    if (show) {
        // Bring the column into view when it lies beyond the right edge.
        const int left = header->sectionPosition(logical);
        const int right = left + header->sectionSize(logical);
        QScrollBar* bar = table->horizontalScrollBar();
        const int visibleWidth = table->viewport()->width();
        // With a view 800 wide at scroll 0, a column from 700 to 900 moves the bar to 100.
        if (right > bar->value() + visibleWidth) bar->setValue(right - visibleWidth);
        // Tested last so that a column wider than the view ends up showing its left edge.
        if (left < bar->value()) bar->setValue(left);
    }
}

QString Explorer::columnText(const Entry& entry, const QString& key) const {
    if (key == QLatin1String("name")) return entry.name();
    if (key == QLatin1String("modified")) return entry.modified ? formatDate(*entry.modified) : dash();
    if (key == QLatin1String("created")) return entry.created ? formatDate(*entry.created) : dash();
    if (key == QLatin1String("kind")) return entry.kind;
    if (key == QLatin1String("size")) {
        // A folder's size is left blank, while a file whose facts are unknown shows a dash, which
        // keeps the two apart.
        if (entry.directory) return {};
        return entry.factsUnknown ? dash() : formatByteCount(entry.size);
    }
    return {};
}

void Explorer::autosizeColumns() {
    if (viewMode != 6) return;
    // On a phone tab the phone table is fitted to the phone's items.
    AndroidBrowser* phone = activePhone();
    QHeaderView* header = phone ? phone->table->header() : table->header();
    const QFontMetrics metrics(systemFont(12));
    // Each shown column is measured over the full list of items, not just the rows in view, so the
    // cost grows with the folder. Hidden columns are skipped and keep their recorded widths.
    for (int logical = 0; logical < explorerColumns().size() && logical < header->count(); ++logical) {
        if (header->isSectionHidden(logical)) continue;
        const ExplorerColumn& column = explorerColumns()[logical];
        int widest = metrics.horizontalAdvance(column.title);
        if (phone) {
            for (const PhoneItem& item : std::as_const(phone->items))
                widest = std::max(widest, metrics.horizontalAdvance(phoneCellText(item, column.key)));
        } else {
            for (const Entry& entry : std::as_const(entries))
                widest = std::max(widest, metrics.horizontalAdvance(columnText(entry, column.key)));
        }
        // The padding is added before the minimum is applied: in Size a widest text of 40 gives 68
        // and is raised to 85, while 120 gives 148.
        const int width = std::max(column.minimumWidth, widest + (logical == 0 ? 48 : 28));
        if (auto* explorerHeader = qobject_cast<ExplorerHeaderView*>(header); explorerHeader && logical == 0) {
            // The name is fitted first and its lower limit set directly, because resizing the
            // later columns calls fitNameColumn, which may stretch the name from this limit but
            // not shrink it below.
            explorerHeader->nameWidth = width;
            explorerHeader->resizeSection(0, width);
        } else {
            header->resizeSection(logical, width);
        }
    }
}
