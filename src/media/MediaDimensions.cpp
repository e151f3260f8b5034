#include "media/MediaDimensions.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

#include <cmath>

#include "media/MediaHelper.h"
#include "media/MediaThumbnails.h"
#include "media/VideoPreview.h"
#include "platform/RegularFile.h"
#include "platform/TypeInfo.h"

namespace {

const QString dash = QStringLiteral("\u2014");

std::function<std::optional<QString>(const QUrl&)>& readerOverride() {
    static std::function<std::optional<QString>(const QUrl&)> reader;
    return reader;
}

}  // namespace

MediaDimensions& MediaDimensions::shared() {
    // Made on first use and kept for the life of the process: reads in flight report to it.
    static MediaDimensions* const instance = new MediaDimensions;
    return *instance;
}

MediaDimensions::MediaDimensions() : cache(2048) {
    jobs.work = [](const QUrl& url) {
        const auto& reader = readerOverride();
        return (reader ? reader(url) : read(url)).value_or(dash);
    };
    jobs.finished = [this](const QString& key, const QString& text) { cache.insert(key, new QString(text)); };
}

void MediaDimensions::request(const Entry& entry, Completion completion) {
    if (entry.directory) {
        completion(QString());
        return;
    }
    const QString name = entry.url.fileName();
    const bool image = !TypeInfo::pathExtension(name).isEmpty() && TypeInfo::isImage(name);
    // Only local files can be opened; a phone item's size comes from the phone.
    if (!entry.url.isLocalFile() || (!image && !VideoPreview::supports(entry.url))) {
        completion(dash);
        return;
    }
    const QString key = MediaThumbnails::key(entry);
    if (const QString* text = cache.object(key)) {
        completion(*text);
        return;
    }
    jobs.add(key, entry.url, std::move(completion));
}

std::optional<QString> MediaDimensions::read(const QUrl& url) {
    std::optional<RegularFile> file = RegularFile::open(url);
    if (!file) return std::nullopt;
    {
        QFile device;
        if (device.open(file->release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            // The header only: the pixels are never decoded here.
            QImageReader reader(&device, TypeInfo::pathExtension(url.fileName()).toLower().toLatin1());
            QSize size = reader.size();
            if (size.isValid()) {
                // EXIF orientations 5 to 8 turn the picture a quarter.
                if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
                return format(QSizeF(size));
            }
        }
    }
    if (!VideoPreview::supports(url)) return std::nullopt;
    const std::optional<QSizeF> track = MediaHelper::videoSize(url);
    return track ? format(*track) : std::nullopt;
}

std::optional<QString> MediaDimensions::format(const QSizeF& size) {
    const double width = std::fabs(size.width());
    const double height = std::fabs(size.height());
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1) return std::nullopt;
    // Past this nothing prints as a whole number any more; no picture is that large.
    if (width > 9e15 || height > 9e15) return std::nullopt;
    return QString::number(qint64(std::round(width))) + QStringLiteral(" \u00D7 ") +
           QString::number(qint64(std::round(height)));
}

void MediaDimensions::setReaderForTesting(std::function<std::optional<QString>(const QUrl&)> reader) {
    readerOverride() = std::move(reader);
}

void MediaDimensions::resetForTesting() { cache.clear(); }
