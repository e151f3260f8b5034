// The navigation pane's places: Home, the Quick access pins, the locations and the folder tree
// under them, and the pane's selection kept on the folder the window shows.
#include "explorer/Explorer.h"

#include "navpane/NavigationPlaces.h"
#include "navpane/PinnedStore.h"
#include "navpane/PlacesTable.h"
#include "navpane/SidebarTree.h"
#include "platform/FileSystem.h"

void Explorer::setupPlaces() {
    const QList<Place> roots = navigationPlaces(fm.homeDirectoryForCurrentUser(), pins->urls(),
                                                mountedVolumes(volumeRoots()), androidConnected);
    places = expandSidebarPlaces(roots);
    syncingSidebar = true;
    sidebar->reloadPlaces();
    syncingSidebar = false;
    syncSidebarSelection();
    scheduleHoverRefresh();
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
