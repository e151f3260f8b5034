#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Our stand-in for the system-wide file index: plocate's database when it exists, else a walk of
// the home folder and the mounted removable volumes. Blocking; call it off the main thread.
namespace IndexedSearch {

struct Outcome {
    bool started = true;    // false when the index could not be asked at all
    bool cancelled = false;
};

// Calls `found` with every indexed path (the file system's bytes) whose name contains `text`,
// ignoring case and accents ("cafe" finds "Café menu.txt"; each index hit is checked again by
// name). Items that no longer exist are left out: the index lags behind the disk. With `hidden` off, nothing below a
// dot-named folder and nothing dot-named is walked; index hits are filtered by the caller.
Outcome find(const QString& text, bool hidden, const std::function<bool()>& cancelled,
             const std::function<void(const QByteArray& path)>& found);

// Asks one plocate database (the same checks as `find`). `started` is false when plocate is
// missing or fails.
Outcome searchDatabase(const QString& database, const QString& text, const std::function<bool()>& cancelled,
                       const std::function<void(const QByteArray& path)>& found);

// The database plocate reads, when it exists and can be read; else empty.
QString databasePath();

// The folders walked when there is no database: home and the mounted removable volumes.
QStringList fallbackRoots();

}  // namespace IndexedSearch
