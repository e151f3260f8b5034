#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

#include "media/MediaEngine.h"

class AudioPlayButton;
class ChildProcess;
namespace MediaDecoder {
struct ScratchResult;
}

// The one audio player of the process: plays one file at a time inline, keeps the playlist the
// player bar steps through, refreshes every play button and posts `changed` at every change.
// Starting audio stops the inline video and the other way round. A file the platform player
// cannot open is decoded by ffmpeg into a private temporary WAV file first.
class AudioPreview : public QObject {
    Q_OBJECT
public:
    static AudioPreview& shared();
    // Posted with the player as sender.
    static const QString changed;

    // Plays, pauses or switches to `url`; a playlist replaces the current one, none keeps it.
    void toggle(const QUrl& url, const std::optional<QList<QUrl>>& playlist);
    // Ends playback and forgets the file and the playlist.
    void stop();
    void step(int offset);
    bool canStep(int offset) const;
    void seek(double seconds);

    double elapsed() const;
    double duration() const;
    // The file the current item reads: the decoded copy while one plays.
    std::optional<QUrl> waveformURL() const;
    // The file the user chose (never the decoded copy); none when idle.
    std::optional<QUrl> url() const { return currentURL; }
    // Whether playback is wanted: the user's intent, not the player's rate.
    bool playing() const { return wantsPlay; }
    // False while a file is loaded but the computer has no sound output: the file stays stopped,
    // as nobody would hear it, and the player bar says so.
    bool audible() const { return !currentURL || player->hasAudioOutput(); }
    QList<QUrl> playlist() const { return playlistURLs; }
    // Why the decoded copy that plays holds only the beginning of the file, in a sentence;
    // empty when it holds the whole file, or no copy plays.
    QString cutShort() const { return decodeShortfall; }

    // Whether a file counts as audio: by its extension, else by the type of its name, else by
    // the content of a local file. That content waits for the file's volume, which may not
    // answer: the window's thread asks supportsByName and has the rest read elsewhere.
    static bool supports(const QUrl& url);
    // The answer when the name gives it (or the item is no local file); none when only the
    // file's content can tell.
    static std::optional<bool> supportsByName(const QUrl& url);

    // Holds the button weakly and refreshes it at once and at every change.
    void registerButton(AudioPlayButton* button);

    // ffmpeg's arguments for decoding the file it is passed (see checkedInput), of `inputLength`
    // bytes, into the 16-bit PCM file `output` of at most `outputLimit` bytes.
    static QList<QByteArray> decodingArguments(qint64 inputLength, qint64 outputLimit, const QUrl& output);

    // Tests play against a scripted player; the platform player is made on first use.
    void setEngineForTesting(std::unique_ptr<MediaEngine> engine);
    MediaEngine& engine() { return *player; }
    // Ends a running decode and forgets the current file, as at quit.
    void endForQuit();

private:
    AudioPreview();
    void attach();
    void update();
    void load(const QUrl& file, bool fallback);
    void playIfAudible();
    void outputsChanged();
    void failed(const QString& message);
    void decode(const QUrl& file);
    void cancelDecode();
    void decodeFinished(const QUuid& token, const QUrl& output, const MediaDecoder::ScratchResult& result);
    void itemFailed(quint64 item, const QString& error);
    void itemEnded(quint64 item);
    void takePlaylist(const QList<QUrl>& given);

    std::unique_ptr<MediaEngine> player;
    // The item whose end and failure are watched, and whether its failure falls back to ffmpeg.
    quint64 observedItem = 0;
    bool observedFallback = false;
    QList<QPointer<AudioPlayButton>> buttons;
    QPointer<ChildProcess> decoder;
    std::optional<QUrl> decodedFile;
    QString decodeShortfall;
    QUuid playbackID = QUuid::createUuid();
    QList<QUrl> playlistURLs;
    // The reading of the playlist's files whose names do not tell; a late one is dropped.
    QUuid playlistReading;
    std::optional<QUrl> currentURL;
    bool wantsPlay = false;
    // The current file ended in a failure: toggling it again starts it afresh instead of
    // showing it as playing while nothing plays.
    bool loadFailed = false;
};
