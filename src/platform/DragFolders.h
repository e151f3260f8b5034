#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <optional>

#include "platform/Error.h"

// Folders in the user's cache ($XDG_CACHE_HOME/tarnwell/, mode 0700) holding the copies that a
// drag hands to another program. The receiver may keep pointing at them long after the drop (a
// mail draft does), so they outlive the program: memory-backed temporary folders and a removal
// at quit would take the files from under it. A start removes the ones older than a day.
namespace DragFolders {

// The record each folder holds: the folder's own name, written when the folder is made. The
// sweep takes only folders that hold it, so a folder placed or renamed there by someone else is
// left alone.
inline constexpr const char* recordName = ".tarnwell-drag";

// "$XDG_CACHE_HOME/tarnwell" (else "~/.cache/tarnwell"); empty when neither is known.
QByteArray location();

struct Made {
    QByteArray path;             // the folder, when it was made
    std::optional<Error> error;  // else why not
};

// Makes "<location>/Drag-<UUID in upper case>" with mkdir(2), mode 0700 (the location too, when
// it is new), and writes its record.
Made make();

// Removes the folders make() made whose record was written before `olderThan`, and only those:
// an entry that is a link, not a folder, another user's, not named as make() names, or without
// its own record (a regular file of this user naming that folder) stays, and nothing is followed
// through a link. Answers the paths it removed. `folder` replaces location() for tests.
QList<QByteArray> removeExpired(const QDateTime& olderThan = QDateTime::currentDateTimeUtc().addDays(-1),
                                const QByteArray& folder = {});

}  // namespace DragFolders
