// Audio the platform player cannot open, decoded by ffmpeg into a private WAV file.
#include "media/AudioPreview.h"

#include <QFile>

#include "media/MediaDecoder.h"
#include "platform/ChildProcess.h"

QList<QByteArray> AudioPreview::decodingArguments(const QUrl& input, const QUrl& output) {
    return {"-nostdin", "-v", "error", "-i", mediaArgumentPath(input), "-map", "0:a:0", "-vn",
            "-c:a", "pcm_s16le", "-y", mediaArgumentPath(output)};
}

void AudioPreview::decode(const QUrl& file) {
    const std::optional<QString> program = MediaDecoder::executable();
    if (!program) {
        failed(QStringLiteral("The additional audio decoder is unavailable."));
        return;
    }
    const QUuid token = playbackID;
    Error folderError;
    // GStreamer plays WAV, not CAF, so the decoded copy is a WAV file.
    const std::optional<QUrl> output = MediaScratch::newFile(QStringLiteral("TarnAudio"), QStringLiteral("wav"),
                                                             &folderError);
    if (!output) {
        failed(folderError.message);
        return;
    }
    decodedFile = output;
    auto* process = new ChildProcess(this);
    decoder = process;
    // The process object stays until ffmpeg has ended, also after a cancellation, so that the
    // stale completion can remove what a terminated ffmpeg wrote last.
    connect(process, &ChildProcess::finished, this, [this, token, output = *output, process](int status) {
        decodeFinished(token, output, process, status);
    });
    if (const auto error = process->start(QFile::encodeName(*program), decodingArguments(file, *output))) {
        decoder = nullptr;
        process->deleteLater();
        failed(error->message);
    }
}

void AudioPreview::decodeFinished(const QUuid& token, const QUrl& output, ChildProcess* process, int status) {
    process->deleteLater();
    if (playbackID != token) {
        MediaScratch::remove(output);
        return;
    }
    decoder = nullptr;
    if (status == 0) {
        load(output, false);
        update();
        return;
    }
    MediaScratch::remove(output);
    decodedFile.reset();
    failed(QStringLiteral("This file is damaged, protected, or uses an unsupported audio codec."));
}

void AudioPreview::cancelDecode() {
    playbackID = QUuid::createUuid();
    if (decoder && decoder->isRunning()) decoder->terminate();
    decoder = nullptr;
    if (decodedFile) MediaScratch::remove(*decodedFile);
    decodedFile.reset();
}
