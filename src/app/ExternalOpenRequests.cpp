#include "app/ExternalOpenRequests.h"

#include <QHash>
#include <QSet>

#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/TypeInfo.h"

namespace {

// A folder with a bundle's extension, the item itself (a link to one is not one).
bool isPackage(const QUrl& url) {
    const std::optional<FileFacts> facts = fm.linkFacts(url);
    return facts && facts->directory && TypeInfo::isPackageName(displayText(nativeName(url)));
}

}  // namespace

QString ExternalOpenPlan::identity(const QUrl& url) {
    const QByteArray path = nativePath(url);
    if (path.isEmpty()) return url.adjusted(QUrl::NormalizePathSegments).path();
    return pathKey(urlFromNativePath(locationIdentity(path)));
}

ExternalOpenPlan::ExternalOpenPlan(const QList<QUrl>& urls, bool reveal) {
    QHash<QString, qsizetype> positions;
    // The native paths already selected in each folder: a request may name thousands of items
    // of one folder, and comparing each with every earlier one would take minutes.
    QList<QSet<QByteArray>> selectedPaths;
    // The identity of each folder shown, resolved once: the items of one folder share it.
    QHash<QByteArray, QString> identities;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QUrl item = standardizedFolder(url);
        const std::optional<FileFacts> own = fm.linkFacts(item);
        if (!own) {
            unavailable.append(item);
            continue;
        }
        const bool folder = fm.isDirectory(item);
        bool package = isPackage(item);
        // Bundles are never opened as folders, also when a link leads to one.
        if (!package && own->symlink)
            if (std::optional<QByteArray> target = resolvedNativePath(nativePath(item))) package = isPackage(urlFromNativePath(*target));

        const bool opensAsFolder = !reveal && folder && !package;
        const QUrl shown = opensAsFolder ? item : urlFromNativePath(parentPath(nativePath(item)));
        const QList<QUrl> selection = opensAsFolder ? QList<QUrl>() : QList<QUrl>{item};

        const QByteArray shownPath = nativePath(shown);
        auto known = identities.constFind(shownPath);
        if (known == identities.constEnd()) known = identities.insert(shownPath, identity(shown));
        const QString key = *known;
        const auto found = positions.constFind(key);
        if (found == positions.constEnd()) {
            positions.insert(key, folders.size());
            folders.append({shown, selection, key});
            selectedPaths.append(QSet<QByteArray>());
            for (const QUrl& selected : selection) selectedPaths.last().insert(nativePath(selected));
            continue;
        }
        for (const QUrl& selected : selection) {
            const QByteArray path = nativePath(selected);
            if (selectedPaths[*found].contains(path)) continue;
            selectedPaths[*found].insert(path);
            folders[*found].selection.append(selected);
        }
    }
}
