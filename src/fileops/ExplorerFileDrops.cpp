// Files dropped on the file list: where they would land and how (copy, move or link), the
// highlighted target while they hover, and the copy or move when they are released.
#include <QDropEvent>
#include <QMimeData>

#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/FileDropPlan.h"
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
bool locateDrop(Explorer& window, const QDropEvent* event, std::optional<int>& index) {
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

std::optional<FileDropPlan> fileDropPlan(Explorer& window, const QDropEvent* event) {
    if (window.busy() || !window.current().isLocalFile() || !event->mimeData()) return std::nullopt;
    QList<QUrl> urls;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) urls.append(url);
    if (urls.isEmpty()) return std::nullopt;
    std::optional<int> index;
    if (!locateDrop(window, event, index)) return std::nullopt;
    FileDropPlan plan;
    plan.urls = urls;
    plan.folder = window.current();
    if (index && *index >= 0 && *index < window.entries.size()) {
        const Entry& under = window.entries[*index];
        // A drop onto a file is refused, not sent to the folder shown.
        if (!under.directory || under.package) return std::nullopt;
        plan.folder = under.url;
        plan.row = *index;
    }
    plan.operation = fileDropOperation(event->modifiers(), fromOwnFileList(event->source()));
    if (!(event->possibleActions() & plan.operation)) return std::nullopt;
    if (!fileDropFits(plan.urls, plan.folder, plan.operation)) return std::nullopt;
    return plan;
}

}  // namespace

Qt::DropAction Explorer::dropOperation(QDropEvent* event) {
    const std::optional<FileDropPlan> plan = fileDropPlan(*this, event);
    // Aliases come with their own command; until then a linking drop is refused.
    if (!plan || plan->operation == Qt::LinkAction) {
        clearFileDropHighlight();
        return Qt::IgnoreAction;
    }
    if (viewMode != 6) iconView->showDropTarget(plan->row);
    return plan->operation;
}

bool Explorer::performDrop(QDropEvent* event) {
    // Planned again at the release, with the keys held then.
    const std::optional<FileDropPlan> plan = fileDropPlan(*this, event);
    clearFileDropHighlight();
    if (!plan || plan->operation == Qt::LinkAction) return false;
    event->setDropAction(plan->operation);
    transfer(plan->urls, plan->operation == Qt::MoveAction, plan->folder);
    return true;
}

void Explorer::clearFileDropHighlight() {
    if (iconView) iconView->showDropTarget(std::nullopt);
}
