/*
 * Builds the flat, ordered row list from which the navigation pane starts. Explorer::setupPlaces
 * passes in the home folder, pins, volumes and phone flag, then hands the rows to the tree
 * builder, which adds the unfolded folders. The volumes come from the reader that paneVolumeReader
 * returns, run on the pool beforehand. Link resolutions are taken from PinResolution::known, which
 * never waits, so a list built early can lack some and is right once rebuilt after they arrive.
 */
#include "navpane/NavigationPlaces.h"

#include "explorer/FolderName.h"
#include "navpane/PinResolution.h"
#include "phone/PhoneName.h"
#include "platform/FileOperations.h"
#include "platform/HomeFolders.h"
#include "platform/NativePath.h"
#include "platform/PlatformNouns.h"

namespace {

// Stands in the symbol's place in a heading row. Headings also carry the home URL, so code that
// matches rows by URL must skip them first, as syncSidebarSelection does.
const QString section = QStringLiteral("#section");

std::function<QList<StorageVolume>()>& paneVolumesOverride() {
    static std::function<QList<StorageVolume>()> reader;
    return reader;
}

bool isPhone(const QUrl& url) { return url.scheme() == QLatin1String("android"); }

// The path components of a pin, as text.
QStringList componentsOf(const QUrl& pin) {
    const QString path = isPhone(pin) ? pin.path(QUrl::FullyDecoded) : displayText(nativePath(pin));
    // "/srv/data/src" gives srv, data, src; the root gives an empty list, which the callers allow
    // for.
    return path.split('/', Qt::SkipEmptyParts);
}

QString lastComponent(const QUrl& pin) {
    const QStringList components = componentsOf(pin);
    return components.isEmpty() ? QString() : components.last();
}

struct FixedLook {
    const char* title;
    const char* symbol;
};

FixedLook fixedLook(HomeFolderRole role) {
    switch (role) {
    case HomeFolderRole::desktop: return {"Desktop", "desktopcomputer"};
    case HomeFolderRole::downloads: return {"Downloads", "arrow.down.circle"};
    case HomeFolderRole::documents: return {"Documents", "doc.text"};
    case HomeFolderRole::pictures: return {"Pictures", "photo"};
    case HomeFolderRole::videos: return {"Videos", "film"};
    case HomeFolderRole::music: break;
    }
    return {"Music", "music.note"};
}

}  // namespace

Place pinnedPlace(const QUrl& pin, const QList<QUrl>& allPins, const QList<HomeFolder>& standardFolders) {
    const QString name = lastComponent(pin);
    if (!isPhone(pin)) {
        const QByteArray path = nativePath(pin);
        for (const HomeFolder& folder : standardFolders)
            if (nativePath(folder.url) == path) {
                const FixedLook look = fixedLook(folder.role);
                // Returning here skips the count of equal names below, so a standard folder never
                // gets its parent's name added.
                return {QString::fromUtf8(look.title), pin, QString::fromUtf8(look.symbol)};
            }
    }
    QString title = name.isEmpty() ? folderName(pin) : name;
    int sameName = 0;
    // The pin itself is among allPins, so a unique name counts 1. Pins /a/src and /b/src count 2
    // and become "src — a" and "src — b"; a pin /src beside them has no parent component and
    // becomes "src — /".
    for (const QUrl& other : allPins)
        if (lastComponent(other) == name) ++sameName;
    if (sameName > 1) {
        const QStringList components = componentsOf(pin);
        const QString parent = components.size() > 1 ? components[components.size() - 2] : QStringLiteral("/");
        title += QStringLiteral(" \u2014 ") + parent;
    }
    return {title, pin, QStringLiteral("folder")};
}

QList<Place> navigationPlaces(const QUrl& home, const QList<QUrl>& pins, const QList<StorageVolume>& volumes,
                              bool phoneConnected) {
    QList<Place> rows = {{QStringLiteral("Home"), home, QStringLiteral("house")},
                         {QStringLiteral("Quick access"), home, section}};
    // Pins are kept with links resolved, so a standard folder reached through a link counts too
    // (once its resolution, made off the main thread, has come).
    QList<HomeFolder> standardFolders = standardHomeFolders();
    // The count is taken before the loop because the body appends to the same list; the resolved
    // forms added at the end must not be walked in turn.
    for (qsizetype i = 0, count = standardFolders.size(); i < count; ++i)
        if (const std::optional<PinResolution::Facts> facts = PinResolution::known(standardFolders[i].url);
            facts && facts->resolved != standardFolders[i].url)
            standardFolders.append({standardFolders[i].role, facts->resolved});
    for (const QUrl& pin : pins) rows.append(pinnedPlace(pin, pins, standardFolders));
    rows.append({QStringLiteral("Locations"), home, section});
    rows.append({QStringLiteral("Applications"), applicationsFolder(), QStringLiteral("square.grid.2x2")});
    rows.append({PlatformNouns::rootVolumeName, QUrl::fromLocalFile(QStringLiteral("/")), QStringLiteral("internaldrive")});
    // The root already has its row just above, under the platform's own name.
    for (const StorageVolume& volume : volumes)
        if (volume.url.path() != QLatin1String("/"))
            rows.append({volume.name, volume.url, QStringLiteral("externaldrive")});
    if (phoneConnected)
        rows.append({PhoneName::shown(), QUrl(QStringLiteral("android://phone")), QStringLiteral("iphone")});
    return rows;
}

std::function<QList<StorageVolume>()> paneVolumeReader() {
    if (paneVolumesOverride()) return paneVolumesOverride();
    return [] {
        const Volumes::Probe live = Volumes::Probe::live();
        // Only the live probe's device member is carried over; the other stays empty, as the pane
        // needs no capacities.
        return StorageVolume::read(Volumes::readMountTable(), Volumes::Probe{{}, live.device});
    };
}

void setPaneVolumeReaderForTesting(std::function<QList<StorageVolume>()> reader) { paneVolumesOverride() = std::move(reader); }

QUrl applicationsFolder() { return QUrl::fromLocalFile(QStringLiteral("/usr/share/applications")); }

// Without the first test, a phone folder and a local folder with equal path keys would count as
// one.
bool sameLocation(const QUrl& a, const QUrl& b) { return a.isLocalFile() == b.isLocalFile() && pathKey(a) == pathKey(b); }
