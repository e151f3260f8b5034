#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// The running or final totals of a folder-size scan.
struct PropertiesSizeSummary {
    qint64 logicalBytes = 0;    // logical sizes of the files and symbolic links counted
    qint64 allocatedBytes = 0;  // their disk allocation
    qint64 files = 0;           // files and symbolic links counted
    qint64 folders = 0;         // folders below the scanned items; a scanned folder itself is not one
    qint64 unreadable = 0;      // items or folder contents that could not be read, and files without a size
    qint64 unavailableAllocation = 0;  // counted files that reported no allocation
    bool cancelled = false;     // the scan stopped early because it was asked to

    bool operator==(const PropertiesSizeSummary&) const = default;
};

// The facts of one item as the properties window shows them, read in one pass. A value that
// is not known stays unset ("Unavailable" for the texts).
struct PropertiesFileFacts {
    QUrl url;
    QString kind = QStringLiteral("Unavailable");
    bool isDirectory = false;     // the item itself is a folder (a link to one is not)
    bool isSymbolicLink = false;  // the item itself is a symbolic link
    std::optional<QDateTime> created;
    std::optional<QDateTime> modified;
    std::optional<QDateTime> accessed;
    std::optional<bool> readable;  // for the current user
    std::optional<bool> writable;
    std::optional<bool> locked;    // the immutable flag
    std::optional<bool> hidden;
    QString owner = QStringLiteral("Unavailable");
    QString group = QStringLiteral("Unavailable");
    QString permissions = QStringLiteral("Unavailable");  // the nine permission bits as three octal digits
    std::optional<QString> linkTarget;  // a symbolic link's target exactly as stored
    std::optional<QString> error;       // why the read stopped short

    // Reads the item itself (a symbolic link is described, never followed). Never fails: a
    // failure is kept in `error`. Touches only the file system, so any thread may call it.
    static PropertiesFileFacts read(const QUrl& url);
};

// A local item's URL with "." and ".." folded out of its path, the bytes of its names kept.
QUrl standardizedItemURL(const QUrl& url);
