// Videos the platform player cannot open, converted by ffmpeg into a private MP4 copy.
#include "media/VideoPreview.h"

#include <QFile>

#include "media/MediaDecoder.h"
#include "platform/ChildProcess.h"

QList<QByteArray> VideoPreview::conversionArguments(const QUrl& input, const QUrl& output) {
    return {"-nostdin", "-v",      "error",    "-i",  mediaArgumentPath(input),
            "-map",     "0:v:0",   "-map",     "0:a:0?",
            "-sn",      "-dn",     "-vf",      "scale=trunc(iw/2)*2:trunc(ih/2)*2",
            "-c:v",     "mpeg4",   "-q:v",     "3",   "-pix_fmt", "yuv420p",
            "-c:a",     "aac",     "-movflags", "+faststart",
            "-y",       mediaArgumentPath(output)};
}

void VideoPreview::convert(const QUrl& file) {
    player->pause();
    showMessage(QStringLiteral("Preparing video preview…"));
    const std::optional<QString> program = MediaDecoder::executable();
    if (!program) {
        showMessage(QStringLiteral("Additional video decoder unavailable."));
        return;
    }
    const QUuid token = generation;
    Error folderError;
    const std::optional<QUrl> output = MediaScratch::newFile(QStringLiteral("TarnVideo"), QStringLiteral("mp4"),
                                                             &folderError);
    if (!output) {
        showMessage(folderError.message);
        return;
    }
    temporary = output;
    auto* process = new ChildProcess(this);
    decoder = process;
    // The process object stays until ffmpeg has ended, also after stop(), so the stale
    // completion removes whatever a terminated ffmpeg still wrote.
    connect(process, &ChildProcess::finished, this, [this, token, output = *output, file, process](int status) {
        conversionFinished(token, output, file, process, status);
    });
    if (const auto error = process->start(QFile::encodeName(*program), conversionArguments(file, *output)))
        showMessage(error->message);
}

void VideoPreview::conversionFinished(const QUuid& token, const QUrl& output, const QUrl& original,
                                      ChildProcess* process, int status) {
    process->deleteLater();
    if (generation != token) {
        MediaScratch::remove(output);
        return;
    }
    decoder = nullptr;
    if (status == 0) {
        // The copy plays on the same surface; `url` stays the user's file.
        load(output, original, false);
        return;
    }
    MediaScratch::remove(output);
    temporary.reset();
    showMessage(QStringLiteral("This video is damaged, protected, or uses an unsupported codec."));
}

void VideoPreview::releaseDecoder() {
    if (ChildProcess* process = decoder.data()) {
        decoder = nullptr;
        // A running ffmpeg is told to end; its completion comes back stale and removes its
        // output. One that never started (or has ended) has nothing left to report.
        if (process->isRunning()) process->terminate();
        else process->deleteLater();
    }
}
