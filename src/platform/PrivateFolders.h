#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

#include "platform/Error.h"
#include "platform/FileOperations.h"

// Private work folders of the temporary directory (media copies, files fetched from the phone).
// A folder is removed when its work ends or the program quits, but a program that is killed or
// crashes removes nothing; so each folder is entered in this user's record of work items
// (WorkRecord.h) as it is made, and a later start removes the folders whose maker has ended.
namespace PrivateFolders {

struct Made {
    QByteArray path;             // the folder, when it was made
    std::optional<Error> error;  // else why not
};

// Makes "<temporary directory>/<prefix><UUID in upper case>" with mkdir(2), which never takes
// over an existing name or follows a link planted there, with mode 0700 (the temporary directory
// is shared with every other user), and records it as this process's. `prefix` is "Tarnwell-"
// and words of letters each ending in "-" ("Tarnwell-Phone-"): a sweep takes no folder named
// otherwise (WorkSweep.h).
Made make(const QByteArray& prefix);
// The same for a folder whose name was chosen before (its name in the temporary directory is
// such a prefix and a UUID): EEXIST when something of that name is there already.
FileResult makeAt(const QByteArray& path);

// Removes the recorded work items in `folder` (the temporary directory when empty) that an
// ended process made, and only those (see WorkSweep.h): a folder of a running process, of
// another user, not in the record, or put under a recorded name later is left alone, and
// nothing is followed through a link. Answers the paths it removed. Safe on any thread; it may
// take a while for big folders.
QList<QByteArray> removeAbandoned(const QByteArray& folder = {});

}  // namespace PrivateFolders
