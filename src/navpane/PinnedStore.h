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
    // After a folder moved from `old` to `new`: its pin and the pins of folders inside it follow.
    // True when the list changed (then it is saved and the change announced).
    bool replace(const QUrl& old, const QUrl& replacement);

private:
    Defaults& defaults;
    QList<QUrl> pinned;
};
