#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "platform/Error.h"

// The desktop's application for opening folders: the user's default for "inode/directory" as
// GIO reads it from the desktop entries and mimeapps.list. An application is named by the file
// URL of its desktop entry and identified by the entry's id ("org.gnome.Nautilus.desktop").
namespace FolderApplications {

inline constexpr const char* folderType = "inode/directory";

// The desktop entry the desktop opens folders with; none when it names none.
std::optional<QUrl> defaultApplication();

// The id of the desktop entry at the URL, as the desktop knows it (its place below an
// "applications" folder of the data folders); none when the file is no readable application
// entry or lies outside those folders.
std::optional<QString> identifier(const QUrl& entry);

// The name the desktop shows for the entry; none when it cannot be read.
std::optional<QString> displayName(const QUrl& entry);

// The installed entry with the id; none when no data folder holds one.
std::optional<QUrl> installedEntry(const QString& id);

// Makes the entry the user's default for folders in mimeapps.list; the desktop's error when
// it refuses.
std::optional<Error> setDefaultApplication(const QUrl& entry);

// Every application that declares it opens folders, the default first.
QList<QUrl> applications();

}  // namespace FolderApplications
