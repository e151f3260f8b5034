// Cut, move and drops on the phone. Phone items move on the phone itself, never by copying
// and deleting: a cut puts their records on the clipboard, and a paste or a drop of records on
// a phone folder asks the phone to move each one, once the destination was checked. Files of
// the computer dropped on the browser are sent to the phone.
#include "phone/AndroidBrowser.h"

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>

#include "explorer/Explorer.h"
#include "fileops/TransferProgressEdge.h"
#include "phone/PhoneBridge.h"
#include "phone/PhoneClipboard.h"
#include "phone/PhoneTable.h"
#include "platform/Pasteboard.h"
#include "views/ExplorerIconView.h"

namespace {

// Moves `moving` from `index` on, one request at a time; the first failure ends the run and
// keeps what moved before it.
void moveFrom(const QPointer<AndroidBrowser>& browser, const QPointer<Explorer>& window, const QList<PhoneItem>& moving,
              int index, const PhoneItem& target) {
    if (!browser) return;
    const auto end = [window] {
        if (!window) return;
        window->endBusy(BusyWork::transfer);
        window->transferProgress->finish();
    };
    if (index >= moving.size()) {
        end();
        browser->unlock(QStringLiteral("Moved"));
        browser->reload();
        return;
    }
    const PhoneItem& item = moving[index];
    browser->status->setText(QStringLiteral("Moving ") + item.name + QStringLiteral("\u2026"));
    browser->updateChrome();
    PhoneBridge::run({QStringLiteral("move"), QString::number(item.id), QString::number(target.storage),
                      QString::number(target.id)},
                     {}, [browser, window, moving, index, target, end](const PhoneReply& reply) {
                         if (!browser) {
                             // Nobody is left to go on; the window must not stay busy for it.
                             end();
                             return;
                         }
                         if (reply.error) {
                             end();
                             browser->unlock(*reply.error);
                             return;
                         }
                         if (window) window->transferProgress->update(double(index + 1) / double(moving.size()));
                         moveFrom(browser, window, moving, index + 1, target);
                     });
}

// Phone records are taken only from drags of this program: another program could put any
// record under the type, and a move acts on whatever phone object the record names.
QList<PhoneItem> draggedPhoneItems(const QDropEvent* event) {
    if (!event->source()) return {};
    return PhoneClipboard::read(event->mimeData());
}

QList<QUrl> draggedFiles(const QDropEvent* event) {
    QList<QUrl> files;
    if (!event->mimeData()) return files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files.append(url);
    return files;
}

}  // namespace

void AndroidBrowser::cutFiles() {
    if (!canCopyFiles()) return;
    auto* data = new QMimeData;
    PhoneClipboard::write(*data, selectedItems());
    Pasteboard::general().writeData(data);
    updateChrome();
}

void AndroidBrowser::moveItems(const QList<PhoneItem>& moving, const PhoneItem& target,
                               const QList<PhoneItem>& parents) {
    if (busy || moving.isEmpty()) return;
    for (const PhoneItem& item : moving) {
        const bool above = std::any_of(parents.begin(), parents.end(), [&item](const PhoneItem& parent) {
            return parent.id == item.id && parent.storage == item.storage;
        });
        if (above || item.id == target.id) {
            unlock(QStringLiteral("A folder cannot be moved into itself or its descendants."));
            return;
        }
    }
    lock(QStringLiteral("Checking destination\u2026"));
    QPointer<AndroidBrowser> weak(this);
    PhoneBridge::run({QString::number(target.storage), QString::number(target.id)}, {},
                     [weak, moving, target](const PhoneReply& reply) {
                         if (!weak) return;
                         if (reply.error) {
                             weak->unlock(*reply.error);
                             return;
                         }
                         // Also refuses a move into the folder that holds the item already.
                         for (const PhoneItem& listed : reply.items.value_or(QList<PhoneItem>()))
                             for (const PhoneItem& item : moving)
                                 if (item.name == listed.name) {
                                     weak->unlock(QStringLiteral(
                                         "An item with that name already exists. Nothing was moved."));
                                     return;
                                 }
                         const QPointer<Explorer> window = weak->owner;
                         if (window) {
                             window->beginBusy(BusyWork::transfer);
                             window->transferProgress->begin();
                         }
                         moveFrom(weak, window, moving, 0, target);
                     });
}

std::optional<AndroidBrowser::DropTarget> AndroidBrowser::dropTarget(const QDropEvent* event) const {
    if (busy || history.isEmpty()) return std::nullopt;
    const QPoint point = event->position().toPoint();
    std::optional<int> row;
    if (!owner || owner->viewMode != 6) {
        row = icons->dropIndex(icons->fileCanvas->mapTo(icons->window(), point));
    } else {
        const QModelIndex index = table->indexAt(point);
        if (index.isValid()) row = index.row();
    }
    if (row && *row >= 0 && *row < items.size() && items[*row].folder) {
        const PhoneItem& folder = items[*row];
        return DropTarget{folder, pathTo(folder)};
    }
    return DropTarget{history.last(), history};
}

Qt::DropAction AndroidBrowser::dropOperation(QDropEvent* event) {
    const std::optional<DropTarget> target = dropTarget(event);
    Qt::DropAction operation = Qt::IgnoreAction;
    if (target) {
        if (!draggedPhoneItems(event).isEmpty()) operation = Qt::MoveAction;
        else if (!draggedFiles(event).isEmpty()) operation = Qt::CopyAction;
    }
    // The folder a drop would go into is marked: a folder row or tile, else the whole table.
    std::optional<int> marked;
    if (operation != Qt::IgnoreAction && target->folder.id != history.last().id) {
        for (int row = 0; row < items.size() && !marked; ++row)
            if (items[row].id == target->folder.id && items[row].storage == target->folder.storage) marked = row;
    }
    const bool details = owner && owner->viewMode == 6;
    table->setDropRow(operation == Qt::IgnoreAction || !details ? std::nullopt : std::optional<int>(marked.value_or(-1)));
    icons->showDropTarget(operation == Qt::IgnoreAction || details ? std::nullopt : marked);
    return operation;
}

bool AndroidBrowser::performPhoneDrop(QDropEvent* event) {
    const std::optional<DropTarget> target = dropTarget(event);
    table->setDropRow(std::nullopt);
    icons->showDropTarget(std::nullopt);
    if (!target) return false;
    if (const QList<PhoneItem> moving = draggedPhoneItems(event); !moving.isEmpty()) {
        event->setDropAction(Qt::MoveAction);
        moveItems(moving, target->folder, target->parents);
        return true;
    }
    if (const QList<QUrl> files = draggedFiles(event); !files.isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        upload(files, target->folder);
        return true;
    }
    return false;
}

std::optional<PhoneDragPromise> AndroidBrowser::pasteboardWriterForRow(int row) {
    if (busy || row < 0 || row >= items.size() || items[row].id == phoneRootId) return std::nullopt;
    return PhoneDragPromise(items[row]);
}

QMimeData* AndroidBrowser::dragData(const QList<int>& rows) {
    QList<PhoneItem> dragged;
    for (const int row : rows)
        if (const std::optional<PhoneDragPromise> promise = pasteboardWriterForRow(row))
            dragged.append(promise->item());
    if (dragged.isEmpty()) return nullptr;
    return new PhoneDragData(dragged, dragDownloadReport());
}

Qt::DropAction AndroidBrowser::validateTableDrop(QDropEvent* event, int) { return dropOperation(event); }

bool AndroidBrowser::acceptTableDrop(QDropEvent* event, int) { return performPhoneDrop(event); }
