// Reordering the Quick access pins by dragging them within the navigation pane, in this window
// or from the pane of another window of the program. The new order reaches every window through
// the pin store's change notification.
#include "explorer/Explorer.h"

#include <QLabel>
#include <QMimeData>

#include "navpane/PinnedStore.h"
#include "navpane/PlacesTable.h"
#include "navpane/SidebarPinLayout.h"
#include "platform/NativePath.h"

SidebarPinLayout Explorer::sidebarPinLayout() const { return SidebarPinLayout::of(places, sidebarDepths); }

std::optional<QUrl> Explorer::draggedPin(const QObject* source, const QMimeData* data) const {
    // Only a drag that started in a navigation pane of this process is trusted: Qt names a
    // source only for drags made here, and the pane writes nothing but the pin's path.
    const auto* table = qobject_cast<const PlacesTable*>(source);
    if (!table || !table->owner || !data) return std::nullopt;
    if (data->formats() != QStringList{PlacesTable::pinDragType()}) return std::nullopt;
    const QByteArray path = data->data(PlacesTable::pinDragType());
    if (!path.startsWith('/') || path.contains('\0')) return std::nullopt;
    const QUrl pin = urlFromNativePath(path);
    if (!table->owner->pins->contains(pin) || !pins->contains(pin)) return std::nullopt;
    return pin;
}

std::optional<int> Explorer::validatePinDrop(const QObject* source, const QMimeData* data, int row, bool onRow,
                                             int pointerY) {
    const std::optional<QUrl> pin = draggedPin(source, data);
    if (!pin) return std::nullopt;
    int above = row;
    if (onRow && row >= 0 && row < places.size()) {
        // Over the lower half of a row the drop goes above the next one.
        const QRect frame = sidebar->visualRect(sidebar->model()->index(row, 0));
        if (pointerY >= frame.top() + frame.height() / 2.0) above = row + 1;
    }
    const std::optional<SidebarPinLayout::Target> target = sidebarPinLayout().target(above);
    if (!target) return std::nullopt;
    const int position = int(pins->urls().indexOf(PinnedStore::canonical(*pin)));
    if (position < 0 || target->slot == position || target->slot == position + 1) return std::nullopt;
    return target->row;
}

bool Explorer::acceptPinDrop(const QObject* source, const QMimeData* data, int row) {
    const std::optional<QUrl> pin = draggedPin(source, data);
    if (!pin) return false;
    const std::optional<SidebarPinLayout::Target> target = sidebarPinLayout().target(row);
    if (!target) return false;
    // The pane is rebuilt by the store's notification, in this window as in every other.
    const bool moved = pins->move(*pin, target->slot);
    if (moved) status->setText(QStringLiteral("Quick access order saved"));
    return moved;
}

void Explorer::pinDragEnded() {
    syncSidebarSelection();
    scheduleHoverRefresh();
}
