#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

#include "navpane/Place.h"

// The navigation pane's rows with the folder tree expanded into them: three parallel lists.
// Rows are in depth-first pre-order; a row's parent always stands above it.
struct SidebarTreeSnapshot {
    QList<Place> places;
    QList<int> depths;                    // 0 for a root, the parent's depth + 1 otherwise
    QList<std::optional<int>> parents;    // index of the parent row; none for a root
};

// Turns the pane's place rows into its table rows: every place is a root, and a root or folder
// whose path is in the expanded set is followed by its subfolders, one level deeper. Folders
// only: files, packages and symbolic links never appear and never expand. Runs on the main
// thread, synchronously, listing only expanded folders and each at most once per build.
namespace SidebarTreeBuilder {

// An expanded row this deep or deeper shows a placeholder instead of its subfolders.
constexpr int maximumDepth = 48;

inline const QString unavailableTitle = QStringLiteral("Folder access unavailable");
inline const QString tooDeepTitle = QStringLiteral("Open this folder to browse deeper");

// A local folder that is itself no symbolic link and no package; false for anything that
// cannot be examined and for phone addresses.
bool isExpandable(const QUrl& url);

// `expanded` holds the expanded folders by pathKey().
SidebarTreeSnapshot build(const QList<Place>& roots, const QSet<QString>& expanded, bool showHidden);

}  // namespace SidebarTreeBuilder
