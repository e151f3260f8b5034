/*
 * Flattens the roots and their expanded folders into table rows by recursion: a place is added
 * first, then its subfolders, read from disk and sorted, follow one level deeper. The three
 * parallel lists grow together, so the row number taken before adding a place serves as the parent
 * of the rows below it. Placeholder rows stand in where a folder cannot be read or lies too deep.
 */
#include "navpane/SidebarTree.h"

#include <QHash>

#include <sys/stat.h>

#include <algorithm>

#include "explorer/SortOrder.h"
#include "navpane/FolderStream.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/TypeInfo.h"

namespace {

struct Child {
    QByteArray name;
    QString shownName;
};

// A folder's subfolders as the tree shows them, or nothing when the folder cannot be read.
using Listing = std::optional<QList<QUrl>>;

// Whether the item is a real folder (no link) that is not a package; asks the file system only
// when the directory entry does not say.
bool expandableEntry(int folder, const dirent* item) {
    bool directory = false;
    if (item->d_type == DT_DIR) {
        directory = true;
    } else if (item->d_type == DT_UNKNOWN) {
        struct stat info {};
        // Without AT_SYMLINK_NOFOLLOW a link to a folder would be examined as the folder itself
        // and would get a row.
        directory = fstatat(folder, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }
    return directory && !TypeInfo::isPackageName(displayText(QByteArray(item->d_name)));
}

Listing listFolder(const QUrl& folder, const QSet<QString>& expanded, bool showHidden) {
    FolderStream directory(nativePath(folder));
    // No listing means the folder could not be opened and leads to a placeholder row; an empty
    // list means it has no subfolders to show and adds nothing.
    if (!directory.isOpen()) return std::nullopt;
    QList<Child> children;
    while (const dirent* item = directory.next()) {
        const QByteArray name(item->d_name);
        if (!expandableEntry(directory.descriptor(), item)) continue;
        // Linux marks hidden items by a leading dot alone. An expanded hidden folder still shows,
        // so revealing a folder inside one finds its row.
        if (name.startsWith('.') && !showHidden && !expanded.contains(pathKey(childURL(folder, name)))) continue;
        children.append({name, displayText(name)});
    }
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
        const int order = compareNames(a.shownName, b.shownName);
        // Names that compare as equal fall back to their bytes, so their order does not depend on
        // how the directory returns them.
        return order != 0 ? order < 0 : a.name < b.name;
    });
    QList<QUrl> urls;
    urls.reserve(children.size());
    for (const Child& child : children) urls.append(childURL(folder, child.name));
    return urls;
}

class Builder {
public:
    Builder(const QSet<QString>& expanded, bool showHidden) : expanded(expanded), showHidden(showHidden) {}

    void append(const Place& place, int depth, std::optional<int> parent, const QSet<QString>& ancestry) {
        const int row = int(snapshot.places.size());
        add(place, depth, parent);
        const QString path = pathKey(place.url);
        // The ancestry holds only the folders above this row, so a folder is not expanded again
        // beneath itself but may still be expanded under two different roots.
        if (place.isSection() || !expanded.contains(path) || ancestry.contains(path) ||
            !SidebarTreeBuilder::isExpandable(place.url))
            return;
        // An expanded folder at depth 47 still lists its subfolders at 48; an expanded one at 48
        // gets a single placeholder at 49.
        if (depth >= SidebarTreeBuilder::maximumDepth) {
            add({SidebarTreeBuilder::tooDeepTitle, place.url, QStringLiteral("#section")}, depth + 1, row);
            return;
        }
        const Listing& children = childrenOf(place.url);
        if (!children) {
            add({SidebarTreeBuilder::unavailableTitle, place.url, QStringLiteral("#section")}, depth + 1, row);
            return;
        }
        QSet<QString> below = ancestry;
        below.insert(path);
        for (const QUrl& child : *children)
            append({displayText(nativeName(child)), child, QStringLiteral("folder")}, depth + 1, row, below);
    }

    SidebarTreeSnapshot snapshot;

private:
    void add(const Place& place, int depth, std::optional<int> parent) {
        snapshot.places.append(place);
        snapshot.depths.append(depth);
        snapshot.parents.append(parent);
    }

    // A folder that stands in several places is read once per build.
    const Listing& childrenOf(const QUrl& folder) {
        const QString key = pathKey(folder);
        auto found = cache.find(key);
        if (found == cache.end()) found = cache.insert(key, listFolder(folder, expanded, showHidden));
        return *found;
    }

    // Held by reference, so the set must outlive the Builder; build() keeps to this by using its
    // Builder within the one call.
    const QSet<QString>& expanded;
    const bool showHidden;
    QHash<QString, Listing> cache;
};

}  // namespace

bool SidebarTreeBuilder::isExpandable(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    const std::optional<FileFacts> facts = fm.linkFacts(url);
    return facts && facts->directory && !facts->symlink && !TypeInfo::isPackageName(displayText(nativeName(url)));
}

SidebarTreeSnapshot SidebarTreeBuilder::build(const QList<Place>& roots, const QSet<QString>& expanded,
                                              bool showHidden) {
    Builder builder(expanded, showHidden);
    // One Builder serves all the roots, so row numbers run on from one root to the next and
    // parents index the whole table.
    for (const Place& root : roots) builder.append(root, 0, std::nullopt, {});
    return builder.snapshot;
}
