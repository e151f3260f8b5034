/*
 * Turns one request, a command word and a file's URL, into one JSON object. The URL is checked
 * before the command word is looked at, so the handlers only ever get a local file's URL. They
 * read the media through MediaProbe or AudioSamples, and each way out without a result goes
 * through failure(). No state is kept here between requests.
 */
#include "MediaRequests.h"

#include <QByteArray>
#include <QUrl>

#include <cmath>
#include <optional>

#include "MediaProbe.h"
#include "media/ThumbnailFiles.h"
#include "media/WaveformPeaks.h"
#include "platform/NativePath.h"
#include "platform/RegularFile.h"

namespace {

nlohmann::json failure(const char* why) { return nlohmann::json{{"error", why}}; }

// A local file's URL exactly as the app wrote it; none for anything else.
std::optional<QUrl> localFile(const std::string& text) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty() || nativePath(url).isEmpty()) return std::nullopt;
    return url;
}

nlohmann::json thumbnail(const QUrl& url) {
    // Opened ahead of the decoding, so a file that does not open costs none; its status goes to
    // the store with the picture.
    std::optional<RegularFile> file = RegularFile::open(url);
    if (!file) return failure("not a readable file");
    const QByteArray path = nativePath(url);
    // The size stored is the size decoded: no picture larger than the shared folder keeps.
    const QImage picture = MediaProbe::videoFrame(url, ThumbnailFiles::writtenSize);
    if (picture.isNull()) return failure("no picture");
    if (!ThumbnailFiles::write(path, file->status(), picture)) return failure("the thumbnail could not be stored");
    return nlohmann::json{{"path", ThumbnailFiles::thumbnailPath(path, QStringLiteral("x-large")).toStdString()}};
}

nlohmann::json dimensions(const QUrl& url) {
    const std::optional<QSizeF> size = MediaProbe::videoTrackSize(url);
    // JSON has no NaN or infinity, so such a size counts as no track; a negative width passes.
    if (!size || !std::isfinite(size->width()) || !std::isfinite(size->height())) return failure("no video track");
    return nlohmann::json{{"width", size->width()}, {"height", size->height()}};
}

nlohmann::json peaks(const QUrl& url) {
    std::unique_ptr<AudioSamples> file = AudioSamples::open(url);
    // A length of 0 ends here even if the sound could be decoded: the peaks need the length before
    // the first chunk.
    if (!file || file->length() < 1) return failure("no audio");
    WaveformPeaks peaks(file->length());
    std::vector<const float*> channels;
    for (;;) {
        const qint64 frames = file->next(channels);
        if (frames < 0) return failure("the audio could not be decoded");
        // Samples of an unreadable kind end the loop too, and the peaks gathered so far are the
        // answer.
        if (frames == 0) break;
        peaks.add(channels, frames);
    }
    nlohmann::json values = nlohmann::json::array();
    // A 0 in place of NaN or infinity keeps the later peaks at their index.
    for (const float peak : peaks.values()) values.push_back(std::isfinite(peak) ? double(peak) : 0.0);
    return nlohmann::json{{"peaks", values}};
}

}  // namespace

namespace MediaRequests {

nlohmann::json answer(const std::vector<std::string>& words) {
    if (words.size() != 2) return failure("unknown request");
    const std::optional<QUrl> url = localFile(words[1]);
    if (!url) return failure("not a local file");
    if (words[0] == "thumbnail") return thumbnail(*url);
    if (words[0] == "dimensions") return dimensions(*url);
    if (words[0] == "peaks") return peaks(*url);
    return failure("unknown request");
}

}  // namespace MediaRequests
