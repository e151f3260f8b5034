// Drops on the file list (details table or icon view): files are copied, moved or made into
// aliases by the PC modifier keys into the folder under the pointer or the folder shown; phone
// items dragged from a phone tab of this program are downloaded there.
#include "explorer/Explorer.h"

#include <QDropEvent>
#include <QMimeData>

#include "explorer/FileTable.h"
#include "fileops/FileDropPlan.h"
#include "fileops/PhoneDrops.h"
#include "fileops/TransferProgressEdge.h"
#include "views/ExplorerIconView.h"

namespace {

// Where a drag is over the list: refused outside the list's visible part; else the index of the
// item under the pointer, -1 over no item.
std::optional<int> dropIndex(const Explorer& window, const QDropEvent* event) {
    const QPoint point = event->position().toPoint();
    if (window.viewMode == 6) {
        // The table takes its drags on its viewport.
        if (!window.table->viewport()->rect().contains(point)) return std::nullopt;
        return window.table->indexAt(point).row();
    }
    // The icon view takes its drags on its canvas.
    const QPoint inWindow = window.iconView->fileCanvas->mapTo(&window, point);
    const QWidget* visible = window.iconView->scrollView->viewport();
    if (!visible->rect().contains(visible->mapFrom(&window, inWindow))) return std::nullopt;
    return window.iconView->dropIndex(inWindow).value_or(-1);
}

// Whether a drag started in a file table or an icon view of one of our windows.
bool fromOwnFileList(const QObject* source) {
    for (const QObject* object = source; object; object = object->parent())
        if (qobject_cast<const FileTable*>(object) || qobject_cast<const ExplorerIconView*>(object)) return true;
    return false;
}

}  // namespace

std::optional<FileDropPlan> Explorer::fileDropPlan(const QDropEvent* event) const {
    if (busy() || !event->mimeData() || !event->mimeData()->hasUrls()) return std::nullopt;
    const std::optional<int> index = dropIndex(*this, event);
    if (!index) return std::nullopt;
    QUrl folder = current();
    std::optional<int> row;
    if (*index >= 0 && *index < entries.size()) {
        const Entry& entry = entries[*index];
        // A drop onto a file is refused rather than sent to the folder shown.
        if (!entry.directory || entry.package) return std::nullopt;
        folder = entry.url;
        row = *index;
    }
    return planFileDrop(event->mimeData()->urls(), folder, row, event->modifiers(), fromOwnFileList(event->source()),
                        event->possibleActions());
}

std::optional<QUrl> Explorer::phoneDropFolder(const QDropEvent* event) const {
    if (!current().isLocalFile() || busy()) return std::nullopt;
    // Phone records are taken only from our own drags: another program could put any record
    // under the type, and a download acts on the phone the record names.
    if (!event->source() || !carriesPhoneItems(event->mimeData())) return std::nullopt;
    const std::optional<int> index = dropIndex(*this, event);
    if (!index) return std::nullopt;
    if (*index >= 0 && *index < entries.size() && entries[*index].directory) return entries[*index].url;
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
        started = downloadDroppedPhoneItems(event->mimeData(), *folder);
    } else if (const std::optional<FileDropPlan> plan = fileDropPlan(event)) {
        // Decided anew with the keys held at the release, not taken from the last feedback.
        if (plan->operation == Qt::LinkAction) createAliases(plan->urls, plan->folder);
        else transfer(plan->urls, plan->operation == Qt::MoveAction, plan->folder);
        started = true;
    }
    clearFileDropHighlight();
    return started;
}

void Explorer::clearFileDropHighlight() {
    if (table) table->setDropRow(std::nullopt);
    if (iconView) iconView->showDropTarget(std::nullopt);
}
