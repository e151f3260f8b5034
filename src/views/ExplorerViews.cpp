// A window's view modes: the view-size slider, the View menu's mode items, Control with the
// wheel, and keeping the icon view in step with the details table, which holds the selection
// in every mode.
#include <QAction>
#include <QGridLayout>
#include <QItemSelection>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QWheelEvent>

#include "chrome/ControlBuilders.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "explorer/TableSelection.h"
#include "media/VideoPreview.h"
#include "phone/AndroidBrowser.h"
#include "platform/ModifierKeys.h"
#include "views/ExplorerIconView.h"
#include "views/ViewModes.h"

namespace {

// The part of a widget its ancestors leave visible, in its own coordinates.
QRect clippedRect(const QWidget* widget) {
    QRect visible = widget->rect();
    QPoint offset;
    // Each parent's rectangle is shifted back into the widget's own coordinates before it is
    // intersected. A 300 by 2000 widget at y -500 in a parent 400 high gets offset -500, so only
    // its rows 500 to 899 remain. The walk ends at the window, whose position is in screen
    // coordinates.
    for (const QWidget* child = widget; child->parentWidget() && !child->isWindow(); child = child->parentWidget()) {
        offset += child->pos();
        visible &= child->parentWidget()->rect().translated(-offset);
    }
    return visible;
}

bool isPhone(const QUrl& url) { return url.scheme() == QLatin1String("android"); }

// The view-size slider: a thin track, a round knob and a tick under each of its ten stops.
class ViewSizeSlider : public QSlider {
public:
    ViewSizeSlider() : QSlider(Qt::Horizontal) {
        // The handle's vertical margin of -5 pixels lets the 14-pixel knob overhang the 4-pixel
        // groove equally on both sides: (14 - 4) / 2 = 5.
        setStyleSheet(QStringLiteral(
            "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: rgba(255, 255, 255, 56); }"
            "QSlider::sub-page:horizontal { border-radius: 2px; background: rgba(255, 255, 255, 110); }"
            "QSlider::handle:horizontal { width: 14px; height: 14px; margin: -5px 0; border-radius: 7px;"
            " background: rgb(232, 232, 236); }"));
        setFixedHeight(22);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QSlider::paintEvent(event);
        QPainter painter(this);
        // Must equal the handle width in the style sheet, or the ticks drift away from the knob's
        // centre.
        const double knob = 14;
        const double span = width() - knob;
        const int stops = maximum() - minimum();
        // The test on stops also keeps an empty range from dividing by zero below.
        for (int stop = 0; stop <= stops && stops > 0; ++stop) {
            // The knob's centre travels from half a knob inside the left edge to half a knob
            // inside the right. At width 140 with stops 0 to 9 the span is 126, so the ticks stand
            // 14 pixels apart, at 7, 21 and so on up to 133.
            const double x = knob / 2 + span * stop / stops;
            painter.fillRect(QRectF(x - 0.5, height() - 4, 1, 3), QColor(255, 255, 255, 70));
        }
    }
};

}  // namespace

