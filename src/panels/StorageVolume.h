#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "platform/Volumes.h"

// One mounted volume as the storage overview shows it.
struct StorageVolume {
    QUrl url;  // the mount point as listed (not resolved); "/" for the root
    QString name;
    std::optional<qint64> total;  // bytes: the whole size, blocks kept back for the system included
    std::optional<qint64> free;   // bytes an ordinary user can still write
    bool local = true;
    bool internalDisk = false;
    // Bytes files take, as the system counts them; none when it does not tell them apart.
    std::optional<qint64> usedSpace;

    // What files take (usedSpace, else total - free), never below 0; none unless total and
    // free are both known.
    std::optional<qint64> used() const;
    // How full the volume is for its users, from 0 to 1: used over used + free, as df's Use%
    // counts it (the blocks kept back are no one's room). None without figures.
    std::optional<double> usedFraction() const;

    // The volumes mounted now: the root first, then the others by name as the file list
    // orders names. Never fails; waits on the file system (a network volume can take long),
    // so it runs off the main thread.
    static QList<StorageVolume> read();
    // The same from a given mount table (none: it could not be read) and probe.
    static QList<StorageVolume> read(const std::optional<QByteArray>& mountTable, const Volumes::Probe& probe);
};
