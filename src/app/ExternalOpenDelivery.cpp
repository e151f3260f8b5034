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
#include "explorer/TableSelection.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "views/ExplorerIconView.h"

void AppDelegate::receiveExternalURLs(const QList<QUrl>& urls, bool reveal, bool properties) {
    pendingExternalRequests.append({urls, reveal, properties});
    if (didFinishLaunching) drainExternalRequests();
}

void AppDelegate::drainExternalRequests() {
    if (!didFinishLaunching || pendingExternalRequests.isEmpty() || openingPlan) return;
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
    // One request at a time: a plan still opening when this returns drains the rest when done.
    while (!pendingExternalRequests.isEmpty() && !openingPlan) {
        const ExternalRequest request = pendingExternalRequests.takeFirst();
        std::function<void(Explorer*)> done;
        // The items are selected there now: the Properties command acts on them.
        if (request.properties)
            done = [](Explorer* shown) {
                if (shown) shown->propertiesAction();
            };
        openExternalPlan(ExternalOpenPlan(request.urls, request.reveal), true, std::move(done));
    }
}

void AppDelegate::openExternalPlan(const ExternalOpenPlan& plan, bool activate, std::function<void(Explorer*)> done) {
    auto opening = std::make_unique<ExternalPlanOpening>();
    opening->plan = plan;
    opening->activate = activate;
    opening->done = std::move(done);
    opening->count = std::min<qsizetype>(plan.folders.size(), maximumExternalFolders);
    // A window with a running transfer is neither reused nor given a tab.
    QList<Explorer*> candidates;
    for (Explorer* window : std::as_const(windows))
        if (!window->busy()) candidates.append(window);
    for (Explorer* window : std::as_const(candidates))
        if (window == QApplication::activeWindow()) opening->target = window;
    if (!opening->target && !candidates.isEmpty()) opening->target = candidates.first();
    if (opening->count > 0) {
        for (Explorer* window : std::as_const(candidates))
            for (const TabState& tab : std::as_const(window->tabs)) {
                const QString identity = ExternalOpenPlan::identity(tab.url);
                if (!opening->shownBy.contains(identity)) opening->shownBy.insert(identity, {window, tab.id});
            }
    }
    openingPlan = std::move(opening);
    openExternalSlice();
}

void AppDelegate::openExternalSlice() {
    ExternalPlanOpening& opening = *openingPlan;
    // Between slices the user may close windows; a closed one is not used again.
    const auto stillOpen = [this](Explorer* window) { return window && windows.contains(window); };
    const qsizetype sliceEnd = std::min(opening.count, opening.next + externalFoldersPerSlice);
    for (; opening.next < sliceEnd; ++opening.next) {
        const ExternalFolderRequest& request = opening.plan.folders[opening.next];
        Explorer* shown = nullptr;
        // The tab found at the start, unless its window or the tab itself has closed since.
        if (const auto found = opening.shownBy.constFind(request.identity); found != opening.shownBy.constEnd()) {
            if (Explorer* window = found->first; stillOpen(window)) {
                for (int index = 0; index < window->tabs.size() && !shown; ++index) {
                    if (window->tabs[index].id != found->second) continue;
                    window->activateTab(index);
                    shown = window;
                }
            }
        }
        if (!shown && stillOpen(opening.target)) {
            Explorer* target = opening.target;
            target->tabs.append(TabState(request.folder));
            target->activateTab(int(target->tabs.size()) - 1);
            shown = target;
        }
        if (!shown) {
            // Later folders of this plan become tabs of this window.
            shown = new Explorer(request.folder);
            adopt(shown);
            opening.target = shown;
        }
        shown->applyExternalSelection(request.selection);
        if (opening.activate) {
            if (shown->isMinimized()) shown->showNormal();
            shown->show();
            shown->raise();
            shown->activateWindow();
            Explorer::rememberLastFolder(shown->current());
        }
        opening.lastUsed = shown;
    }
    if (opening.next < opening.count) {
        QTimer::singleShot(0, this, [this] { openExternalSlice(); });
        return;
    }
    finishExternalPlan();
}

void AppDelegate::finishExternalPlan() {
    const std::unique_ptr<ExternalPlanOpening> opening = std::move(openingPlan);
    const ExternalOpenPlan& plan = opening->plan;
    Explorer* lastUsed = windows.contains(opening->lastUsed.data()) ? opening->lastUsed.data() : nullptr;
    const qsizetype refused = plan.folders.size() - opening->count;
    if (!plan.unavailable.isEmpty() || refused > 0) {
        Explorer* report = lastUsed ? lastUsed : opening->target.data();
        if (!windows.contains(report)) report = nullptr;
        QStringList said;
        if (!plan.unavailable.isEmpty())
            said.append(QStringLiteral("Could not find %1 requested item(s)").arg(plan.unavailable.size()));
        if (refused > 0)
            said.append(QStringLiteral("Only the first %1 requested folders were opened").arg(maximumExternalFolders));
        if (report) report->status->setText(said.join(QStringLiteral(". ")));
        if (!plan.unavailable.isEmpty() && plan.folders.isEmpty() && opening->activate) {
            if (!report) report = newWindow();
            QStringList paths;
            for (const QUrl& url : plan.unavailable) paths.append(displayText(nativePath(url)));
            Dialogs::alert(report, QStringLiteral("Requested item is unavailable"), paths.join(QLatin1Char('\n')));
        }
    }
    if (opening->done) opening->done(lastUsed);
    // Requests that came while this plan was opening, on the next turn: a plan that opened at
    // once is followed by the draining loop itself.
    if (!pendingExternalRequests.isEmpty()) QTimer::singleShot(0, this, [this] { drainExternalRequests(); });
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
    // The tab was listed just now (a new window, or a tab made or brought forward for the
    // request); it is listed again only when what it shows must change.
    bool listAgain = !tabs[active].query.isEmpty();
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
        listAgain = true;
    }
    if (listAgain) refresh();

    QSet<QByteArray> names;
    for (const QUrl& url : urls) names.insert(nativeName(url));
    std::set<int> chosen;
    const int count = int(std::min<qsizetype>(entries.size(), table->rows()->rowCount()));
    // A folder opened with nothing to select (the usual start) spares the walk over its rows.
    for (int row = 0; row < count && !names.isEmpty(); ++row)
        if (names.contains(nativeName(entries[row].url))) chosen.insert(row);
    // Neighbouring rows go in as one range: the selection model compares ranges with each other
    // and with every row it is asked about, and thousands of single rows would take minutes.
    table->selectionModel()->select(rowRanges(table, chosen),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int lowest = chosen.empty() ? -1 : *chosen.rbegin();
    updateSelectionStatus();
    syncIconView();
    updateActionState();
    if (lowest >= 0) {
        if (viewMode == 6) table->scrollTo(table->rows()->index(lowest, 0));
        else iconView->scrollToItem(lowest);
    }
    focusFileList();
}
