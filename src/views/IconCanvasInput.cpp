// Pointer input of the icon canvas: hover and tool tips, the selection rules of clicks, opening
// by double-click, dragging the selected tiles out, drops handed to the owner, and the context
// menu.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "chrome/ControlBuilders.h"
#include "media/AudioPreview.h"
#include "media/VideoPreview.h"
#include "platform/ModifierKeys.h"
#include "platform/Pasteboard.h"
#include "views/ExplorerIconView.h"

namespace {

// Ctrl (or Meta) toggles; Shift extends. Alt plays no part in clicks.
bool toggleHeld(Qt::KeyboardModifiers modifiers) { return ctrlHeld(modifiers); }
bool extendHeld(Qt::KeyboardModifiers modifiers) { return modifiers & Qt::ShiftModifier; }

}  // namespace

// ---------------------------------------------------------------- hover and tool tips

void ExplorerIconCanvas::mouseMoveEvent(QMouseEvent* event) {
    pointerInWindow = mapTo(window(), event->position().toPoint());
    updateHover(event->position());
    if (event->buttons() & Qt::LeftButton) mouseDragged(event->scenePosition());
    QWidget::mouseMoveEvent(event);
}

void ExplorerIconCanvas::leaveEvent(QEvent* event) {
    pointerInWindow.reset();
    updateHover(QPointF(-1, -1));
    QWidget::leaveEvent(event);
}

bool ExplorerIconCanvas::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<int> index = item(help->pos());
        if (!index) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(help->globalPos(), plainToolTipText(entries.at(*index).name()), this,
                           itemFrame(*index).toAlignedRect());
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The canvas's own navigation keys come before any shortcut of the same key.
        if (navigationOutcome(static_cast<QKeyEvent*>(event), IconSteps{}).used) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

IconKeyOutcome ExplorerIconCanvas::navigationOutcome(const QKeyEvent* event, IconSteps steps) const {
    const Qt::KeyboardModifiers held = event->modifiers();
    return iconNavigationKey(selectionState(), iconKeyOf(event->key()), toggleHeld(held), extendHeld(held),
                             held & Qt::AltModifier, int(entries.size()), steps);
}

// ---------------------------------------------------------------- clicks

void ExplorerIconCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    mouseDown(event->position(), event->scenePosition(), event->modifiers(), 1);
}

// Qt reports the second press of a double-click as an event of its own.
void ExplorerIconCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    event->accept();
    mouseDown(event->position(), event->scenePosition(), event->modifiers(), 2);
}

void ExplorerIconCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseUp();
    QWidget::mouseReleaseEvent(event);
}

void ExplorerIconCanvas::mouseDown(QPointF point, QPointF windowPoint, Qt::KeyboardModifiers modifiers,
                                   int clickCount) {
    setFocus(Qt::MouseFocusReason);
    typePrefix.clear();
    mouseDownLocation = windowPoint;
    pendingSingleClick.reset();
    draggingFiles = false;
    const std::optional<int> tile = item(point);
    const IconPressOutcome outcome =
        iconPress(selectionState(), tile, toggleHeld(modifiers), extendHeld(modifiers), clickCount);
    controlFocusMode = outcome.state.controlFocusMode;
    anchorIndex = outcome.state.anchorIndex;
    if (outcome.stopsPlayback) {
        AudioPreview::shared().stop();
        VideoPreview::shared().stop();
    }
    if (!outcome.mayDrag) mouseDownLocation.reset();
    pendingSingleClick = outcome.pendingSingleClick;
    if (outcome.commit) {
        commitSelection(outcome.state.selection, outcome.state.focusIndex);
    } else {
        focusIndex = outcome.state.focusIndex;
        QWidget::update();
    }
    if (outcome.open && owner && owner->onOpen) owner->onOpen(*outcome.open);
}

void ExplorerIconCanvas::mouseUp() {
    if (pendingSingleClick && !draggingFiles && *pendingSingleClick >= 0 && *pendingSingleClick < entries.size()) {
        const int tile = *pendingSingleClick;
        commitSelection({tile}, tile);
    }
    mouseDownLocation.reset();
    pendingSingleClick.reset();
}

// ---------------------------------------------------------------- dragging tiles out

void ExplorerIconCanvas::mouseDragged(QPointF windowPoint) {
    if (draggingFiles || !mouseDownLocation || selection.empty()) return;
    const bool remoteWriter = owner && owner->remoteDragWriter;
    for (const int index : selection) {
        if (index < 0 || index >= entries.size()) return;
        if (!entries.at(index).url.isLocalFile() && !remoteWriter) return;
    }
    if (!dragThresholdReached(*mouseDownLocation, windowPoint)) return;
    startFileDrag();
}

