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
    std::optional<qint64> total;  // bytes
    std::optional<qint64> free;   // bytes available
    bool local = true;
    bool internalDisk = false;

    // total - free, never below 0; none unless both are known.
    std::optional<qint64> used() const;

    // The volumes mounted now: the root first, then the others by name as the file list
    // orders names. Never fails; waits on the file system (a network volume can take long),
    // so it runs off the main thread.
    static QList<StorageVolume> read();
    // The same from a given mount table (none: it could not be read) and probe.
    static QList<StorageVolume> read(const std::optional<QByteArray>& mountTable, const Volumes::Probe& probe);
};
