// The navigation pane's places: Home, the Quick access pins, the locations and the folder tree
// under them, and the pane's selection kept on the folder the window shows.
#include "explorer/Explorer.h"

#include "navpane/NavigationPlaces.h"
#include "navpane/PinResolution.h"
#include "navpane/PinnedStore.h"
#include "navpane/PlacesTable.h"
#include "navpane/SidebarTree.h"
#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

void Explorer::setupPlaces() {
    const QList<Place> roots = navigationPlaces(fm.homeDirectoryForCurrentUser(), pins->urls(), paneVolumes,
                                                androidConnected);
    // Whether a pin's or a volume's row unfolds is known only once the disk has answered off
    // the main thread; until then it shows no arrow.
    rootRowsExpandable = paneVolumesExpandable;
    for (const QUrl& pin : pins->urls()) {
        if (!pin.isLocalFile()) continue;
        const std::optional<PinResolution::Facts> facts = PinResolution::known(pin);
        rootRowsExpandable.insert(pathKey(pin), facts && facts->expandable);
    }
    places = expandSidebarPlaces(roots);
    syncingSidebar = true;
    sidebar->reloadPlaces();
    syncingSidebar = false;
    syncSidebarSelection();
    scheduleHoverRefresh();
}

void Explorer::readVolumes() {
    // A read that has not answered yet (a network volume that hangs) is not joined by another:
    // the next one starts when it answers.
    if (volumesReading) {
        volumesChanged = true;
        return;
    }
    volumesReading = true;
    volumesChanged = false;
    const QUuid request = QUuid::createUuid();
    volumeRequest = request;
    QPointer<Explorer> weak(this);
    Dispatch::onPool([weak, request, read = paneVolumeReader()] {
        const QList<StorageVolume> volumes = read();
        QHash<QString, bool> expandable;
        for (const StorageVolume& volume : volumes)
            if (volume.url.path() != QLatin1String("/"))
                expandable.insert(pathKey(volume.url), SidebarTreeBuilder::isExpandable(volume.url));
        Dispatch::onMain([weak, request, volumes, expandable] {
            if (!weak || weak->volumeRequest != request) return;
            weak->volumesReading = false;
            weak->paneVolumes = volumes;
            weak->paneVolumesExpandable = expandable;
            weak->setupPlaces();
            if (weak && weak->volumesChanged) weak->readVolumes();
        });
    });
}

QList<Place> Explorer::expandSidebarPlaces(const QList<Place>& roots) {
    SidebarTreeSnapshot snapshot = SidebarTreeBuilder::build(roots, expandedSidebarPaths, showHidden);
    sidebarDepths = snapshot.depths;
    sidebarParents = snapshot.parents;
    return snapshot.places;
}

void Explorer::syncSidebarSelection() {
    syncingSidebar = true;
    const QUrl shown = current();
    int match = -1;
    for (int row = 0; row < places.size() && match < 0; ++row)
        if (!places[row].isSection() && sameLocation(places[row].url, shown)) match = row;
    sidebar->selectRow(match);
    syncingSidebar = false;
}
