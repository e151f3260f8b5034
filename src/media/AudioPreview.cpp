#include "media/AudioPreview.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include "media/AudioPlayButton.h"
#include "media/PreviewAlert.h"
#include "media/VideoPreview.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/Notifications.h"
#include "platform/TypeInfo.h"

const QString AudioPreview::changed = QStringLiteral("TarnAudioChanged");

namespace {

QString lowerExtension(const QUrl& url) { return TypeInfo::pathExtension(url.fileName()).toLower(); }

// Formats the platform player is not asked to open: they go straight to ffmpeg.
bool decodesDirectly(const QUrl& url) {
    static const QSet<QString> extensions = {"ogg", "oga", "opus", "wma", "mka", "ape", "wv", "dsf", "dff", "mp2"};
    return extensions.contains(lowerExtension(url));
}

// What the file's first bytes say it is. Only regular files are opened, and without waiting,
// so a FIFO or a device in the list never blocks the window.
bool contentIsAudio(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    const auto facts = fm.facts(url);
    if (!facts || !facts->regular) return false;
    const int descriptor = ::open(nativePath(url).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return false;
    QByteArray head(4096, '\0');
    const ssize_t read = ::read(descriptor, head.data(), std::size_t(head.size()));
    ::close(descriptor);
    if (read <= 0) return false;
    head.truncate(read);
    static const QMimeDatabase database;
    return database.mimeTypeForFileNameAndData(url.fileName(), head).name().startsWith(QLatin1String("audio/"));
}

}  // namespace

AudioPreview& AudioPreview::shared() {
    // Made once and kept for the life of the process; never destroyed, so no player is torn
    // down after the application object at exit.
    static AudioPreview* const instance = new AudioPreview;
    return *instance;
}

AudioPreview::AudioPreview() : player(makePlatformMediaEngine()) {
    attach();
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AudioPreview::endForQuit);
}

void AudioPreview::attach() {
    QPointer<AudioPreview> weak(this);
    player->periodic = [weak] {
        if (weak) weak->update();
    };
    player->endOfItem = [weak](quint64 item) {
        if (weak) weak->itemEnded(item);
    };
    player->audioOutputsChanged = [weak] {
        if (weak) weak->outputsChanged();
    };
    player->itemFailed = [weak](quint64 item, const QString& error) {
        // The failed item is judged on a later turn, against the item current then.
        Dispatch::onMain([weak, item, error] {
            if (weak) weak->itemFailed(item, error);
        });
    };
}

void AudioPreview::setEngineForTesting(std::unique_ptr<MediaEngine> engine) {
    stop();
    player = std::move(engine);
    attach();
}

std::optional<bool> AudioPreview::supportsByName(const QUrl& url) {
    static const QSet<QString> extensions = {"mp3", "wav", "wave", "aif",  "aiff", "aifc", "m4a", "m4b",
                                             "aac", "adts", "caf", "flac", "alac", "ogg",  "oga", "opus",
                                             "wma", "ac3", "eac3", "amr",  "au",   "snd",  "mp2", "mka",
                                             "ape", "wv",   "dsf", "dff",  "mid",  "midi"};
    const QString name = url.fileName();
    if (extensions.contains(TypeInfo::pathExtension(name).toLower())) return true;
    if (!TypeInfo::pathExtension(name).isEmpty() && !TypeInfo::mimeTypeName(name).isEmpty())
        return TypeInfo::isAudio(name);
    if (!url.isLocalFile()) return false;
    return std::nullopt;
}

bool AudioPreview::supports(const QUrl& url) {
    if (const std::optional<bool> byName = supportsByName(url)) return *byName;
    return contentIsAudio(url);
}

void AudioPreview::takePlaylist(const QList<QUrl>& given) {
    playlistURLs.clear();
    QList<QUrl> undecided;
    for (const QUrl& entry : given) {
        const std::optional<bool> byName = supportsByName(entry);
        if (!byName) undecided.append(entry);
        else if (*byName) playlistURLs.append(entry);
    }
    playlistReading = QUuid::createUuid();
    if (undecided.isEmpty()) return;
    // Files whose names do not tell are read off the window's thread, as their volume may not
    // answer; those that hold audio join the list in their places when the reads are done.
    QPointer<AudioPreview> weak(this);
    Dispatch::onItemPool([weak, token = playlistReading, given, undecided] {
        QSet<QUrl> audio;
        for (const QUrl& entry : undecided)
            if (contentIsAudio(entry)) audio.insert(entry);
        Dispatch::onMain([weak, token, given, audio] {
            if (!weak || weak->playlistReading != token) return;
            weak->playlistURLs.clear();
            for (const QUrl& entry : given)
                if (supportsByName(entry).value_or(audio.contains(entry))) weak->playlistURLs.append(entry);
            weak->update();
        });
    });
}

