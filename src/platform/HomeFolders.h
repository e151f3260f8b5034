#pragma once

#include <QList>
#include <QUrl>

// The home's standard folders where this desktop keeps them: the XDG user directories, which
// QStandardPaths reads from user-dirs.dirs. A translated desktop names them in its own language
// ("~/Bilder" for pictures), and a desktop without that file uses the English names; the videos
// folder is "~/Videos".
enum class HomeFolderRole { desktop, downloads, documents, pictures, videos, music };

struct HomeFolder {
    HomeFolderRole role;
    QUrl url;
};

// Desktop, Downloads, Documents, Pictures, Videos and Music, in this order, whether or not they
// exist. A role the desktop points at the home folder itself (a desktop without a desktop
// folder) is left out: the home is no standard folder of its own.
QList<HomeFolder> standardHomeFolders();
