#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

#include <sys/stat.h>

// The desktop's shared thumbnail folder ($XDG_CACHE_HOME/thumbnails, else ~/.cache/thumbnails),
// so other applications' thumbnails serve us and ours serve them. A thumbnail is a PNG named by
// the MD5 of the file's URI, carrying that URI and the file's modification time; one whose
// time no longer matches the file is stale and ignored. Safe on any thread.
namespace ThumbnailFiles {

// The largest side of the thumbnails written here: the shared "x-large" size.
constexpr int writtenSize = 512;

// The shared folder; empty when neither variable gives an absolute path.
QString folder();

// The file URI of a local path, escaped the way other desktop programs escape it.
QByteArray fileURI(const QByteArray& nativePath);

// Where the thumbnail of `nativePath` lies in one size folder ("x-large" and so on).
QString thumbnailPath(const QByteArray& nativePath, const QString& sizeFolder);

// A current thumbnail of the file from the "x-large" or "xx-large" folder; none when there is
// none or it is out of date. `facts` are the file's, read from the descriptor it was opened on.
std::optional<QImage> read(const QByteArray& nativePath, const struct stat& facts);

// The thumbnail at `storedPath` when it is a current one of the file: none when it is missing,
// of another file or of an older version of this one.
std::optional<QImage> readAt(const QString& storedPath, const QByteArray& nativePath, const struct stat& facts);

// Stores the thumbnail (scaled down to `writtenSize` when larger) in the "x-large" folder:
// written to a private temporary file beside it and renamed into place, mode 0600 in folders
// of mode 0700. Thumbnails of the thumbnail folder's own files are never stored. False when it
// could not be stored.
bool write(const QByteArray& nativePath, const struct stat& facts, const QImage& thumbnail);

}  // namespace ThumbnailFiles