void ExplorerIconCanvas::startFileDrag() {
    const QPointF press = window() ? QPointF(mapFrom(window(), mouseDownLocation->toPoint())) : *mouseDownLocation;
    QList<int> local;
    QList<int> remote;
    QList<QUrl> files;
    for (const int index : selection) {
        if (index < 0 || index >= entries.size()) continue;
        if (!entries.at(index).url.isLocalFile()) {
            remote.append(index);
            continue;
        }
        local.append(index);
        files.append(entries.at(index).url);
    }
    // Phone entries travel only as their owner writes them; what it refuses to write (a storage,
    // anything while the phone is busy) is not dragged at all, never as its bare address.
    QMimeData* data = nullptr;
    if (!remote.isEmpty()) {
        data = owner && owner->remoteDragWriter ? owner->remoteDragWriter(remote) : nullptr;
    } else if (!files.isEmpty()) {
        data = new QMimeData;
        data->setUrls(files);
    }
    if (!data) return;
    QList<std::pair<QRectF, QIcon>> images;
    int k = 0;
    for (const int index : remote.isEmpty() ? local : remote)
        images.append({dragImageFrame(press, k++), icon(entries.at(index))});
    pendingSingleClick.reset();
    draggingFiles = true;

    // One picture of the pile: Qt drags one image, so the tiles' images are laid into it.
    QRectF bounds;
    for (const auto& image : images) bounds |= image.first;
    const qreal ratio = devicePixelRatioF();
    QPixmap pile((bounds.size() * ratio).toSize());
    pile.setDevicePixelRatio(ratio);
    pile.fill(Qt::transparent);
    {
        QPainter painter(&pile);
        for (const auto& [frame, picture] : images) picture.paint(&painter, frame.translated(-bounds.topLeft()).toRect());
    }

    QPointer<ExplorerIconCanvas> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(pile);
    drag->setHotSpot((press - bounds.topLeft()).toPoint());
    // Phone items can only be copied by other programs: they stay on the phone. The program's
    // own drop targets act on the records whatever the drag offers.
    const Qt::DropActions offered =
        remote.isEmpty() ? Qt::CopyAction | Qt::MoveAction | Qt::LinkAction : Qt::DropActions(Qt::CopyAction);
    runDrag(drag, offered, Qt::IgnoreAction);
    // The destination and the window's later refresh do the work; the canvas only settles.
    if (!self) return;
    mouseDownLocation.reset();
    pendingSingleClick.reset();
    draggingFiles = false;
}

// ---------------------------------------------------------------- drops

// The owner plans every drop; the canvas keeps no drop state. A drag of the registered types is
// let in at once, so that the later moves (over a folder tile, say) are offered too.
void ExplorerIconCanvas::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data || (!data->hasUrls() && !data->hasFormat(QStringLiteral("local.tarnwell.phone-items")))) {
        event->ignore();
        return;
    }
    event->accept();
    const Qt::DropAction operation =
        owner && owner->onDropOperation ? owner->onDropOperation(event) : Qt::IgnoreAction;
    event->setDropAction(operation);
}

void ExplorerIconCanvas::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropAction operation =
        owner && owner->onDropOperation ? owner->onDropOperation(event) : Qt::IgnoreAction;
    if (operation == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(operation);
    event->accept();
}

void ExplorerIconCanvas::dragLeaveEvent(QDragLeaveEvent* event) {
    if (owner && owner->onDropExit) owner->onDropExit();
    QWidget::dragLeaveEvent(event);
}

void ExplorerIconCanvas::dropEvent(QDropEvent* event) {
    const bool performed = owner && owner->onPerformDrop && owner->onPerformDrop(event);
    if (performed) event->acceptProposedAction();
    else event->ignore();
    // The drag is over for this target, whatever became of it.
    if (owner && owner->onDropExit) owner->onDropExit();
}

// ---------------------------------------------------------------- context menu

void ExplorerIconCanvas::contextMenuEvent(QContextMenuEvent* event) {
    // The menu key names no point: it speaks of the selection as it is.
    const std::optional<int> tile =
        event->reason() == QContextMenuEvent::Mouse ? item(event->pos()) : std::optional<int>();
    setFocus(Qt::PopupFocusReason);
    if (tile && !selection.count(*tile)) {
        anchorIndex = *tile;
        commitSelection({*tile}, *tile);
    }
    event->accept();
    if (!owner || !owner->onContextMenu) return;
    QMenu* menu = owner->onContextMenu(tile, event);
    if (!menu) return;
    // Each request builds its menu anew; it goes when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
