#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QImage;

// The platform player as the inline previews use it: one player for the life of the program,
// one item per file. Every item gets a new number, so a report about an item the player has
// since let go of can be told apart from one about the current item. Tests put a scripted
// player in its place.
class MediaEngine {
public:
    virtual ~MediaEngine() = default;

    // Makes an item of `url` the current one (none: no item) and returns its number (0 for none).
    virtual quint64 replaceCurrentItem(const std::optional<QUrl>& url) = 0;
    virtual quint64 currentItem() const = 0;
    // The file of the current item.
    virtual std::optional<QUrl> currentSource() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    // Whether time advances (the rate is not 0).
    virtual bool isPlaying() const = 0;
    // Seconds; NaN while unknown.
    virtual double currentTime() const = 0;
    // Seconds of the current item; NaN while indefinite, 0 without an item.
    virtual double itemDuration() const = 0;
    // Whether the current item has been opened and can play: its streams and length are known
    // (it stays so when it buffers later). False without an item, while it loads, and when it
    // failed before it got there.
    virtual bool itemReady() const = 0;
    // Whether the player has begun on the current item. A player of its own thread gets to it
    // once that thread and its libraries are set up, which no item's file holds up.
    virtual bool itemBegun() const { return true; }
    virtual void seek(double seconds) = 0;
    // Where the pictures of a video go, one at a time on the main thread; none for audio.
    virtual void setVideoOutput(std::function<void(const QImage&)> output) = 0;
    // Whether the computer has a sound output the audio reaches (none without a sound server or
    // a sound card: the player still runs, silently).
    virtual bool hasAudioOutput() const { return true; }

    // The play position and the current item's length in seconds as the previews show them:
    // 0 without an item or while unknown, never negative.
    double elapsedSeconds() const;
    double durationSeconds() const;
    // Moves exactly to `seconds`, kept within the item; nothing while its length is unknown.
    void seekWithinItem(double seconds);

    // Reports, always on the main thread. `periodic` comes every 0.2 seconds while time
    // advances; `itemFailed` carries the platform's sentence, empty when it gave none.
    std::function<void()> periodic;
    std::function<void(quint64 item)> endOfItem;
    std::function<void(quint64 item, const QString& error)> itemFailed;
    // A sound output came or went.
    std::function<void()> audioOutputsChanged;
};

// The player on Qt Multimedia (GStreamer), with an audio output always attached. It is the
// module "player" (platform/Modules.h), loaded when a file first needs it: starting the media
// framework takes a while and most windows never play anything. Without the module every item
// fails. An item it never gets ready fails too (media/StalledItems.h).
std::unique_ptr<MediaEngine> makePlatformMediaEngine();

// What the module offers, by this name: a new platform player.
using MakeModuleMediaEngine = MediaEngine* (*)();
inline constexpr const char* makeModuleMediaEngineSymbol = "tarnwellMakeMediaEngine";
