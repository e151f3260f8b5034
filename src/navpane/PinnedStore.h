#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class Defaults;

// The ordered list of pinned folders, persisted in the user defaults under "pinnedFolders.v1".
// A pin is a local folder (kept in canonical form) or a phone location (scheme "android", kept
// as given). Every window has its own store; all stores of one defaults suite share the stored
// list. No store trusts its copy when it changes the list: each change re-reads the stored list
// first, so a window that has not yet heard of another window's change never undoes it; the
// read, the change and the write happen under the defaults' file lock, so a second running
// instance cannot slip its change in between. Every change writes the whole list and posts
// `changedNotification` with the store as sender.
//
// A phone location and a local folder are never the same pin, even when their paths are equal:
// a pin matches a location by kind and path.
class PinnedStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* defaultsKey = "pinnedFolders.v1";
    static constexpr const char* changedNotification = "Tarnwell.pinsChanged";

    // Seeds the list with the home's standard folders, where the desktop keeps them, when the
    // key holds no value at all (an empty list stays empty), then reads it.
    explicit PinnedStore(Defaults& defaults);

    // The pins in display order, as last read or changed by this store.
    const QList<QUrl>& urls() const { return pinned; }

    // Reads the stored list again (the defaults file included, so another running instance's
    // change is seen). Entries that are neither a path nor a phone address are skipped, and
    // repeated ones dropped; folders that no longer exist stay. A local pin takes its canonical
    // form once that has been found off the main thread (PinResolution); the answer brings a
    // pins-changed notification, and the next read uses it.
    void reload();

    // Whether the list as last read holds the location. Does not re-read.
    bool contains(const QUrl& url) const;
    // The same for a location in the form a pin's row shows it, without looking at the disk: for
    // the pane's rows, which must never wait for a folder that does not answer.
    bool holds(const QUrl& pin) const;
    // Appends an existing local folder or a phone location; false when refused or already pinned.
    bool pin(const QUrl& url);
    // Removes every pin of the location; false when there was none.
    bool unpin(const QUrl& url);
    // Moves the pin to an insertion slot among the pins (0 before the first, the number of
    // pins after the last); false when refused or when the order would not change.
    bool move(const QUrl& url, int slot);
    // After a folder was renamed or moved: pins of it and of folders inside it follow it.
    // False when nothing changed.
    bool replace(const QUrl& oldURL, const QUrl& newURL);

    // The items one command moved, from where to where, in the order they moved, as pins are
    // matched (canonical paths). Made on any thread: each folder the items left or entered is
    // resolved once, so a move of thousands costs the window nothing here.
    class Moves {
    public:
        // An item that moved from `from` to `to` (file URLs; anything else is left out).
        void add(const QUrl& from, const QUrl& to);
        bool isEmpty() const { return moved.isEmpty(); }

    private:
        friend class PinnedStore;
        QByteArray resolvedFolder(const QByteArray& folder);
        QList<std::pair<QByteArray, QByteArray>> moved;  // each item's canonical path before and after
        QHash<QByteArray, qsizetype> firstMoveFrom;      // a path before, and its first move
        QHash<QByteArray, QByteArray> folders;           // folders resolved so far
    };
    // The same for all the moves of one command, in their order, as one change: the stored list
    // is read and written once, whatever their number.
    bool replace(const Moves& moves);

    // A file URL standardized (".", ".." and repeated separators folded) with every symbolic
    // link resolved. For a path that does not exist (or not wholly) the longest existing prefix
    // is resolved and the rest appended, so a deleted folder keeps a stable form.
    static QUrl canonical(const QUrl& url);

private:
    // What a pin is matched by: its kind and its path (native bytes for a local folder).
    struct Key {
        bool phone = false;
        QByteArray path;
        friend bool operator==(const Key&, const Key&) = default;
    };
    static bool accepted(const QUrl& url);
    static Key keyOfPin(const QUrl& pin);
    static Key keyOf(const QUrl& url);
    int indexOf(const Key& key) const;
    // Parses the stored list as the defaults hold it now, without reading the file again.
    void readStoredList();
    // Re-reads the stored list, lets `change` edit `pinned` and, when it answers that the list
    // changed, writes it back, all under the defaults' file lock so that another instance's
    // change cannot land in between and be lost. True when a change reached the file.
    bool changeStoredList(const std::function<bool()>& change);

    Defaults& defaults;
    QList<QUrl> pinned;
};
