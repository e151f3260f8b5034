#pragma once

#include "phone/PhoneRecords.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Finds phone items whose names contain a text: in the folder on screen, in that folder and
// everything below it, or on the whole phone, by walking folder listings one request at a
// time. A new start or a cancel stops the walk silently; so does the end of the object.
class PhoneSearch {
public:
    using Reply = std::function<void(const PhoneReply&)>;
    using Read = std::function<void(const QStringList& words, Reply reply)>;
    // For each match, under its key, the path of the folder that holds it.
    using Parents = QHash<QString, QList<PhoneItem>>;
    using Completion = std::function<void(const QList<PhoneItem>& results, const Parents& parents, const QString& label)>;

    enum Scope { thisFolder = 0, folderAndSubfolders = 1, wholePhone = 2 };

    PhoneSearch();
    ~PhoneSearch();
    PhoneSearch(const PhoneSearch&) = delete;
    PhoneSearch& operator=(const PhoneSearch&) = delete;

    // How a folder listing is asked for: through the bridge unless replaced.
    Read read;
    // Called after every listing of the current walk with the folders asked for so far and
    // the matches found so far.
    std::function<void(int folders, int matches)> progress;
    // The pause before a walk's first listing, so typing does not start a walk per key.
    int startDelayMilliseconds = 300;

    // Stops the current walk: no further progress, no completion; a listing in flight is
    // answered and dropped.
    void cancel();

    // `history` is the path of the folder on screen (storage record first; empty at the
    // phone's root), `base` its unfiltered items. Scope 0 completes at once with the matches
    // in `base`; the other scopes walk depth first and complete on the main thread.
    void start(const QString& text, int scope, const QList<PhoneItem>& history, const QList<PhoneItem>& base,
               bool hidden, Completion completion);

    // Names beginning with "." count only while hidden items are shown.
    static bool visible(const PhoneItem& item, bool hidden);
    // Whether the name holds `text`, ignoring case and diacritics; an empty text matches nothing.
    static bool matches(const PhoneItem& item, const QString& text, bool hidden);
    // The storage id and object id in decimal, joined by ":".
    static QString key(const PhoneItem& item);

private:
    struct Shared;
    struct Walk;
    static void next(const std::shared_ptr<Walk>& walk);
    static void receive(const std::shared_ptr<Walk>& walk, const QList<PhoneItem>& path, const PhoneReply& reply);

    std::shared_ptr<Shared> shared;
};
