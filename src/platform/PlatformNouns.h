#pragma once

#include <QString>

// The words the interface uses for the computer and its own file viewer. They are kept as the
// product has always shown them, and in one place so they change together.
namespace PlatformNouns {

inline const QString rootVolumeName = QStringLiteral("Macintosh HD");
inline const QString showInFileViewer = QStringLiteral("Show in Finder");
inline const QString copyToComputer = QStringLiteral("Copy to Mac");
inline const QString copyToComputerEllipsis = QStringLiteral("Copy to Mac…");
inline const QString thisComputer = QStringLiteral("This Mac");
inline const QString thisComputerIndexed = QStringLiteral("This Mac (indexed locations)");
inline const QString systemFileViewer = QStringLiteral("Finder");
inline const QString revealInFileViewer = QStringLiteral("Reveal in Finder");
inline const QString operatingSystem = QStringLiteral("macOS");
// The keyboard guide's note on the modifier keys.
inline const QString keyboardGuideNote = QStringLiteral(
    "On Mac: Alt = Option (⌥). Command also works for Ctrl.\nF-keys may require Fn. Shortcuts act inside Tarnwell.");

}  // namespace PlatformNouns
