// The search field, its clear button and its scope menu; the scoped search of subfolders or the
// whole computer that replaces the file list with results.
#include "explorer/ExplorerSearchBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>

#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerSearch.h"
#include "explorer/FileTable.h"
#include "explorer/FolderName.h"
#include "explorer/PathBar.h"
#include "platform/NativePath.h"
#include "platform/PlatformNouns.h"

QString searchScopeTitle(int scope, bool phone) {
    switch (scope) {
    case 0: return QStringLiteral("This folder only");
    case 1: return QStringLiteral("This folder and subfolders");
    default: return phone ? QStringLiteral("This phone (all storage)") : PlatformNouns::thisComputerIndexed;
    }
}

QString searchScopeToolTip(int scope, bool phone) {
    switch (scope) {
    case 0: return QStringLiteral("Search: this folder only");
    case 1: return QStringLiteral("Search: folder and subfolders");
    default:
        return phone ? QStringLiteral("Search: this phone (all storage)")
                     : PlatformNouns::searchThisComputerIndexed;
    }
}

namespace {

bool isPhone(const QUrl& url) { return url.scheme() == QLatin1String("android"); }

}  // namespace

QMenu* Explorer::makeSearchScopeMenu() {
    auto* menu = new QMenu(this);
    const bool phone = isPhone(current());
    for (int scope = 0; scope < 3; ++scope) {
        QAction* item = menu->addAction(searchScopeTitle(scope, phone));
        item->setData(scope);
        item->setCheckable(true);
        item->setChecked(searchScope == scope);
        connect(item, &QAction::triggered, this, [this, scope] { changeSearchScope(scope); });
    }
    return menu;
}

void Explorer::searchScopeMenu(QAbstractButton* sender) {
    QMenu* menu = makeSearchScopeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(sender ? sender->mapToGlobal(QPoint(0, sender->height())) : QCursor::pos());
}

void Explorer::changeSearchScope(int scope) {
    searchScope = scope;
    if (searchScopeButton) {
        const QString tip = searchScopeToolTip(scope, isPhone(current()));
        searchScopeButton->setToolTip(tip);
        searchScopeButton->setAccessibleName(tip);
    }
    searchChanged();
}

void Explorer::clearSearch() {
    search->clear();
    searchChanged();
    focusSearch();
}

void Explorer::searchChanged() {
    tabs[active].query = search->text();
    if (isPhone(current()) && phoneApplySearch()) return;
    refresh();
}

void Explorer::startScopedSearch() {
    showAddressText();
    pathBar->setURL(current());
    setWindowTitle(QStringLiteral("Search — ") + (searchScope == 2 ? PlatformNouns::thisComputer : folderName(current())));
    const TabState& tab = tabs[active];
    if (backButton) backButton->setEnabled(tab.index > 0);
    if (forwardButton) forwardButton->setEnabled(tab.index < tab.history.size() - 1);
    if (upButton) upButton->setEnabled(current().path() != QLatin1String("/"));
    syncSidebarSelection();
    if (clearSearchButton) clearSearchButton->show();
    entries.clear();
    reloadTable();
    syncIconView();
    updateSelectionStatus();
    if (status) status->setText(QStringLiteral("Searching…"));
    if (emptyLabel) emptyLabel->hide();

    QPointer<Explorer> weak(this);
    // Rows arrive while the user may already be picking among the first results: what was
    // selected stays selected across each reload.
    auto batch = [weak](const QList<Entry>& rows) {
        if (!weak) return;
        const KeptSelection keep = weak->keptSelection();
        weak->entries += rows;
        weak->sortEntries();
        weak->reloadTable();
        weak->selectAgain(keep);
        weak->syncIconView();
        weak->updateSelectionStatus();
    };
    auto completion = [weak](const QList<Entry>& rows, const QString& note) {
        if (!weak) return;
        const KeptSelection keep = weak->keptSelection();
        weak->entries = rows;
        weak->sortEntries();
        weak->reloadTable();
        weak->selectAgain(keep);
        weak->syncIconView();
        weak->updateSelectionStatus();
        if (weak->status)
            weak->status->setText(countOf(rows.size(), QStringLiteral("result"), QStringLiteral("results")) +
                                  QStringLiteral(" · ") + note);
        if (weak->emptyLabel) {
            weak->emptyLabel->setText(QStringLiteral("No matching items"));
            weak->emptyLabel->setVisible(rows.isEmpty());
        }
    };
    searchEngine->start(search->text(), current(), searchScope == 2, showHidden, completion, batch);
}
