#pragma once

#include <QCache>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "explorer/Entry.h"
#include "media/PendingWork.h"

// The pixel size of image and video files as a short text ("1920 × 1080"), read in the
// background two files at a time and cached by the thumbnail key, so an edited file is read
// again. Folders get the empty text; files that are neither images nor videos, and files whose
// size cannot be read, get "—".
//
// The details table (and any other view) calls, on the main thread:
//     MediaDimensions::shared().request(entry, done)
// which always calls done(text) exactly once: before returning when the answer is known
// (folders, other files, cached texts), else later on the main thread.
class MediaDimensions {
public:
    using Completion = std::function<void(const QString&)>;

    static MediaDimensions& shared();

    void request(const Entry& entry, Completion completion);

    // Measures one file on the calling thread: an image by its header (turned by its
    // orientation tag), else a video by its first video track; none when it cannot.
    static std::optional<QString> read(const QUrl& url);
    // "W × H" of the absolute values rounded half away from zero; none for a size below 1 or
    // not finite.
    static std::optional<QString> format(const QSizeF& size);

    // Tests script the reads (none restores them) and start from an empty cache.
    void setReaderForTesting(std::function<std::optional<QString>(const QUrl&)> reader);
    void resetForTesting();

private:
    MediaDimensions();

    QCache<QString, QString> cache;
    PendingWork<QString> jobs{2};
};