void Explorer::configureIconView(QWidget* surface) {
    if (auto* grid = qobject_cast<QGridLayout*>(surface->layout())) grid->addWidget(iconView, 0, 0);
    // The tiles keep 8 pixels from the sides of the file area.
    iconView->setContentsMargins(8, 0, 8, 0);
    iconView->hide();

    // The icon view keeps these callbacks, so they hold a guarded pointer and do nothing once the
    // window is gone.
    QPointer<Explorer> weak(this);
    iconView->onSelectionChanged = [weak](const IndexSet& selection) {
        // The flag is shared with syncIconView. It drops changes reported while the table's
        // selection is being copied into the tiles, and makes syncIconView return at once while a
        // tile selection is being copied into the table; without it the two could call each other
        // in a loop.
        if (!weak || weak->synchronizingIconSelection) return;
        weak->synchronizingIconSelection = true;
        selectExactly(weak->table, selection);
        weak->synchronizingIconSelection = false;
        weak->updateSelectionStatus();
    };
    // The selection is already in the table: opening acts on it.
    iconView->onOpen = [weak](int) {
        if (weak) weak->openSelected();
    };
    // The tile index can be ignored because the canvas selects an unselected tile under the
    // pointer before it asks for the menu. A null result shows no menu.
    iconView->onContextMenu = [weak](std::optional<int>, QContextMenuEvent*) -> QMenu* {
        return weak ? weak->contextMenu() : nullptr;
    };
    iconView->onKeyDown = [weak](QKeyEvent* event) { return weak && weak->handle(event); };
    iconView->onMouseWheel = [weak](QWheelEvent* event) { return weak && weak->handleViewSizeWheel(event); };
    iconView->onDropOperation = [weak](QDropEvent* event) {
        return weak ? weak->dropOperation(event) : Qt::IgnoreAction;
    };
    // The canvas calls this after a drop as well as when a drag leaves, so the highlight is
    // cleared either way.
    iconView->onDropExit = [weak] {
        if (weak) weak->clearFileDropHighlight();
    };
    iconView->onPerformDrop = [weak](QDropEvent* event) { return weak && weak->performDrop(event); };
}

// Mode 6 is the details table, so the hidden tiles are left stale there; setViewMode calls this
// again when an icon mode is chosen.
void Explorer::syncIconView() {
    if (viewMode == 6 || synchronizingIconSelection) return;
    synchronizingIconSelection = true;
    iconView->update(entries, selectedRows(table), viewMode, extraLargeIconSize);
    synchronizingIconSelection = false;
}

void Explorer::setViewMode(int mode, bool focus) {
    // Modes run from 1 to 8; anything else leaves the view untouched.
    if (mode < 1 || mode > 8) return;
    // The inline video lies over a row or a tile of the view being left.
    if (mode != viewMode && VideoPreview::shared().url()) VideoPreview::shared().stop();
    // Set before the calls below, since the slider update and syncIconView both read it.
    viewMode = mode;
    updateViewSizeSlider();
    if (isPhone(current())) {
        // The phone browser shows its own table or icon view in the chosen mode.
        if (fileListScroll) fileListScroll->hide();
        iconView->hide();
        if (AndroidBrowser* phone = activePhone()) phone->applyViewMode(focus);
        return;
    }
    if (fileListScroll) fileListScroll->setVisible(mode == 6);
    iconView->setVisible(mode != 6);
    // A view that was hidden takes its size now, so the tiles lay out and scroll for it.
    if (QWidget* area = iconView->parentWidget(); area && area->layout()) area->layout()->activate();
    setKeyboardFocusRow(std::nullopt);
    syncIconView();
    if (focus) focusFileList();
    scheduleHoverRefresh();
    // Scrolling comes last, once the shown view has its size and the tiles their entries. With
    // nothing selected the scroll position is left alone.
    const std::optional<int> lowest = lowestSelectedRow(table);
    if (!lowest) return;
    if (mode == 6) table->scrollTo(table->model()->index(*lowest, 0));
    else iconView->scrollToItem(*lowest);
}

void Explorer::updateViewSizeSlider() {
    if (!viewSizeSlider) return;
    // Without the blocker, setValue would emit valueChanged and run changeViewSize, which calls
    // setViewMode again from inside its own update.
    const QSignalBlocker quiet(viewSizeSlider);
    viewSizeSlider->setValue(viewSizeSliderPosition(viewMode, extraLargeIconSize));
    setPlainToolTip(viewSizeSlider, viewSizeToolTip(viewMode, extraLargeIconSize));
}

