// Requests of other programs to open folders and files: queued until the launch has finished
// and while a modal window is up, then each turned into an open plan whose folders are shown in
// tabs that already show them, else in new tabs of the key window, else in a new window, with
// the requested items selected.
#include "app/AppDelegate.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

#include "app/ExternalOpenRequests.h"
#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "explorer/TableSelection.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "views/ExplorerIconView.h"

void AppDelegate::receiveExternalURLs(const QList<QUrl>& urls, bool reveal, bool properties) {
    ExternalRequest request;
    request.urls = urls;
    request.reveal = reveal;
    request.properties = properties;
    pendingExternalRequests.append(std::move(request));
    if (didFinishLaunching) drainExternalRequests();
}

std::optional<QString> AppDelegate::takeBusRequest(const QList<QUrl>& urls, bool reveal, bool properties,
                                                   const QString& notice) {
    ExternalOpenPlan plan(urls, reveal);
    // A folder already waiting to show items takes the newest selection asked for it: a program
    // that asks again and again for one large folder then costs one listing, not one per request.
    // Requests that open the Properties of their items keep their own.
    QList<ExternalFolderRequest*> twins(plan.folders.size(), nullptr);
    if (reveal && !properties) {
        QHash<QString, ExternalFolderRequest*> waiting;
        for (ExternalRequest& queued : pendingExternalRequests)
            if (queued.plan && !queued.properties)
                for (ExternalFolderRequest& folder : queued.plan->folders) waiting.insert(folder.identity, &folder);
        if (openingPlan && !openingPlan->done)
            for (qsizetype i = openingPlan->next; i < openingPlan->count; ++i)
                waiting.insert(openingPlan->plan.folders[i].identity, &openingPlan->plan.folders[i]);
        for (qsizetype i = 0; i < plan.folders.size(); ++i) twins[i] = waiting.value(plan.folders[i].identity);
    }
    const qsizetype joining = twins.size() - twins.count(nullptr);
    const qsizetype added = std::min<qsizetype>(plan.folders.size() - joining, maximumExternalFolders);
    if (added > 0 && waitingExternalFolders() + added > maximumWaitingExternalFolders)
        return QStringLiteral("Too many folders are waiting to open: at most %1 may wait at a time. Ask again once "
                              "they have opened.")
            .arg(maximumWaitingExternalFolders);

    ExternalRequest request;
    request.urls = urls;
    request.reveal = reveal;
    request.properties = properties;
    request.notice = notice;
    request.joinedWaiting = joining > 0;
    for (qsizetype i = plan.folders.size() - 1; i >= 0; --i) {
        if (!twins[i]) continue;
        twins[i]->selection = plan.folders[i].selection;
        plan.folders.removeAt(i);
    }
    if (plan.folders.isEmpty() && plan.unavailable.isEmpty() && notice.isEmpty()) return std::nullopt;
    request.plan = std::move(plan);
    pendingExternalRequests.append(std::move(request));
    scheduleExternalWork();
    return std::nullopt;
}

qsizetype AppDelegate::waitingExternalFolders() const {
    qsizetype waiting = openingPlan ? openingPlan->count - openingPlan->next : 0;
    for (const ExternalRequest& request : pendingExternalRequests)
        waiting += std::min<qsizetype>(request.plan ? request.plan->folders.size() : request.urls.size(),
                                       maximumExternalFolders);
    return waiting;
}

bool AppDelegate::externalRequestsWaiting() const { return !pendingExternalRequests.isEmpty() || openingPlan; }

bool AppDelegate::externalTurnLeft() {
    if (!externalTurnOpen) {
        externalTurnOpen = true;
        externalTurn.start();
        // Posted now, so it runs after everything already waiting for this turn: work that
        // continues on the next turn is posted later still and finds a fresh allowance.
        QTimer::singleShot(0, this, [this] { externalTurnOpen = false; });
    }
    return externalTurn.elapsed() < externalTurnMilliseconds;
}

void AppDelegate::scheduleExternalWork() {
    if (externalWorkScheduled) return;
    externalWorkScheduled = true;
    QTimer::singleShot(0, this, [this] {
        externalWorkScheduled = false;
        drainExternalRequests();
    });
}

