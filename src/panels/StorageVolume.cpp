/*
 * Turns the mount table into the volumes to show and works out how full each one is. Reading
 * gathers the facts of each mount point through a probe, skips identities already met, fills gaps
 * with defaults and sorts the rest. The fraction builds on the used bytes, and both are none when
 * the total or the free space is unknown.
 */
#include "panels/StorageVolume.h"

#include <QSet>

#include <algorithm>

#include "explorer/SortOrder.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

std::optional<qint64> StorageVolume::used() const {
    if (!total || !free) return std::nullopt;
    return std::max<qint64>(0, usedSpace ? *usedSpace : *total - *free);
}

std::optional<double> StorageVolume::usedFraction() const {
    const std::optional<qint64> taken = used();
    if (!taken) return std::nullopt;
    // With 20 used and 70 free of a total of 100 this gives 20/90, about 0.22. Nothing used and
    // nothing free gives none instead of a division by zero.
    const double room = double(*taken) + double(*free);
    if (room <= 0) return std::nullopt;
    return double(*taken) / room;
}

QList<StorageVolume> StorageVolume::read() { return read(Volumes::readMountTable(), Volumes::Probe::live()); }

QList<StorageVolume> StorageVolume::read(const std::optional<QByteArray>& mountTable, const Volumes::Probe& probe) {
    const QList<Volumes::Mount> mounts = mountTable ? Volumes::parseMountInfo(*mountTable) : QList<Volumes::Mount>();
    // The root comes first, so its identity is taken before the table's own line for "/".
    QList<QByteArray> candidates = {"/"};
    if (mountTable) candidates += Volumes::visibleMountPoints(mounts);

    QSet<QString> identities;
    QList<StorageVolume> volumes;
    for (const QByteArray& point : candidates) {
        const Volumes::Resources facts = Volumes::resources(point, mounts, probe);
        const QString identity =
            facts.uuid ? QStringLiteral("uuid:") + *facts.uuid
                       : QStringLiteral("path:") + QString::fromLatin1(locationIdentity(point).toPercentEncoding("/"));
        // The first mount point with an identity wins, so a file system mounted twice under one
        // UUID is listed once.
        if (identities.contains(identity)) continue;
        identities.insert(identity);

        StorageVolume volume;
        volume.url = urlFromNativePath(point);
        volume.name = facts.name ? *facts.name : displayText(nativeName(volume.url));
        volume.total = facts.total;
        volume.free = facts.available;
        volume.usedSpace = facts.used;
        volume.local = facts.local.value_or(true);
        // When the kind of disk is unknown, only the root counts as internal.
        volume.internalDisk = facts.internal.value_or(point == "/");
        volumes.append(volume);
    }
    std::stable_sort(volumes.begin(), volumes.end(), [](const StorageVolume& a, const StorageVolume& b) {
        const bool rootA = a.url.path() == QLatin1String("/"), rootB = b.url.path() == QLatin1String("/");
        // Settling the root before the names keeps the order consistent: it precedes every other
        // volume and equals itself.
        if (rootA != rootB) return rootA;
        if (rootA) return false;
        return compareNames(a.name, b.name) < 0;
    });
    return volumes;
}
