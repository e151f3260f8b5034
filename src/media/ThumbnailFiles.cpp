#include "media/ThumbnailFiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <glib.h>

namespace {

// Makes the folder and any missing parents with mode 0700; an existing folder is used as it is.
bool makeFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat facts {};
    if (::stat(native.constData(), &facts) == 0) return S_ISDIR(facts.st_mode);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !makeFolder(path.left(slash))) return false;
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

}  // namespace

namespace ThumbnailFiles {

QString folder() {
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (QDir::isAbsolutePath(cache)) return QDir::cleanPath(cache) + QStringLiteral("/thumbnails");
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home)) return QDir::cleanPath(home) + QStringLiteral("/.cache/thumbnails");
    return {};
}

QByteArray fileURI(const QByteArray& nativePath) {
    // GLib's spelling is the one the other programs hash; QUrl leaves a few more characters
    // unescaped, which would name a different file.
    gchar* uri = g_filename_to_uri(nativePath.constData(), nullptr, nullptr);
    if (!uri) return {};
    QByteArray text(uri);
    g_free(uri);
    return text;
}

QString thumbnailPath(const QByteArray& nativePath, const QString& sizeFolder) {
    const QByteArray uri = fileURI(nativePath);
    const QString base = folder();
    if (uri.isEmpty() || base.isEmpty()) return {};
    const QByteArray name = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex();
    return base + QLatin1Char('/') + sizeFolder + QLatin1Char('/') + QString::fromLatin1(name) +
           QStringLiteral(".png");
}

std::optional<QImage> read(const QByteArray& nativePath, const struct stat& facts) {
    const QByteArray uri = fileURI(nativePath);
    if (uri.isEmpty()) return std::nullopt;
    for (const QString& sizeFolder : {QStringLiteral("x-large"), QStringLiteral("xx-large")}) {
        const QString path = thumbnailPath(nativePath, sizeFolder);
        if (path.isEmpty() || !QFile::exists(path)) continue;
        QImageReader reader(path, "png");
        QImage image;
        if (!reader.read(&image)) continue;
        // Another program's thumbnail of another file under the same name, or of an older
        // version of this one, is not ours to show.
        if (image.text(QStringLiteral("Thumb::URI")).toUtf8() != uri) continue;
        bool valid = false;
        const qlonglong modified = image.text(QStringLiteral("Thumb::MTime")).toLongLong(&valid);
        if (!valid || modified != qlonglong(facts.st_mtime)) continue;
        const QString size = image.text(QStringLiteral("Thumb::Size"));
        if (!size.isEmpty() && size.toLongLong() != qlonglong(facts.st_size)) continue;
        return image;
    }
    return std::nullopt;
}

bool write(const QByteArray& nativePath, const struct stat& facts, const QImage& thumbnail) {
    const QString base = folder();
    const QByteArray uri = fileURI(nativePath);
    if (base.isEmpty() || uri.isEmpty() || thumbnail.isNull()) return false;
    // Thumbnails of thumbnails would only grow the folder.
    if (nativePath.startsWith(QFile::encodeName(base) + '/')) return false;
    const QString sizeFolder = base + QStringLiteral("/x-large");
    if (!makeFolder(sizeFolder)) return false;

    QImage scaled = thumbnail.width() > writtenSize || thumbnail.height() > writtenSize
                        ? thumbnail.scaled(writtenSize, writtenSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : thumbnail;
    // On the image, not the writer: the writer passes its texts on as "key: value" lines,
    // which splits a key such as "Thumb::URI" at its first colon.
    scaled.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(uri));
    scaled.setText(QStringLiteral("Thumb::MTime"), QString::number(qlonglong(facts.st_mtime)));
    scaled.setText(QStringLiteral("Thumb::Size"), QString::number(qlonglong(facts.st_size)));
    scaled.setText(QStringLiteral("Software"), QStringLiteral("Tarnwell"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Light compression: thumbnails are written far more often than they are copied around.
    writer.setQuality(80);
    if (!writer.write(scaled)) return false;

    // Readers never see half a file: it is written under a private name and renamed into place.
    const QByteArray target = QFile::encodeName(thumbnailPath(nativePath, QStringLiteral("x-large")));
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, png);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

}  // namespace ThumbnailFiles
