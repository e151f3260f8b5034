// The window's sort key, direction and grouping: the Sort menu, its commands and header clicks.
#include "explorer/Explorer.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QMenu>

#include "explorer/FileTable.h"
#include "explorer/SortOrder.h"
#include "phone/AndroidBrowser.h"
#include "platform/Defaults.h"

void Explorer::sortEntries() {
    ::sortEntries(entries, sortOptions());
    // The header shows the order even when the key was set without a click (a tab dragged
    // out of another window brings its key along).
    table->showSortIndicator(sortKey, ascending);
}

QMenu* Explorer::makeSortMenu() {
    auto* menu = new QMenu(this);
    QPointer<Explorer> weak(this);
    for (const SortKeyChoice& choice : sortKeyChoices()) {
        QAction* item = menu->addAction(choice.title);
        item->setData(choice.tag);
        item->setCheckable(true);
        item->setChecked(sortKey == choice.key);
        const int tag = choice.tag;
        connect(item, &QAction::triggered, this, [weak, tag] {
            if (weak) weak->sortChoice(tag);
        });
    }
    menu->addSeparator();
    // The item names the direction a click switches to.
    QAction* direction = menu->addAction(ascending ? QStringLiteral("Descending") : QStringLiteral("Ascending"));
    connect(direction, &QAction::triggered, this, [weak] {
        if (weak) weak->reverseSort();
    });
    menu->addSeparator();
    QMenu* grouping = menu->addMenu(QStringLiteral("Group by"));
    const QList<std::pair<int, QString>> groups = {{0, QStringLiteral("None")}, {1, QStringLiteral("Type")}};
    for (const auto& [tag, title] : groups) {
        QAction* item = grouping->addAction(title);
        item->setData(tag);
        item->setCheckable(true);
        item->setChecked(groupByType == (tag == 1));
        connect(item, &QAction::triggered, this, [weak, tag = tag] {
            if (weak) weak->groupChoice(tag);
        });
    }
    return menu;
}

void Explorer::sortMenu(QAbstractButton* sender) {
    QMenu* menu = makeSortMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(sender ? sender->mapToGlobal(QPoint(0, 0)) : QCursor::pos());
}

void Explorer::sortChoice(int tag) {
    if (tag < 0 || tag >= sortKeyChoices().size()) return;
    sortKey = sortKeyForTag(tag);
    table->showSortIndicator(sortKey, ascending);
    sortDescriptorsDidChange(sortKey, ascending);
}

void Explorer::reverseSort() {
    ascending = !ascending;
    table->showSortIndicator(sortKey, ascending);
    sortDescriptorsDidChange(sortKey, ascending);
}

void Explorer::groupChoice(int tag) {
    if (tag != 0 && tag != 1) return;
    groupByType = tag == 1;
    Defaults::standard().setBool(QStringLiteral("sort.groupByType.v1"), groupByType);
    refresh();
}

void Explorer::sortDescriptorsDidChange(const QString& key, bool ascendingOrder) {
    sortKey = key.isEmpty() ? QStringLiteral("name") : key;
    ascending = ascendingOrder;
    // A phone tab re-sorts what it shows; listing it again would ask the phone.
    if (AndroidBrowser* phone = activePhone()) {
        phone->resort();
        return;
    }
    refresh();
}
