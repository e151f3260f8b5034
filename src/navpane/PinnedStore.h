#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class Defaults;

// The ordered list of pinned folders, persisted in the user defaults under "pinnedFolders.v1".
// Every window has its own store; all stores of one defaults suite share the stored list.
class PinnedStore {
public:
    static constexpr const char* changedNotification = "tarnPinsChanged";

    explicit PinnedStore(Defaults& defaults);

    QList<QUrl> urls() const { return pinned; }
    void reload();

private:
    Defaults& defaults;
    QList<QUrl> pinned;
};
