#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include "navpane/Place.h"
#include "panels/StorageVolume.h"
#include "platform/HomeFolders.h"

// The rows of the navigation pane before the folder tree goes in: Home, the "Quick access"
// heading with one row per pin in store order, the "Locations" heading, Applications, the
// startup disk, the mounted volumes and, while a phone is connected, the phone. Nothing on
// disk is examined for the pins: a missing folder keeps its row and title. The volumes are the
// storage overview's list (StorageVolume::read), in its order and by its names; its root is the
// startup disk's row already.
QList<Place> navigationPlaces(const QUrl& home, const QList<QUrl>& pins, const QList<StorageVolume>& volumes,
                              bool phoneConnected);

// The row of one pin: the fixed title and symbol of the home's standard folder it is (one of
// `standardFolders`, compared by path), else the folder's name, followed by " — " and its
// parent's name when another pin has the same name.
Place pinnedPlace(const QUrl& pin, const QList<QUrl>& allPins, const QList<HomeFolder>& standardFolders);

// What reads the volumes the pane lists: the storage overview's list without the capacities,
// which the pane does not show and which a network volume can take long to tell. It waits on
// the system (the mount table, the disks' labels), so it is run off the main thread. Tests give
// their own.
std::function<QList<StorageVolume>()> paneVolumeReader();
void setPaneVolumeReaderForTesting(std::function<QList<StorageVolume>()> reader);

// Whether two rows stand for one location: same path, and both local or both on the phone.
bool sameLocation(const QUrl& a, const QUrl& b);

// The folder the "Applications" row opens: the desktop's installed applications.
QUrl applicationsFolder();
