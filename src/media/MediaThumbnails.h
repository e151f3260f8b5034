#pragma once

#include <QCache>
#include <QImage>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "explorer/Entry.h"
#include "media/PendingWork.h"

// Preview pictures of image and movie files for the file views: one thumbnail per file,
// fitted inside 640 by 640 pixels. At most four are made at a time; requests for the same file
// share one piece of work; the pictures stay in a memory cache bounded by cost, and files that
// yield none are remembered so they are not tried again until they change. Thumbnails are also
// taken from and stored in the desktop's shared thumbnail folder, so other programs' work
// serves us and ours serves them.
//
// The file table, the icon view and the phone browser call, on the main thread:
//     MediaThumbnails::shared().cached(entry)            the picture, when it is in memory
//     MediaThumbnails::shared().request(entry, done)     done(picture or none) on the main thread
class MediaThumbnails {
public:
    using Completion = std::function<void(const std::optional<QImage>&)>;

    // The edge of the square every thumbnail fits in.
    static constexpr int thumbnailSize = 640;

    static MediaThumbnails& shared();

    // A local file (not a folder) whose name's extension is an image or a movie type.
    bool supports(const Entry& entry) const;
    // The entry's path, its modification time in seconds since 1970 (always with a fractional
    // part; 0.0 without a date) and its size, joined by "|". An edited file gets a new key.
    static QString key(const Entry& entry);
    // The picture in memory for the entry, or none; never starts work.
    std::optional<QImage> cached(const Entry& entry);
    // The picture: at once when it is in memory, else later on the main thread (none when
    // none could be made). For an unsupported entry, or one that failed before, the completion
    // is never called.
    void request(const Entry& entry, Completion completion);

    // Makes the thumbnail of one file: the shared folder's copy when it is current, else a new
    // one (which is then stored there). Safe on any thread.
    static std::optional<QImage> generate(const QUrl& url);

    // Tests script the work (none restores it) and start from an empty service.
    void setGeneratorForTesting(std::function<std::optional<QImage>(const QUrl&)> generator);
    void resetForTesting();
    int runningForTesting() const { return jobs.running(); }

private:
    MediaThumbnails();

    QCache<QString, QImage> cache;
    QSet<QString> failures;
    PendingWork<std::optional<QImage>> jobs{4};
};
