#pragma once

#include <QByteArray>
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

// The text phonewire is given for a local path or name, or none when its bytes are not UTF-8
// (the text would name another file).
std::optional<QString> phonewirePathText(const QByteArray& path);