QWidget* Explorer::makeViewSizeControl() {
    viewSizeSlider = new ViewSizeSlider;
    // Ten positions, which must stay within what viewSizeStop and viewSizeSliderPosition
    // translate.
    viewSizeSlider->setRange(0, 9);
    viewSizeSlider->setSingleStep(1);
    viewSizeSlider->setPageStep(1);
    viewSizeSlider->setTickPosition(QSlider::TicksBelow);
    viewSizeSlider->setTickInterval(1);
    // The view follows the knob while it is dragged, not only on release.
    viewSizeSlider->setTracking(true);
    viewSizeSlider->setFixedWidth(140);
    viewSizeSlider->setFocusPolicy(Qt::NoFocus);
    viewSizeSlider->setAccessibleName(QStringLiteral("File view and icon size"));
    QPointer<Explorer> weak(this);
    connect(viewSizeSlider, &QSlider::valueChanged, this, [weak](int position) {
        if (weak) weak->changeViewSize(position);
    });
    const auto symbolView = [](const char* name, const QString& description) {
        auto* view = new QLabel;
        view->setFixedSize(14, 14);
        view->setPixmap(symbol(name, muted).pixmap(QSize(14, 14)));
        view->setAccessibleName(description);
        return view;
    };
    QWidget* details = symbolView("list.bullet", QStringLiteral("Details"));
    QWidget* largest = symbolView("square.grid.2x2", QStringLiteral("Largest icons"));
    // Places the knob at the current mode; the signal is already connected, but the update blocks
    // it, so building the control changes no view.
    updateViewSizeSlider();
    QWidget* control = stack({details, viewSizeSlider, largest}, 6);
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return control;
}

void Explorer::changeViewSize(int position) {
    const ViewSizeStop stop = viewSizeStop(position);
    // A stop without a size of its own keeps the current extra large size, so that size is still
    // there when the user returns to it.
    const double size = stop.extraLargeSize.value_or(extraLargeIconSize);
    if (stop.mode == viewMode && size == extraLargeIconSize) return;
    // Stored before setViewMode, which reads it for the knob position and the tiles. When only the
    // size differs the mode stays the same, so an inline video is not stopped.
    extraLargeIconSize = size;
    // The slider keeps the keyboard focus where it is.
    setViewMode(stop.mode, false);
}

void Explorer::chooseViewMode(int mode) { setViewMode(mode, true); }

void Explorer::populateViewMenu(QMenu* menu) {
    QPointer<Explorer> weak(this);
    for (int mode = 1; mode <= 8; ++mode) {
        QAction* item = menu->addAction(explorerViewNames().value(mode));
        item->setData(mode);
        item->setCheckable(true);
        item->setChecked(viewMode == mode);
        // The digit keys have consecutive codes, so mode 6 gets Ctrl+Shift+6.
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_0 + mode)));
        connect(item, &QAction::triggered, this, [weak, mode] {
            if (weak) weak->chooseViewMode(mode);
        });
    }
    menu->addSeparator();
    QMenu* columns = columnsMenu(menu);
    menu->addMenu(columns);
    menu->addSeparator();
}

// Returns true when the wheel event was used here, and false when the caller should let it scroll
// as usual.
bool Explorer::handleViewSizeWheel(QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const Qt::KeyboardModifiers modifiers = wheel->modifiers();
    if (!ctrlHeld(modifiers) || (modifiers & Qt::AltModifier)) return false;
    QWidget* target = viewMode == 6 ? (fileListScroll ? fileListScroll : table) : iconView;
    if (!target || !target->isVisible()) return false;
    // The position is mapped from the screen because the event may have been delivered to another
    // widget. Testing against the clipped rectangle ignores parts of the view that its ancestors
    // cut off.
    const QPoint point = target->mapFromGlobal(wheel->globalPosition().toPoint());
    if (!clippedRect(target).contains(point)) return false;
    // Pixel deltas are used as they come when the device reports them. Otherwise the angle is
    // divided by 120, so one ordinary wheel notch gives 1 and two notches back give -2.
    const QPointF delta = wheel->pixelDelta().isNull() ? QPointF(wheel->angleDelta()) / 120.0 : QPointF(wheel->pixelDelta());
    if (const std::optional<int> next = wheelStepMode(viewMode, delta.y())) setViewMode(*next, true);
    // The event counts as used even when no step results, so the list does not scroll while
    // Control is held.
    return true;
}
