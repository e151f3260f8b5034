#include "media/MediaThumbnails.h"

#include <QFile>
#include <QImageReader>
#include <QThreadPool>

#include <algorithm>
#include <charconv>

#include "media/MediaHelper.h"
#include "media/ThumbnailFiles.h"
#include "media/VideoPreview.h"
#include "platform/NativePath.h"
#include "platform/RegularFile.h"
#include "platform/TypeInfo.h"

namespace {

// Every picture counts as a 640 by 640 one of 4 bytes a pixel, whatever its real size, so the
// memory cache holds about thirty.
constexpr qsizetype imageCost = 640 * 640 * 4;
constexpr qsizetype cacheLimit = 48 * 1024 * 1024;
constexpr qsizetype failureLimit = 1024;

bool isMovie(const QUrl& url) {
    return VideoPreview::supports(url) || TypeInfo::isVideo(url.fileName());
}

// The picture of an image file fitted in `bound` by `bound`, decoded at a reduced size where
// the format can (a JPEG is decoded at an eighth of its size when that is enough), turned
// upright by its orientation tag.
QImage fittedPicture(RegularFile file, const QByteArray& formatHint, int bound) {
    QFile device;
    if (!device.open(file.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return {};
    QImageReader reader(&device, formatHint);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The bound is square, so turning the picture afterwards does not change what fits.
    if (size.isValid() && (size.width() > bound || size.height() > bound))
        reader.setScaledSize(size.scaled(bound, bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage picture = reader.read();
    if (picture.isNull()) return {};
    if (picture.width() > bound || picture.height() > bound)
        picture = picture.scaled(bound, bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

// The shared folder's current thumbnail of the file, fitted in the service's size.
std::optional<QImage> sharedThumbnail(const QByteArray& path, const struct stat& facts) {
    std::optional<QImage> shared = ThumbnailFiles::read(path, facts);
    if (shared && (shared->width() > MediaThumbnails::thumbnailSize || shared->height() > MediaThumbnails::thumbnailSize))
        return shared->scaled(MediaThumbnails::thumbnailSize, MediaThumbnails::thumbnailSize, Qt::KeepAspectRatio,
                              Qt::SmoothTransformation);
    return shared;
}

std::function<std::optional<QImage>(const QUrl&)>& generatorOverride() {
    static std::function<std::optional<QImage>(const QUrl&)> generator;
    return generator;
}

}  // namespace

MediaThumbnails& MediaThumbnails::shared() {
    // Made on first use and kept for the life of the process: work in flight reports to it.
    static MediaThumbnails* const instance = new MediaThumbnails;
    return *instance;
}

MediaThumbnails::MediaThumbnails() : cache(cacheLimit) {
    jobs.work = [](const QUrl& url) {
        const auto& generator = generatorOverride();
        return generator ? generator(url) : generate(url);
    };
    // Reading a thumbnail that is already in the shared folder is no generation: those reads
    // run as many at a time as the pool has threads, and only the files they miss wait for one
    // of the four generation slots.
    jobs.quick = [](const QUrl& url, std::optional<QImage>& picture) {
        std::optional<RegularFile> file = RegularFile::open(url);
        if (!file) return false;
        picture = sharedThumbnail(nativePath(url), file->status());
        return picture.has_value();
    };
    jobs.quickLimit = std::max(4, QThreadPool::globalInstance()->maxThreadCount());
    jobs.finished = [this](const QString& key, const std::optional<QImage>& image) {
        if (image && !image->isNull()) {
            cache.insert(key, new QImage(*image), imageCost);
            return;
        }
        // Bounded: once full, the set starts again with only the newest failure.
        if (failures.size() > failureLimit) failures.clear();
        failures.insert(key);
    };
}

bool MediaThumbnails::supports(const Entry& entry) const {
    if (entry.directory || !entry.url.isLocalFile()) return false;
    const QString name = entry.url.fileName();
    if (TypeInfo::pathExtension(name).isEmpty()) return false;
    return TypeInfo::isImage(name) || isMovie(entry.url);
}

QString MediaThumbnails::key(const Entry& entry) {
    const double seconds = entry.modified ? entry.modified->toMSecsSinceEpoch() / 1000.0 : 0.0;
    // The shortest decimal that reads back as the same number, never in exponent form.
    char digits[64];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed);
    QString time = error == std::errc() ? QString::fromLatin1(digits, end - digits) : QStringLiteral("0");
    if (!time.contains(QLatin1Char('.'))) time += QStringLiteral(".0");
    // Names that are not UTF-8 keep their bytes, so two such files never share a key.
    return pathKey(entry.url) + QLatin1Char('|') + time + QLatin1Char('|') +
           QString::number(entry.size);
}

std::optional<QImage> MediaThumbnails::cached(const Entry& entry) {
    if (const QImage* image = cache.object(key(entry))) return *image;
    return std::nullopt;
}

void MediaThumbnails::request(const Entry& entry, Completion completion) {
    if (!supports(entry)) return;
    const QString entryKey = key(entry);
    if (const QImage* image = cache.object(entryKey)) {
        completion(*image);
        return;
    }
    if (failures.contains(entryKey)) return;
    jobs.add(entryKey, entry.url, std::move(completion));
}

std::optional<QImage> MediaThumbnails::generate(const QUrl& url) {
    std::optional<RegularFile> file = RegularFile::open(url);
    if (!file) return std::nullopt;
    const QByteArray path = nativePath(url);
    const struct stat facts = file->status();
    if (std::optional<QImage> shared = sharedThumbnail(path, facts)) return shared;
    const QString name = url.fileName();
    if (!TypeInfo::isImage(name)) {
        // Films are decoded by the media helper, which stores the picture in the shared folder.
        const std::optional<QString> stored = MediaHelper::thumbnail(url);
        return stored ? ThumbnailFiles::readAt(*stored, path, facts) : std::nullopt;
    }
    QImage picture =
        fittedPicture(std::move(*file), TypeInfo::pathExtension(name).toLower().toLatin1(), thumbnailSize);
    if (picture.isNull()) return std::nullopt;
    ThumbnailFiles::write(path, facts, picture);
    return picture;
}

void MediaThumbnails::setGeneratorForTesting(std::function<std::optional<QImage>(const QUrl&)> generator) {
    generatorOverride() = std::move(generator);
}

void MediaThumbnails::resetForTesting() {
    cache.clear();
    failures.clear();
}
