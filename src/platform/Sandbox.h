#pragma once

#include <QString>

// Where the program runs: on the desktop itself, or inside a Flatpak sandbox.
namespace Sandbox {

// Whether choosing a folder in the open panel gives the program access to it: true only inside a
// Flatpak sandbox that reaches the desktop's document portal, which hands the program what the
// user chooses. Anywhere else access follows the folder's owner and permissions alone, and no
// choice changes them.
bool choosingGrantsFolderAccess();

// Tests: the folder that stands for the root of the file system where the sandbox leaves its
// mark (".flatpak-info"); empty for the real root.
void setRootForTesting(const QString& root);

}  // namespace Sandbox
