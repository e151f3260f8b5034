// The command bar's drop-down menus (New, View, More) and the row-density commands.
#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QMenu>

#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "platform/PlatformNouns.h"

namespace {

// Every menu is built anew for its press and goes away once closed.
void popUp(QMenu* menu, QAbstractButton* sender) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(sender ? sender->mapToGlobal(QPoint(0, sender->height())) : QCursor::pos());
}

QAction* addItem(QMenu* menu, const QString& title, QObject* target, std::function<void()> action) {
    QAction* item = menu->addAction(title);
    QObject::connect(item, &QAction::triggered, target, std::move(action));
    return item;
}

QAction* addCheckItem(QMenu* menu, const QString& title, bool on, QObject* target, std::function<void()> action) {
    QAction* item = addItem(menu, title, target, std::move(action));
    item->setCheckable(true);
    item->setChecked(on);
    return item;
}

}  // namespace

QMenu* Explorer::makeViewMenu() {
    auto* menu = new QMenu(this);
    populateViewMenu(menu);
    addCheckItem(menu, QStringLiteral("Standard rows"), !compact, this, [this] { standardRows(); });
    addCheckItem(menu, QStringLiteral("Compact view"), compact, this, [this] { toggleCompact(); });
    addCheckItem(menu, QStringLiteral("Details pane"), detailsVisible, this, [this] { toggleDetails(); });
    addCheckItem(menu, QStringLiteral("Preview pane"), previewVisible, this, [this] { togglePreview(); });
    addCheckItem(menu, QStringLiteral("Hidden items"), showHidden, this, [this] { toggleHidden(); });
    return menu;
}

QMenu* Explorer::makeMoreMenu() {
    auto* menu = new QMenu(this);
    addItem(menu, QStringLiteral("Copy path"), this, [this] { copyPathAction(); });
    addItem(menu, PlatformNouns::showInFileViewer, this, [this] { revealAction(); });
    addItem(menu, QStringLiteral("Keyboard shortcuts"), this, [this] { helpAction(); });
    return menu;
}

QMenu* Explorer::makeNewMenu() {
    auto* menu = new QMenu(this);
    addItem(menu, QStringLiteral("Folder"), this, [this] { newFolder(); });
    addItem(menu, QStringLiteral("Text document"), this, [this] { newTextDocument(); });
    return menu;
}

void Explorer::viewMenu(QAbstractButton* sender) { popUp(makeViewMenu(), sender); }
void Explorer::moreMenu(QAbstractButton* sender) { popUp(makeMoreMenu(), sender); }
void Explorer::newMenu(QAbstractButton* sender) { popUp(makeNewMenu(), sender); }

void Explorer::standardRows() {
    // Also when the details view already shows: the list takes the focus and shows its selection.
    setViewMode(6, true);
    compact = true;
    toggleCompact();
}

void Explorer::toggleCompact() {
    if (viewMode != 6) setViewMode(6, true);
    scheduleHoverRefresh();
    compact = !compact;
    // The file table asks the window for each row's height (23 compact, 30 standard).
    reloadTable();
    phoneSetRowHeight(table->rowHeight());
}