void AppDelegate::drainExternalRequests() {
    // An alert of a plan's end runs its own event loop; the loop below goes on once it closes.
    if (!didFinishLaunching || !externalRequestsWaiting() || drainingExternalRequests) return;
    const auto waitForModal = [this] {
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
    };
    drainingExternalRequests = true;
    const auto done = qScopeGuard([this] { drainingExternalRequests = false; });
    // One folder at least per turn, then as many as the turn's time allows; requests open one at
    // a time, in arrival order.
    externalTurnLeft();
    do {
        if (QApplication::activeModalWidget()) {
            waitForModal();
            return;
        }
        if (openingPlan) openNextExternalFolder();
        else if (!pendingExternalRequests.isEmpty()) startExternalPlan(pendingExternalRequests.takeFirst());
        else return;
    } while (externalTurnLeft());
    if (externalRequestsWaiting()) scheduleExternalWork();
}

void AppDelegate::openExternalPlan(const ExternalOpenPlan& plan, bool activate, std::function<void(Explorer*)> done) {
    ExternalRequest request;
    request.plan = plan;
    startExternalPlan(std::move(request), activate, std::move(done));
}

void AppDelegate::startExternalPlan(ExternalRequest request, bool activate, std::function<void(Explorer*)> done) {
    auto opening = std::make_unique<ExternalPlanOpening>();
    opening->plan = request.plan ? std::move(*request.plan) : ExternalOpenPlan(request.urls, request.reveal);
    opening->activate = activate;
    opening->done = std::move(done);
    // The items are selected there now: the Properties command acts on them.
    if (request.properties)
        opening->done = [](Explorer* shown) {
            if (shown) shown->propertiesAction();
        };
    opening->notice = request.notice;
    opening->joinedWaiting = request.joinedWaiting;
    opening->count = std::min<qsizetype>(opening->plan.folders.size(), maximumExternalFolders);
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
    openNextExternalFolder();
}

void AppDelegate::openNextExternalFolder() {
    ExternalPlanOpening& opening = *openingPlan;
    if (opening.next >= opening.count) {
        finishExternalPlan();
        return;
    }
    // Between turns the user may close windows; a closed one is not used again.
    const auto stillOpen = [this](Explorer* window) { return window && windows.contains(window); };
    const ExternalFolderRequest& request = opening.plan.folders[opening.next++];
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
    if (opening.next >= opening.count) finishExternalPlan();
}

void AppDelegate::finishExternalPlan() {
    const std::unique_ptr<ExternalPlanOpening> opening = std::move(openingPlan);
    const ExternalOpenPlan& plan = opening->plan;
    Explorer* lastUsed = windows.contains(opening->lastUsed.data()) ? opening->lastUsed.data() : nullptr;
    const qsizetype refused = plan.folders.size() - opening->count;
    if (!plan.unavailable.isEmpty() || refused > 0 || !opening->notice.isEmpty()) {
        Explorer* report = lastUsed ? lastUsed : opening->target.data();
        if (!windows.contains(report)) report = nullptr;
        QStringList said;
        if (!opening->notice.isEmpty()) said.append(opening->notice);
        if (!plan.unavailable.isEmpty())
            said.append(QStringLiteral("Could not find ") + countOf(plan.unavailable.size(), QStringLiteral("requested item"),
                                                                     QStringLiteral("requested items")));
        if (refused > 0)
            said.append(QStringLiteral("Only the first %1 requested folders were opened").arg(maximumExternalFolders));
        if (report) report->status->setText(said.join(QStringLiteral(". ")));
        // Folders that were already waiting show what else the request asked for.
        if (!plan.unavailable.isEmpty() && plan.folders.isEmpty() && !opening->joinedWaiting && opening->activate) {
            if (!report) report = newWindow();
            QStringList paths;
            for (const QUrl& url : plan.unavailable) paths.append(displayText(nativePath(url)));
            Dialogs::alert(report, QStringLiteral("Requested item is unavailable"), paths.join(QLatin1Char('\n')));
        }
    }
    if (opening->done) opening->done(lastUsed);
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
    selectExactly(table, chosen);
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
