#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <optional>

#include "platform/Error.h"

// Whether a failed read was refused for lack of permission, looking through at most eight
// wrapped errors (the error itself first). Any other read error is not.
bool isFolderPermissionError(const Error& error);

// The texts of the banner shown for a folder the program may not read.
namespace FolderAccessTexts {
QString bannerTitle(const QString& folderDisplayName);
// Why the folder stays shut: its owner (none when even that cannot be read).
QString bannerMessage(const std::optional<QString>& owner, bool ownedByYou);
QString cannotRead();
}  // namespace FolderAccessTexts

