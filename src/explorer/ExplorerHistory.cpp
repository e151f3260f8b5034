// Back, forward, up, refresh and the hidden-items switch of the navigation row.
#include "explorer/ExplorerHistory.h"

#include "explorer/AddressParsing.h"
#include "explorer/Explorer.h"
#include "explorer/FolderName.h"
#include "navpane/PinResolution.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

HistoryStep planHistoryStep(const TabState& tab, int index, bool phoneRefusesMove,
                            const std::function<bool(const QUrl& folder)>& isFolder) {
    if (index < 0 || index >= tab.history.size()) return {};
    const QUrl url = tab.history[index];
    if (url.scheme() == QLatin1String("android")) {
        if (phoneRefusesMove) return {};
        return {HistoryStep::Go, url};
    }
    if (!isFolder(url)) return {HistoryStep::Unavailable, url};
    return {HistoryStep::Go, url};
}

void Explorer::visitHistory(int index) {
    const HistoryStep step = planHistoryStep(tabs[active], index, phoneRefusesMove(),
                                             [](const QUrl& folder) { return fm.isDirectory(folder); });
    if (step.kind == HistoryStep::Unavailable) {
        const QByteArray path = nativePath(step.url);
        // A folder the window saw move away is named, with what became of it.
        if (foldersMovedAway.contains(path))
            showError(QStringLiteral("\u201C%1\u201D was moved away").arg(folderName(step.url)), displayText(path));
        else
            showError(QStringLiteral("Folder unavailable"), displayText(path));
        return;
    }
    if (step.kind != HistoryStep::Go) return;
    const QUuid tabID = tabs[active].id;
    const int previous = tabs[active].index;
    rememberListPosition();
    tabs[active].index = index;
    navigate(step.url, false);
    // Should navigation still turn the move down (the folder went between the check and the
    // read), the tab keeps pointing at what it shows.
    const int at = int(std::find_if(tabs.begin(), tabs.end(), [&](const TabState& tab) { return tab.id == tabID; }) -
                       tabs.begin());
    if (at < tabs.size() && tabs[at].index == index) {
        const QUrl shown = tabs[at].url;
        const bool moved = step.url.isLocalFile() ? standardizedFolder(shown) == standardizedFolder(step.url)
                                                  : shown == step.url;
        if (!moved) tabs[at].index = previous;
    }
}

void Explorer::back() { visitHistory(tabs[active].index - 1); }

void Explorer::forward() { visitHistory(tabs[active].index + 1); }

void Explorer::up() {
    if (current().scheme() == QLatin1String("android")) {
        // Up stays on the phone: at its root there is nowhere further up.
        phoneBack();
        return;
    }
    if (const std::optional<QUrl> parent = parentLocation(current())) navigate(*parent, true);
}

void Explorer::refreshAction() {
    refresh();
    PinResolution::askAgain();
    readVolumes();
    setupPlaces();
}

void Explorer::toggleHidden() {
    showHidden = !showHidden;
    refresh();
    setupPlaces();
}
