// Requests of other programs to open folders and files: queued until the launch has finished
// and while a modal window is up, then each turned into an open plan whose folders are shown in
// tabs that already show them, else in new tabs of the key window, else in a new window, with
// the requested items selected.
#include "app/AppDelegate.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "app/ExternalOpenRequests.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "views/ExplorerIconView.h"

void AppDelegate::receiveExternalURLs(const QList<QUrl>& urls, bool reveal, bool properties) {
    pendingExternalRequests.append({urls, reveal, properties});
    if (didFinishLaunching) drainExternalRequests();
}

void AppDelegate::drainExternalRequests() {
    if (!didFinishLaunching || pendingExternalRequests.isEmpty()) return;
    if (QApplication::activeModalWidget()) {
        // Opened once the alert or dialog is gone; one timer looks again until then.
        if (externalRequestRetry) return;
        auto* retry = new QTimer(this);
        retry->setSingleShot(true);
        connect(retry, &QTimer::timeout, this, [this, retry] {
            retry->deleteLater();
            externalRequestRetry = nullptr;
            drainExternalRequests();
        });
        externalRequestRetry = retry;
        retry->start(externalRequestRetryInterval);
        return;
    }
    const QList<ExternalRequest> requests = pendingExternalRequests;
    pendingExternalRequests.clear();
    for (const ExternalRequest& request : requests) {
        Explorer* shown = openExternalPlan(ExternalOpenPlan(request.urls, request.reveal), true);
        // The items are selected there now: the Properties command acts on them.
        if (request.properties && shown) shown->propertiesAction();
    }
}

Explorer* AppDelegate::openExternalPlan(const ExternalOpenPlan& plan, bool activate) {
    // A window with a running transfer is neither reused nor given a tab.
    QList<Explorer*> candidates;
    for (Explorer* window : std::as_const(windows))
        if (!window->busy()) candidates.append(window);
    Explorer* target = nullptr;
    for (Explorer* window : std::as_const(candidates))
        if (window == QApplication::activeWindow()) target = window;
    if (!target && !candidates.isEmpty()) target = candidates.first();

    Explorer* lastUsed = nullptr;
    for (const ExternalFolderRequest& request : plan.folders) {
        const QString identity = ExternalOpenPlan::identity(request.folder);
        Explorer* shown = nullptr;
        for (Explorer* window : std::as_const(candidates)) {
            for (int index = 0; index < window->tabs.size() && !shown; ++index) {
                if (ExternalOpenPlan::identity(window->tabs[index].url) != identity) continue;
                window->activateTab(index);
                shown = window;
            }
            if (shown) break;
        }
        if (!shown && target) {
            target->tabs.append(TabState(request.folder));
            target->activateTab(int(target->tabs.size()) - 1);
            shown = target;
        }
        if (!shown) {
            // Later folders of this plan become tabs of this window.
            shown = new Explorer(request.folder);
            adopt(shown);
            target = shown;
        }
        shown->applyExternalSelection(request.selection);
        if (activate) {
            if (shown->isMinimized()) shown->showNormal();
            shown->show();
            shown->raise();
            shown->activateWindow();
            Explorer::rememberLastFolder(shown->current());
        }
        lastUsed = shown;
    }

    if (plan.unavailable.isEmpty()) return lastUsed;
    Explorer* report = lastUsed ? lastUsed : target;
    if (report) report->status->setText(QStringLiteral("Could not find %1 requested item(s)").arg(plan.unavailable.size()));
    if (!plan.folders.isEmpty() || !activate) return lastUsed;
    if (!report) report = newWindow();
    QStringList paths;
    for (const QUrl& url : plan.unavailable) paths.append(displayText(nativePath(url)));
    Dialogs::alert(report, QStringLiteral("Requested item is unavailable"), paths.join(QLatin1Char('\n')));
    return lastUsed;
}

void AppDelegate::applicationShouldHandleReopen() {
    for (Explorer* window : std::as_const(windows)) {
        if (!window->isVisible() && !window->isMinimized()) continue;
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
        return;
    }
    newWindow();
}

void Explorer::applyExternalSelection(const QList<QUrl>& urls) {
    // The whole folder, whatever the tab searched for before.
    tabs[active].query.clear();
    {
        const QSignalBlocker quiet(search);
        search->clear();
    }
    // Linux marks hidden items by their leading dot alone.
    const bool wantsHidden = std::any_of(urls.begin(), urls.end(), [](const QUrl& url) {
        return nativeName(url).startsWith('.');
    });
    if (wantsHidden && !showHidden) {
        showHidden = true;
        setupPlaces();
    }
    refresh();

    QSet<QByteArray> names;
    for (const QUrl& url : urls) names.insert(nativeName(url));
    QItemSelection rows;
    int lowest = -1;
    for (int row = 0; row < entries.size() && row < table->rows()->rowCount(); ++row) {
        if (!names.contains(nativeName(entries[row].url))) continue;
        rows.select(table->rows()->index(row, 0), table->rows()->index(row, 0));
        lowest = row;
    }
    table->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    updateSelectionStatus();
    syncIconView();
    updateActionState();
    if (lowest >= 0) {
        if (viewMode == 6) table->scrollTo(table->rows()->index(lowest, 0));
        else iconView->scrollToItem(lowest);
    }
    focusFileList();
}
