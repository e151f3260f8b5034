// Drops on the file list (details table or icon view): files are copied, moved or made into
// aliases by the PC modifier keys, into the folder under the pointer or the folder shown, with
// the target highlighted while they hover; phone items dragged from a phone tab of this program
// are downloaded there.
#include <QDropEvent>
#include <QMimeData>

#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/FileDropPlan.h"
#include "fileops/TransferProgressEdge.h"
#include "phone/PhoneClipboard.h"
#include "phone/PhoneTransfer.h"
#include "views/ExplorerIconView.h"

namespace {

// Whether the drag comes from a file list of this program (a drag of another program has no
// source here).
bool fromOwnFileList(const QObject* source) {
    for (const QObject* object = source; object; object = object->parent())
        if (object->inherits("FileTable") || object->inherits("ExplorerIconCanvas")) return true;
    return false;
}

// The list index under a drag, none over blank space; false when the drag lies outside the
// visible list. The icon view's drags arrive at its canvas, the table's at its viewport.
bool locateDrop(const Explorer& window, const QDropEvent* event, std::optional<int>& index) {
    const QPoint point = event->position().toPoint();
    if (window.viewMode == 6) {
        QWidget* viewport = window.table->viewport();
        if (!viewport->rect().contains(point)) return false;
        const int row = window.table->indexAt(point).row();
        if (row >= 0) index = row;
        return true;
    }
    ExplorerIconCanvas* canvas = window.iconView->fileCanvas;
    if (!window.iconView->scrollView->visibleRect().contains(point)) return false;
    index = window.iconView->dropIndex(canvas->mapTo(&window, point));
    return true;
}

// Phone records are taken only from drags of this program: another program could put any
// record under the type, and a download acts on the phone object the record names.
QList<PhoneItem> droppedPhoneItems(const QDropEvent* event) {
    if (!event->source()) return {};
    return PhoneClipboard::read(event->mimeData());
}

}  // namespace

std::optional<FileDropPlan> Explorer::fileDropPlan(const QDropEvent* event) const {
    if (busy() || !current().isLocalFile() || !event->mimeData()) return std::nullopt;
    std::optional<int> index;
    if (!locateDrop(*this, event, index)) return std::nullopt;
    QUrl folder = current();
    std::optional<int> row;
    if (index && *index >= 0 && *index < entries.size()) {
        const Entry& under = entries[*index];
        // A drop onto a file is refused, not sent to the folder shown.
        if (!under.directory || under.package) return std::nullopt;
        folder = under.url;
        row = *index;
    }
    return planFileDrop(event->mimeData()->urls(), folder, row, event->modifiers(), fromOwnFileList(event->source()),
                        event->possibleActions());
}

std::optional<QUrl> Explorer::phoneDropFolder(const QDropEvent* event) const {
    if (!current().isLocalFile() || busy() || droppedPhoneItems(event).isEmpty()) return std::nullopt;
    std::optional<int> index;
    if (!locateDrop(*this, event, index)) return std::nullopt;
    // Any folder under the pointer takes phone items, packages too.
    if (index && *index >= 0 && *index < entries.size() && entries[*index].directory) return entries[*index].url;
    return current();
}

bool Explorer::canDrop(const QDropEvent* event) const { return phoneDropFolder(event) || fileDropPlan(event); }

Qt::DropAction Explorer::dropOperation(QDropEvent* event) {
    if (phoneDropFolder(event)) return Qt::CopyAction;
    const std::optional<FileDropPlan> plan = fileDropPlan(event);
    if (!plan) {
        clearFileDropHighlight();
        return Qt::IgnoreAction;
    }
    if (viewMode == 6) table->setDropRow(plan->row.value_or(-1));
    else iconView->showDropTarget(plan->row);
    return plan->operation;
}

bool Explorer::performDrop(QDropEvent* event) {
    bool started = false;
    if (const std::optional<QUrl> folder = phoneDropFolder(event)) {
        started = downloadDroppedPhoneItems(droppedPhoneItems(event), *folder);
        if (started) event->setDropAction(Qt::CopyAction);
    } else if (const std::optional<FileDropPlan> plan = fileDropPlan(event)) {
        // Planned again at the release, with the keys held then.
        event->setDropAction(plan->operation);
        if (plan->operation == Qt::LinkAction) createAliases(plan->urls, plan->folder);
        else transfer(plan->urls, plan->operation == Qt::MoveAction, plan->folder);
        started = true;
    }
    clearFileDropHighlight();
    return started;
}

bool Explorer::downloadDroppedPhoneItems(const QList<PhoneItem>& items, const QUrl& folder) {
    if (items.isEmpty() || busy()) return false;
    beginBusy(BusyWork::transfer);
    transferProgress->begin();
    const std::shared_ptr<PhoneTransfer> download = PhoneTransfer::create();
    QPointer<Explorer> weak(this);
    download->progress = [weak](double fraction) {
        if (weak) weak->transferProgress->update(fraction);
    };
    download->download(items, folder, [weak](const std::optional<QString>& failure) {
        if (!weak) return;
        weak->endBusy(BusyWork::transfer);
        weak->transferProgress->finish();
        weak->refresh();
        if (failure) weak->showError(QStringLiteral("Copy from phone"), *failure);
    });
    return true;
}

void Explorer::clearFileDropHighlight() {
    if (table) table->setDropRow(std::nullopt);
    if (iconView) iconView->showDropTarget(std::nullopt);
}
