// Pinning and unpinning folders to Quick access, and the navigation pane's context menu.
#include "explorer/Explorer.h"

#include <QLabel>
#include <QMenu>

#include <algorithm>

#include "explorer/FileTable.h"
#include "explorer/TableSelection.h"
#include "navpane/PinnedStore.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneLocation.h"
#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

namespace {

bool isPhone(const QUrl& url) { return url.scheme() == QLatin1String("android"); }

}  // namespace

QList<QUrl> Explorer::pinTargets() const {
    const QUrl shown = current();
    if (isPhone(shown)) {
        // The selected phone folders, else the folder shown; the phone's top level is none.
        const AndroidBrowser* phone = activePhone();
        if (!phone) return {};
        const QList<PhoneItem> selection = phone->selectedItems();
        QList<QUrl> targets;
        for (const PhoneItem& item : selection)
            if (item.folder) targets.append(phone->folderURL(item));
        if (selection.isEmpty() && !phone->history.isEmpty()) targets.append(PhoneLocation::url(phone->history));
        return targets;
    }
    if (selectedCount() == 0) return {shown};
    // Asked at every change of the selection, and of rows in a large one: a plain loop.
    QList<QUrl> targets;
    for (const RowRun& run : selectedRuns(table))
        for (int row = std::max(run.first, 0); row <= run.last && row < entries.size(); ++row)
            if (entries[row].directory && !entries[row].package) targets.append(entries[row].url);
    return targets;
}

QString Explorer::pinActionTitle() const {
    return pinActionTitle(pinTargets());
}

QString Explorer::pinActionTitle(const QList<QUrl>& targets) const {
    // Asked at every change of the selection: never waits for a folder's volume.
    const bool allPinned = !targets.isEmpty() && std::all_of(targets.begin(), targets.end(), [this](const QUrl& url) {
        return pinnedWithoutWaiting(url);
    });
    return allPinned ? QStringLiteral("Unpin from Quick access") : QStringLiteral("Pin to Quick access");
}

bool Explorer::pinnedWithoutWaiting(const QUrl& url) const {
    if (!url.isLocalFile()) return pins->contains(url);
    // A pin is kept in its real form; a folder listed by its real path is found as it stands.
    if (pins->holds(urlFromNativePath(standardizedNativePath('/' + nativePath(url))))) return true;
    if (const auto found = pinForms.constFind(url); found != pinForms.constEnd()) return pins->holds(*found);
    // A path through a link: its real form waits for the volume, and is found in the background.
    if (pinFormsAsked.contains(url)) return false;
    if (pinForms.size() > 4096) pinForms.clear();
    pinFormsAsked.insert(url);
    QPointer<Explorer> weak(const_cast<Explorer*>(this));
    Dispatch::onItemPool([weak, url] {
        const QUrl form = PinnedStore::canonical(url);
        Dispatch::onMain([weak, url, form] {
            if (!weak) return;
            weak->pinFormsAsked.remove(url);
            weak->pinForms.insert(url, form);
            if (weak->pins->holds(form)) weak->updateActionState();
        });
    });
    return false;
}

void Explorer::pinAction() {
    const QList<QUrl> targets = pinTargets();
    if (targets.isEmpty()) return;
    const bool allPinned = std::all_of(targets.begin(), targets.end(), [this](const QUrl& url) { return pins->contains(url); });
    bool pinnedAny = false;
    for (const QUrl& target : targets) {
        if (allPinned)
            pins->unpin(target);
        else
            pinnedAny = pins->pin(target) || pinnedAny;
    }
    // A pin the store refused (a folder deleted meanwhile, a volume gone) is no success to report.
    if (allPinned)
        status->setText(QStringLiteral("Removed from Quick access"));
    else if (pinnedAny)
        status->setText(QStringLiteral("Pinned to Quick access \u2014 saved"));
    updateActionState();
}

QMenu* Explorer::sidebarMenu(int row) {
    if (row < 0 || row >= places.size() || places[row].isSection()) return nullptr;
    sidebarContextURL = places[row].url;
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Open"), this, [this] { openSidebarContext(); });
    menu->addAction(QStringLiteral("Open in new tab"), this, [this] { openSidebarContextTab(); });
    menu->addAction(pins->contains(places[row].url) ? QStringLiteral("Unpin from Quick access")
                                                    : QStringLiteral("Pin to Quick access"),
                    this, [this] { pinSidebarContext(); });
    menu->addAction(folderColorMenu({places[row].url}, menu));
    return menu;
}

void Explorer::openSidebarContext() {
    if (sidebarContextURL) navigate(*sidebarContextURL, true);
}

void Explorer::openSidebarContextTab() {
    if (!sidebarContextURL) return;
    const QUrl url = *sidebarContextURL;
    newTab();
    navigate(url, true);
}

void Explorer::pinSidebarContext() {
    if (!sidebarContextURL) return;
    if (pins->contains(*sidebarContextURL))
        pins->unpin(*sidebarContextURL);
    else
        pins->pin(*sidebarContextURL);
}