void AudioPreview::toggle(const QUrl& url, const std::optional<QList<QUrl>>& playlist) {
    VideoPreview::shared().stop();
    if (playlist) takePlaylist(*playlist);
    if (currentURL == url && !loadFailed) {
        // Play and pause only: the item, its position and a decode in progress stay.
        wantsPlay = !wantsPlay;
        if (wantsPlay) playIfAudible();
        else player->pause();
    } else {
        cancelDecode();
        player->pause();
        currentURL = url;
        wantsPlay = true;
        loadFailed = false;
        if (decodesDirectly(url)) {
            observedItem = 0;
            player->replaceCurrentItem(std::nullopt);
            decode(url);
        } else {
            load(url, true);
        }
    }
    update();
}

void AudioPreview::load(const QUrl& file, bool fallback) {
    observedItem = player->replaceCurrentItem(file);
    observedFallback = fallback;
    if (wantsPlay) playIfAudible();
}

void AudioPreview::playIfAudible() {
    // Playing into no sound output would run the time and show the pause symbol while nobody
    // hears a thing: the file stays loaded and stopped, and the player bar says why.
    if (player->hasAudioOutput()) {
        player->play();
        return;
    }
    wantsPlay = false;
    player->pause();
}

void AudioPreview::outputsChanged() {
    // The last output went while the file played: it stops where it is rather than run on
    // unheard. An output that comes back starts nothing by itself.
    if (wantsPlay && !player->hasAudioOutput()) {
        wantsPlay = false;
        player->pause();
    }
    update();
}

void AudioPreview::itemEnded(quint64 item) {
    if (item != observedItem) return;
    // The playlist does not advance: the same button or the bar's play starts the file again.
    wantsPlay = false;
    player->seek(0);
    update();
}

void AudioPreview::itemFailed(quint64 item, const QString& error) {
    // A failure of a file the user has left is nobody's business any more.
    if (item == 0 || item != observedItem || item != player->currentItem()) return;
    if (observedFallback && currentURL) {
        observedFallback = false;
        decode(*currentURL);
        return;
    }
    failed(error.isEmpty() ? QStringLiteral("This audio format could not be decoded.") : error);
}

void AudioPreview::failed(const QString& message) {
    wantsPlay = false;
    loadFailed = true;
    update();
    showPreviewAlert(QStringLiteral("Cannot preview audio"), message);
}

void AudioPreview::stop() {
    cancelDecode();
    player->pause();
    wantsPlay = false;
    loadFailed = false;
    observedItem = 0;
    player->replaceCurrentItem(std::nullopt);
    currentURL.reset();
    playlistURLs.clear();
    playlistReading = QUuid();
    update();
}

void AudioPreview::endForQuit() {
    stop();
    // Decodes already told to end are ended now, before their folder goes.
    for (ChildProcess* process : findChildren<ChildProcess*>()) delete process;
}

bool AudioPreview::canStep(int offset) const {
    if (!currentURL) return false;
    const qsizetype index = playlistURLs.indexOf(*currentURL);
    if (index < 0) return false;
    const qsizetype target = index + offset;
    return target >= 0 && target < playlistURLs.size();
}

void AudioPreview::step(int offset) {
    if (!canStep(offset)) return;
    toggle(playlistURLs[playlistURLs.indexOf(*currentURL) + offset], std::nullopt);
}

void AudioPreview::seek(double seconds) { player->seekWithinItem(seconds); }

double AudioPreview::elapsed() const { return player->elapsedSeconds(); }

double AudioPreview::duration() const { return player->durationSeconds(); }

std::optional<QUrl> AudioPreview::waveformURL() const {
    return player->currentItem() == 0 ? std::nullopt : player->currentSource();
}

void AudioPreview::registerButton(AudioPlayButton* button) {
    if (!button) return;
    buttons.append(button);
    button->update();
}

void AudioPreview::update() {
    // Buttons of rows and tiles that went away have dropped out of the list by now.
    buttons.removeIf([](const QPointer<AudioPlayButton>& button) { return button.isNull(); });
    const QList<QPointer<AudioPlayButton>> current = buttons;
    for (const QPointer<AudioPlayButton>& button : current)
        if (button) button->update();
    Notifications::center().post(changed, this);
}
