#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// One folder an open request shows, with the items to select in it (none when only the folder
// itself was asked for), in the order they were first asked for.
struct ExternalFolderRequest {
    QUrl folder;
    QList<QUrl> selection;
    QString identity;  // ExternalOpenPlan::identity(folder), worked out once
};

// What a list of folders and files handed over by another program comes to, before anything is
// shown: the folders to open, in order, each once, and the items that cannot be found. Building
// one only reads file facts.
struct ExternalOpenPlan {
    QList<ExternalFolderRequest> folders;
    QList<QUrl> unavailable;  // standardized, in request order, repeats kept

    ExternalOpenPlan() = default;
    // With `reveal`, every item, folders too, is shown selected in its containing folder.
    explicit ExternalOpenPlan(const QList<QUrl>& urls, bool reveal = false);

    // The one comparison of locations: two URLs name the same place exactly when their
    // identities are equal. The path with every symbolic link resolved, else the standardized
    // path. Bytes of names that are not UTF-8 stay percent-encoded, so such names never
    // collapse into one identity.
    static QString identity(const QUrl& url);
};
