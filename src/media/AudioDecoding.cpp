// Audio the platform player cannot open, decoded by ffmpeg into a private WAV file.
#include "media/AudioPreview.h"

#include "media/MediaDecoder.h"
#include "platform/ChildProcess.h"

namespace {

QString damagedAudio() { return QStringLiteral("This file is damaged, protected, or uses an unsupported audio codec."); }

}  // namespace

QList<QByteArray> AudioPreview::decodingArguments(qint64 inputLength, qint64 outputLimit, const QUrl& output) {
    return QList<QByteArray>{"-nostdin", "-v", "error"} + checkedInput(inputLength, audioInputFormats) +
           QList<QByteArray>{"-map", "0:a:0", "-vn", "-c:a", "pcm_s16le"} + boundedOutput(outputLimit, output);
}

void AudioPreview::decode(const QUrl& file) {
    const QUuid token = playbackID;
    // Until the song's volume has answered the check, the item shows as loading, as during the
    // decode itself; a stop or another item meanwhile drops the answer, and nothing starts.
    // GStreamer plays WAV, not CAF, so the decoded copy is a WAV file.
    MediaDecoder::startIntoScratch(
        this, file, QStringLiteral("TarnAudio"), QStringLiteral("wav"),
        [](qint64 inputLength, qint64 outputLimit, const QUrl& output) {
            return decodingArguments(inputLength, outputLimit, output);
        },
        [this, token](const QUrl& output, const MediaDecoder::ScratchResult& result) {
            decodeFinished(token, output, result);
        },
        {QStringLiteral("The additional audio decoder is unavailable."), damagedAudio()},
        [this, token] { return playbackID == token; },
        [this](const std::optional<MediaDecoder::ScratchRun>& run, const QString& failure) {
            if (!run) {
                failed(failure);
                return;
            }
            decoder = run->process;
            decodedFile = run->output;
        });
}

void AudioPreview::decodeFinished(const QUuid& token, const QUrl& output, const MediaDecoder::ScratchResult& result) {
    if (playbackID != token) {
        MediaScratch::remove(output);
        return;
    }
    decoder = nullptr;
    if (result.status == 0) {
        // A copy cut short plays what it holds, and the player bar says it is only the beginning.
        decodeShortfall = result.shortfall;
        load(output, false);
        update();
        return;
    }
    MediaScratch::remove(output);
    decodedFile.reset();
    failed(result.shortfall.isEmpty() ? damagedAudio() : result.shortfall);
}

void AudioPreview::cancelDecode() {
    playbackID = QUuid::createUuid();
    if (decoder && decoder->isRunning()) decoder->terminate();
    decoder = nullptr;
    if (decodedFile) MediaScratch::remove(*decodedFile);
    decodedFile.reset();
    decodeShortfall.clear();
}
