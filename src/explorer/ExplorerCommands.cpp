// Enabling of the command bar, and the pointer hover of rows, tabs and buttons.
#include "explorer/Explorer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLayout>

#include "chrome/ControlBuilders.h"
#include "chrome/TabView.h"
#include "explorer/FileTable.h"
#include "navpane/PlacesTable.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneTable.h"
#include "platform/Dispatch.h"

// Keeps the command bar in step with the selection, and the hover highlight in step with the
// pointer. The button states are worked out afresh from the selection, the busy state and the
// active tab, so they can be asked for after any change. Hover runs separately: updatePointer
// tests one window point against the rows, tabs and registered buttons and remembers it, and
// scheduleHoverRefresh replays that point once the layout has settled, for when things move under
// a still pointer.
void Explorer::updateActionState() {
    const int selection = selectedCount();
    const bool hasSelection = selection > 0;
    auto setEnabled = [this](const char* key, bool enabled) {
        if (FlatButton* button = actionButtons.value(key)) button->setEnabled(enabled);
    };
    for (const char* key : {"cut", "copy", "trash"}) setEnabled(key, hasSelection && !busy());
    setEnabled("rename", selection == 1 && !busy());
    setEnabled("paste", canPaste());
    setEnabled("new", !busy());
    if (FlatButton* pin = actionButtons.value("pin")) {
        // Both walk the whole selection: a take-in into a large one updates them often.
        const QList<QUrl> targets = pinTargets();
        const QString title = pinActionTitle(targets);
        pin->setEnabled(!targets.isEmpty());
        // The title from pinActionTitle decides the label too, so a change to its leading "Unpin"
        // would leave the button saying "Pin folder".
        pin->setTitle(title.startsWith(QLatin1String("Unpin")) ? QStringLiteral("Unpin") : QStringLiteral("Pin folder"));
        setPlainToolTip(pin, title);
    }
    if (FlatButton* details = actionButtons.value("details")) details->setChecked(detailsVisible);
    if (current().scheme() == QLatin1String("android")) {
        // A phone tab without its browser keeps the local results above.
        if (androidViews.value(tabs.value(active, tabs.first()).id)) updatePhoneChrome();
        return;
    }
    if (FlatButton* trash = actionButtons.value("trash")) setPlainToolTip(trash, QStringLiteral("Move to Trash · Delete"));
}

namespace {

// True when the point (in window coordinates) lies on the visible part of `view`.
bool pointerIsOver(const QWidget* view, const QWidget* window, const QPoint& point) {
    // The point can only be mapped if the view sits in this same window, so that is checked before
    // mapFrom.
    if (!view || !view->isVisibleTo(window) || !view->isVisible() || view->window() != window) return false;
    const QPoint local = view->mapFrom(window, point);
    // The visible region leaves out what a scroll area clips, so a tab or button scrolled out of
    // sight is not hovered.
    return view->visibleRegion().contains(local);
}

void setHoveredRow(QAbstractItemView* table, int row) {
    // An unset property reads as 0, so without the isValid test a first hover of row 0 would pass
    // for no change and never be drawn.
    if (table->property("hoveredRow").toInt() == row && table->property("hoveredRow").isValid()) return;
    table->setProperty("hoveredRow", row);
    table->viewport()->update();
}

}  // namespace

void Explorer::updatePointer(std::optional<QPoint> point) {
    const bool key = isActiveWindow();
    // An inactive window hovers nothing, and the point is forgotten as well: a later refresh finds
    // no hover until a new point is given.
    const std::optional<QPoint> effective = key ? point : std::nullopt;
    lastPointerPoint = effective;

    QList<QAbstractItemView*> tables = {table, sidebar};
    if (AndroidBrowser* phone = activePhone()) tables.append(phone->table);
    for (QAbstractItemView* view : tables) {
        int hovered = -1;
        if (effective && pointerIsOver(view->viewport(), this, *effective)) {
            const QModelIndex index = view->indexAt(view->viewport()->mapFrom(this, *effective));
            hovered = index.isValid() ? index.row() : -1;
        }
        setHoveredRow(view, hovered);
    }
    for (ExplorerTabView* view : tabViews)
        view->setHovering(effective && pointerIsOver(view, this, *effective));
    for (FlatButton* button : hoverButtons.members()) {
        const bool over = effective && button->isEnabled() && button->windowOpacity() > 0 &&
                          pointerIsOver(button, this, *effective);
        button->setHovering(over);
    }
}

void Explorer::scheduleHoverRefresh() {
    if (hoverRefreshQueued) return;
    hoverRefreshQueued = true;
    Dispatch::onMainFor(this, [this] {
        // Cleared before the work, so a request made during the update queues another pass instead
        // of being lost.
        hoverRefreshQueued = false;
        // Pending geometry is applied first; otherwise the point would be tested against the old
        // positions.
        if (layout()) layout()->activate();
        updatePointer(lastPointerPoint);
    });
}
