#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

#include "navpane/Place.h"
#include "platform/HomeFolders.h"

// The rows of the navigation pane before the folder tree goes in: Home, the "Quick access"
// heading with one row per pin in store order, the "Locations" heading, Applications, the
// startup disk, the mounted volumes and, while a phone is connected, the phone. Nothing on
// disk is examined for the pins: a missing folder keeps its row and title.
QList<Place> navigationPlaces(const QUrl& home, const QList<QUrl>& pins, const QList<QUrl>& volumes,
                              bool phoneConnected);

// The row of one pin: the fixed title and symbol of the home's standard folder it is (one of
// `standardFolders`, compared by path), else the folder's name, followed by " — " and its
// parent's name when another pin has the same name.
Place pinnedPlace(const QUrl& pin, const QList<QUrl>& allPins, const QList<HomeFolder>& standardFolders);

// Where the desktop mounts removable and network volumes: /media/$USER, /run/media/$USER and
// /mnt. Tests put folders of their own in their place.
QStringList volumeRoots();
void setVolumeRootsForTesting(const std::optional<QStringList>& roots);

// The folders inside the mount roots, in the order the file system gives them; hidden entries,
// anything that is not a folder and an entry named like the startup disk are left out. A root
// that cannot be read adds nothing.
QList<QUrl> mountedVolumes(const QStringList& roots);

// Whether two rows stand for one location: same path, and both local or both on the phone.
bool sameLocation(const QUrl& a, const QUrl& b);

// The folder the "Applications" row opens: the desktop's installed applications.
QUrl applicationsFolder();
