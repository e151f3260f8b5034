#pragma once

#include <QString>

// The words the interface uses for the computer, its root file system, the desktop's file
// manager and the desktop's applications, in one place so they change together. They are a
// Linux desktop's words: a text that named another system's computer or apps would send the
// user looking for things this one does not have.
namespace PlatformNouns {

inline const QString rootVolumeName = QStringLiteral("File System");
inline const QString showInFileViewer = QStringLiteral("Show in Folder");
inline const QString copyToComputer = QStringLiteral("Copy to Computer");
inline const QString copyToComputerEllipsis = QStringLiteral("Copy to Computer…");
inline const QString thisComputer = QStringLiteral("This Computer");
inline const QString thisComputerIndexed = QStringLiteral("This Computer (indexed locations)");
inline const QString thisComputerIndexedNote = QStringLiteral("This Computer · indexed locations");
inline const QString searchThisComputerIndexed = QStringLiteral("Search: this computer (indexed locations)");
// The file manager the desktop used for folders before Tarnwell is named by its own display
// name; this stands in when the desktop knows of none.
inline const QString systemFileViewerFallback = QStringLiteral("the system file manager");
inline const QString revealInFileViewer = QStringLiteral("Show in folder with");
// The phone browser's reports: a download to the computer ended, and a phone picture or PDF
// document was opened in the application the desktop shows such files with.
inline const QString filesCopiedToComputer = QStringLiteral("Files copied to this computer");
inline QString openedInViewer(const QString& applicationName) {
    return QStringLiteral("Opened in ") + applicationName + QStringLiteral(" \u2022 Temporary copy");
}
inline const QString operatingSystem = QStringLiteral("Linux");
// The kind of a folder, in the Type column, the panes and Properties, and what grouping by kind
// sorts folders under.
inline const QString folderKind = QStringLiteral("Folder");
// The keyboard guide's note on the modifier keys. The guide shows Ctrl; window snapping alone
// wants Control itself, as the desktop keeps Meta with Alt and the arrows.
inline const QString keyboardGuideNote = QStringLiteral(
    "Meta (the Super or Windows key) works as Ctrl in the keyboard shortcuts below, except Ctrl + Alt + arrows. "
    "Shortcuts act inside Tarnwell.");
// The keyboard guide's line for a drop with Alt held: what it makes is a symbolic link, which is
// what this desktop calls it.
inline const QString aliasByDragging = QStringLiteral("Create a link");

}  // namespace PlatformNouns
