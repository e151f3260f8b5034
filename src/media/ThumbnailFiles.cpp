#include "media/ThumbnailFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <glib.h>
#include <png.h>
#include <zlib.h>

#include "media/PngReading.h"
#include "platform/RegularFile.h"
#include "wire/RequestLine.h"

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

// The whole of a regular file, opened without waiting (a FIFO under a thumbnail's name never
// holds the worker); none when it is missing, not a regular file or larger than any thumbnail.
std::optional<QByteArray> wholeFile(const QByteArray& path) {
    constexpr qint64 largest = 64 * 1024 * 1024;
    std::optional<RegularFile> file = RegularFile::open(path);
    if (!file || file->status().st_size > largest) return std::nullopt;
    return file->read(file->status().st_size);
}

// libpng reports errors by jumping back to where the encoding started.
[[noreturn]] void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

void appendPng(png_structp png, png_bytep data, png_size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// The picture as a PNG with plain text chunks. Thumbnails are written far more often than they
// are copied around, so speed wins over the last tenth of size: one cheap row filter and
// run-length compression take half the time of the usual search over every filter.
std::optional<QByteArray> encodePng(const QImage& picture, const QList<QPair<QByteArray, QByteArray>>& texts) {
    const bool alpha = picture.hasAlphaChannel();
    const QImage rows = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (rows.isNull()) return std::nullopt;
    // Everything with a destructor exists before the jump point, so a jump back skips none.
    QByteArray out;
    QList<png_text> chunks;
    for (const auto& [key, value] : texts) {
        png_text chunk {};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(key.constData());
        chunk.text = const_cast<char*>(value.constData());
        chunk.text_length = std::size_t(value.size());
        chunks.append(chunk);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarning);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    // Filtered photo rows are mostly small numbers: Huffman coding with short runs gets nearly
    // all of what the slower searches would.
    png_set_compression_strategy(png, Z_RLE);
    png_set_text(png, info, chunks.data(), int(chunks.size()));
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y) png_write_row(png, rows.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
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

std::optional<QImage> readAt(const QString& storedPath, const QByteArray& nativePath, const struct stat& facts) {
    const QByteArray uri = fileURI(nativePath);
    if (uri.isEmpty() || storedPath.isEmpty()) return std::nullopt;
    const std::optional<QByteArray> file = wholeFile(QFile::encodeName(storedPath));
    if (!file) return std::nullopt;
    // Whether the thumbnail is current is told by its texts, before any pixel is decoded.
    std::optional<QHash<QByteArray, QByteArray>> texts = PngReading::texts(*file);
    if (!texts) return std::nullopt;
    QImage image;
    if (!texts->contains("Thumb::URI") || !texts->contains("Thumb::MTime")) {
        // Texts of a kind not read above: the image reader knows them all.
        image = QImage::fromData(*file, "png");
        texts->clear();
        for (const QString& key : image.textKeys()) texts->insert(key.toUtf8(), image.text(key).toUtf8());
    }
    // Another program's thumbnail of another file under the same name, or of an older
    // version of this one, is not ours to show.
    if (texts->value("Thumb::URI") != uri) return std::nullopt;
    bool valid = false;
    const qlonglong modified = texts->value("Thumb::MTime").toLongLong(&valid);
    if (!valid || modified != qlonglong(facts.st_mtime)) return std::nullopt;
    const QByteArray size = texts->value("Thumb::Size");
    if (!size.isEmpty() && size.toLongLong() != qlonglong(facts.st_size)) return std::nullopt;
    if (image.isNull()) image = PngReading::plainPicture(*file);
    if (image.isNull()) image = QImage::fromData(*file, "png");
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> read(const QByteArray& nativePath, const struct stat& facts) {
    for (const QString& sizeFolder : {QStringLiteral("x-large"), QStringLiteral("xx-large")})
        if (std::optional<QImage> image = readAt(thumbnailPath(nativePath, sizeFolder), nativePath, facts)) return image;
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

    const QImage scaled = thumbnail.width() > writtenSize || thumbnail.height() > writtenSize
                              ? thumbnail.scaled(writtenSize, writtenSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : thumbnail;
    const std::optional<QByteArray> png =
        encodePng(scaled, {{"Thumb::URI", uri},
                           {"Thumb::MTime", QByteArray::number(qlonglong(facts.st_mtime))},
                           {"Thumb::Size", QByteArray::number(qlonglong(facts.st_size))},
                           {"Software", "Tarnwell"}});
    if (!png) return false;

    // Readers never see half a file: it is written under a private name and renamed into place.
    const QByteArray target = QFile::encodeName(thumbnailPath(nativePath, QStringLiteral("x-large")));
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::fchmod(fd, 0600) == 0 && wire::writeAll(fd, {png->constData(), std::size_t(png->size())});
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

}  // namespace ThumbnailFiles
