#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// The media helper, tarnwell-media: everything that decodes films and sound through the FFmpeg
// libraries runs there, so the window links none of them and a hostile file that crashes or
// hangs a decoder costs only its own answer.
//
// Helpers are started on the first request that needs one and kept while requests come (each
// ends after half a minute without one). Each serves one request at a time, at most four run,
// so a helper that dies or hangs is blamed on exactly the file it was reading: a request that
// meets the helper's end, or outlives its deadline (20 s; 2 min for peaks, which read the
// whole file), is answered with none, that helper is ended, the next request starts a fresh
// one, and the file (by path, time and size) gets none at once for the rest of the run.
//
// Every call blocks the calling thread until the answer: call from a background thread.
namespace MediaHelper {

// The path of the film's thumbnail, which the helper has stored in the shared thumbnail folder.
std::optional<QString> thumbnail(const QUrl& url);

// The size of the film's first video track with its display matrix applied (a quarter turn
// makes the width negative).
std::optional<QSizeF> videoSize(const QUrl& url);

// The 512 peaks of an audio file.
std::optional<QList<float>> waveformPeaks(const QUrl& url);

// The helper program: tarnwell-media beside the application, else in ../libexec/tarnwell/. A
// non-empty `path` replaces that lookup.
void setHelperPath(const QString& path);
QString helperPath();

// Tests give every request one deadline; none restores the usual ones.
void setDeadlineForTesting(std::optional<std::chrono::milliseconds> deadline);
// The process ids of the helpers running now.
QList<qint64> runningHelpersForTesting();
// Ends the helpers that are not busy and forgets the files that failed.
void resetForTesting();

}  // namespace MediaHelper
