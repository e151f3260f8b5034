// Videos the platform player cannot open, converted by ffmpeg into a private MP4 copy.
#include "media/VideoPreview.h"

#include "media/MediaDecoder.h"
#include "platform/ChildProcess.h"

namespace {

QString damagedVideo() { return QStringLiteral("This video is damaged, protected, or uses an unsupported codec."); }

}  // namespace

QList<QByteArray> VideoPreview::conversionArguments(qint64 inputLength, qint64 outputLimit, const QUrl& output) {
    return QList<QByteArray>{"-nostdin", "-v", "error"} + checkedInput(inputLength, videoInputFormats) +
           QList<QByteArray>{"-map",  "0:v:0", "-map",     "0:a:0?",  "-sn",   "-dn",      "-vf",
                             "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-c:v",  "mpeg4",    "-q:v",
                             "3",     "-pix_fmt", "yuv420p", "-c:a",   "aac",   "-movflags", "+faststart"} +
           boundedOutput(outputLimit, output);
}

void VideoPreview::convert(const QUrl& file) {
    player->pause();
    showMessage(QStringLiteral("Preparing video preview…"));
    const QUuid token = generation;
    // The video is being prepared from now on, also while its volume has not yet answered the
    // check: for the quarter of a minute a conversion may take, or as long as the volume keeps
    // silent, the player bar and the play buttons say so. A stop meanwhile drops the answer.
    const QUuid open = opening = QUuid::createUuid();
    notify();
    MediaDecoder::startIntoScratch(
        this, file, QStringLiteral("TarnVideo"), QStringLiteral("mp4"),
        [](qint64 inputLength, qint64 outputLimit, const QUrl& output) {
            return conversionArguments(inputLength, outputLimit, output);
        },
        [this, token, file](const QUrl& output, const MediaDecoder::ScratchResult& result) {
            conversionFinished(token, output, file, result);
        },
        {QStringLiteral("Additional video decoder unavailable."), damagedVideo()},
        [this, token, open] { return generation == token && opening == open; },
        [this](const std::optional<MediaDecoder::ScratchRun>& run, const QString& failure) {
            opening = QUuid();
            if (!run) {
                showMessage(failure);
                return;
            }
            decoder = run->process;
            temporary = run->output;
        });
}

void VideoPreview::conversionFinished(const QUuid& token, const QUrl& output, const QUrl& original,
                                      const MediaDecoder::ScratchResult& result) {
    if (generation != token) {
        MediaScratch::remove(output);
        return;
    }
    decoder = nullptr;
    if (result.status == 0) {
        // The copy plays on the same surface; `url` stays the user's file. A copy cut short
        // plays what it holds, and the player bar says it is only the beginning.
        conversionShortfall = result.shortfall;
        load(output, original, false);
        return;
    }
    MediaScratch::remove(output);
    temporary.reset();
    showMessage(result.shortfall.isEmpty() ? damagedVideo() : result.shortfall);
}

void VideoPreview::releaseDecoder() {
    // A check still waiting for its volume starts nothing when it answers.
    opening = QUuid();
    if (ChildProcess* process = decoder.data()) {
        decoder = nullptr;
        // A running ffmpeg is told to end; its completion comes back stale and removes its
        // output. One that never started (or has ended) has nothing left to report.
        if (process->isRunning()) process->terminate();
        else process->deleteLater();
    }
}
