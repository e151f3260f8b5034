#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "platform/Error.h"

// The folders in the temporary directory that phone commands copy phone files into: one new
// folder per use, named by its purpose ("Tarnwell-Phone-", "Tarnwell-Media-", ...) and a new
// UUID in upper case.
struct PhoneWorkFolder {
    QUrl url;                    // the folder, when it was made
    std::optional<Error> error;  // else why not
};

// Makes the folder with mkdir(2), which never takes over an existing name or follows a link
// planted at it, and with mode 0700: it holds the user's files from the phone, and the
// temporary directory is shared with every other user. The folder records this process as its
// maker, so a later start removes it once this process has ended (PrivateFolders.h).
PhoneWorkFolder makePhoneWorkFolder(const QString& prefix);

// The folders of the media copies of phone files ("Tarnwell-Media-"): local copies that this
// program's players and previews read, and that "Open with" hands to another program. The
// program removes them when it quits, and a later start those of a run that was killed; but a
// copy handed to another program may be read by it long after, so neither takes that one: it
// is left to the system's cleaning of the temporary directory. Main thread only.
namespace PhoneMediaCopies {

inline constexpr const char* folderPrefix = "Tarnwell-Media-";

// The folder was made for a media copy of this process.
void noteFolder(const QByteArray& folder);
// The copy was handed to another program: its folder stays, at quit and at later starts.
void noteHandedOut(const QUrl& copy);
// At quit: removes the noted folders that no other program was given, with what they hold.
// Answers the folders removed.
QList<QByteArray> removeUnshared();

}  // namespace PhoneMediaCopies

// The text phonewire is given for a local path or name, or none when its bytes are not UTF-8
// (the text would name another file).
std::optional<QString> phonewirePathText(const QByteArray& path);
