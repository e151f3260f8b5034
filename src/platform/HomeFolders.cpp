/*
 * Asks QStandardPaths for the folder of each role and returns, as URLs in the table's order, those
 * that are absolute and differ from the home folder.
 */
#include "platform/HomeFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "platform/FileSystem.h"
#include "platform/NativePath.h"

QList<HomeFolder> standardHomeFolders() {
    static const std::pair<HomeFolderRole, QStandardPaths::StandardLocation> locations[] = {
        {HomeFolderRole::desktop, QStandardPaths::DesktopLocation},
        {HomeFolderRole::downloads, QStandardPaths::DownloadLocation},
        {HomeFolderRole::documents, QStandardPaths::DocumentsLocation},
        {HomeFolderRole::pictures, QStandardPaths::PicturesLocation},
        {HomeFolderRole::videos, QStandardPaths::MoviesLocation},
        {HomeFolderRole::music, QStandardPaths::MusicLocation},
    };
    const QString home = QDir::cleanPath(fm.homePath());
    QList<HomeFolder> folders;
    for (const auto& [role, location] : locations) {
        const QString path = QDir::cleanPath(QStandardPaths::writableLocation(location));
        // Both paths went through cleanPath(), so a trailing slash cannot hide that a folder is
        // the home itself: "/home/ann/" and "/home/ann" compare equal.
        if (path.isEmpty() || !path.startsWith(u'/') || path == home) continue;
        folders.append({role, urlFromNativePath(QFile::encodeName(path))});
    }
    return folders;
}
