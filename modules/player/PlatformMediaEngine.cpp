// The module "player": the platform player on Qt Multimedia (media/MediaEngine.h).
//
// The window's thread never calls into the player, nor opens the user's file: either may wait for
// good. Qt 6.4's GStreamer player can deadlock in setSource (the caller in setMedia, the new item's
// streaming thread in Qt's pad-added handler), its stop waits for a streaming thread that may be
// handing a picture over or reading a volume that no longer answers, and the open of a file on
// such a volume (an sshfs, a FUSE cloud drive, a hard NFS mount whose server went away) waits as
// long as the volume does. So each player lives on a thread of its own, with its own event loop:
// it is told what to do in queued calls, and says what it does (its state, its pictures) in
// queued calls to the window's thread, where the engine answers every question from what it was
// last told. A player that does not get through a load is left to itself, and the next item gets
// a new player on a new thread.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "SoundKeepingSeek.h"
#include "media/MediaEngine.h"
#include "platform/NativePath.h"

namespace {

// Where another thread's reports reach an object of the window's thread: posted there as queued
// calls, never once the object has gone.
class Inbox {
public:
    explicit Inbox(QObject* target) : target(target) {}
    void post(std::function<void()> work) {
        std::lock_guard lock(mutex);
        if (target) QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
    }
    void close() {
        std::lock_guard lock(mutex);
        target = nullptr;
    }

private:
    std::mutex mutex;
    QObject* target;
};

// The machine's sound outputs, watched on a thread of its own for the life of the process. The
// media framework is set up there, before any player is made: its watch of the devices stays with
// the thread that set it up, and a player's thread may be left to itself. Setting it up waits
// for the sound server, which may not answer.
class OutputsWatch final : public QThread {
public:
    static OutputsWatch& shared() {
        // Never destroyed: its thread may wait for the sound server for good.
        static OutputsWatch* const watch = [] {
            auto* made = new OutputsWatch;
            made->start();
            return made;
        }();
        return *watch;
    }

    // Until the outputs are known, there is taken to be one: a player that finds none says so.
    bool present() const { return presence.load() != 0; }
    // Returns once the media framework is set up.
    void waitUntilReady() { ready.wait(); }
    // `changed` is posted to `inbox` at each change, and once the outputs are known.
    void listen(const std::shared_ptr<Inbox>& inbox, std::function<void()> changed) {
        std::lock_guard lock(mutex);
        if (presence.load() >= 0) inbox->post(changed);
        listeners.push_back({inbox, std::move(changed)});
    }

protected:
    void run() override {
        QMediaDevices devices;
        const auto update = [this] {
            presence = QMediaDevices::audioOutputs().isEmpty() ? 0 : 1;
            std::lock_guard lock(mutex);
            std::erase_if(listeners, [](const Listener& listener) { return listener.inbox.expired(); });
            for (const Listener& listener : listeners)
                if (const auto inbox = listener.inbox.lock()) inbox->post(listener.changed);
        };
        // Said once found too: a player asked before was told there was one.
        update();
        readiness.set_value();
        QObject::connect(&devices, &QMediaDevices::audioOutputsChanged, update);
        exec();
    }

private:
    OutputsWatch() : ready(readiness.get_future().share()) {}

    struct Listener {
        std::weak_ptr<Inbox> inbox;
        std::function<void()> changed;
    };
    std::promise<void> readiness;
    std::shared_future<void> ready;
    std::atomic<int> presence{-1};
    std::mutex mutex;
    std::vector<Listener> listeners;
};

// What a player's thread says of its item.
struct PlayerState {
    quint64 item = 0;
    quint64 done = 0;  // the number of the last order carried out
    bool playing = false;
    qint64 position = 0;
    qint64 duration = 0;
};

class PlayerThread;

// How a player's thread reaches the engine that made it, until the engine leaves it.
struct PlayerLink : std::enable_shared_from_this<PlayerLink> {
    std::shared_ptr<Inbox> inbox;
    std::atomic<bool> left{false};
    // The engine's answers to each report, called on the window's thread.
    std::function<void(const PlayerLink*, const PlayerState&, bool tick)> state;
    std::function<void(const PlayerLink*, quint64 item)> begun;
    std::function<void(const PlayerLink*, quint64 item)> ready;
    std::function<void(const PlayerLink*, quint64 item)> ended;
    std::function<void(const PlayerLink*, quint64 item, const QString& text)> failed;
    std::function<void(const PlayerLink*, quint64 item, const QVideoFrame& frame)> frame;

    template <typename Report, typename... Arguments>
    void post(Report PlayerLink::*report, Arguments... arguments) {
        if (left) return;
        inbox->post([self = shared_from_this(), report, arguments...] { (self.get()->*report)(self.get(), arguments...); });
    }
};

// The player, on its thread.
class PlayerBackend final : public QObject {
public:
    explicit PlayerBackend(std::shared_ptr<PlayerLink> link) : link(std::move(link)) {
        // Without an output the pipeline has no audio sink at all and a file with sound may
        // never start; where the machine has no sound device GStreamer falls back to a silent
        // sink, so playback runs there too.
        player.setAudioOutput(&audio);
        ticker.setInterval(200);
        connect(&ticker, &QTimer::timeout, this, [this] {
            if (player.playbackState() != QMediaPlayer::PlayingState) return;
            const qint64 now = player.position();
            if (now == lastTick) return;
            lastTick = now;
            report(true);
        });
        ticker.start();
        connect(&player, &QMediaPlayer::playbackStateChanged, this, [this] { report(false); });
        connect(&player, &QMediaPlayer::durationChanged, this, [this] { report(false); });
        connect(&player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            report(false);
            // Ready once it has been opened: buffering or stalling later, it stays so.
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                status == QMediaPlayer::EndOfMedia)
                this->link->post(&PlayerLink::ready, item.load());
            if (status == QMediaPlayer::EndOfMedia && item != 0) this->link->post(&PlayerLink::ended, item.load());
            // The error signal usually follows with the platform's sentence; it goes first.
            if (status == QMediaPlayer::InvalidMedia && !seeking.excusesFailure())
                QTimer::singleShot(0, this, [this, failing = item.load()] {
                    if (failing == item) fail(player.errorString());
                });
        });
        connect(&player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
            if (!seeking.excusesFailure()) fail(text);
        });
        // The framework hands a frame over and waits, a few hundred milliseconds at most, for the
        // hand-over to return: a frame still being turned into a picture by then fails the
        // stream. It is passed on as it is, and the picture made on the window's thread.
        connect(&sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            if (frame.isValid()) this->link->post(&PlayerLink::frame, item.load(), frame);
        }, Qt::DirectConnection);
    }

    ~PlayerBackend() override {
        player.setVideoSink(nullptr);
        player.stop();
        closeHeldFile();
    }

    void load(quint64 next, const std::optional<QUrl>& url) {
        // Given a new source, the player first stops the item it has, and says so as it does:
        // "loaded", of the item it leaves. Stopped here, while that item is still the current
        // one, its last word is its own; said after the number moved on, it made the new item
        // ready before it had even begun to load, so one that never loads was never seen as stuck.
        link->post(&PlayerLink::begun, next);
        player.stop();
        item = next;
        lastTick = -1;
        QString refusal;
        const std::optional<QUrl> playable = url ? reachable(*url, &refusal) : QUrl();
        if (link->left) {
            if (nextHeldFile >= 0) ::close(nextHeldFile);
            nextHeldFile = -1;
            return;
        }
        player.setSource(playable.value_or(QUrl()));
        closeHeldFile();
        heldFile = nextHeldFile;
        nextHeldFile = -1;
        if (!playable) fail(refusal);
    }

    void play() {
        if (item != 0) player.play();
    }
    void pause() {
        if (player.playbackState() == QMediaPlayer::PlayingState) player.pause();
    }
    void seek(qint64 milliseconds) {
        if (item != 0) seeking.seek(milliseconds);
    }
    void showPictures(bool shown) { player.setVideoSink(shown ? &sink : nullptr); }

    // Says that the order `number` has been carried out, and where the player stands then.
    void carriedOut(quint64 number) {
        done = number;
        report(false);
    }

private:
    // What the player is given for a file: the descriptor this thread opened and checked, as
    // /proc/self/fd/N, kept open while the item is current. Only a regular file is handed over:
    // a FIFO named like a song would hold the player for good; anything else fails at once as an
    // unreadable item, and a name that does not open fails with the open's own error. The name is
    // never handed over, as another user who may write to the folder can put his FIFO under it
    // between the check and the player's own open. The descriptor also carries a name that is
    // not UTF-8, which GStreamer would read as text and never reach.
    std::optional<QUrl> reachable(const QUrl& url, QString* refusal) {
        if (!url.isLocalFile()) return url;
        const QByteArray path = nativePath(url);
        // No name holds a NUL: the open would stop there and reach another file.
        if (path.contains('\0')) return std::nullopt;
        const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (descriptor < 0) {
            *refusal = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
        struct stat facts {};
        if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
            ::close(descriptor);
            return std::nullopt;
        }
        nextHeldFile = descriptor;
        return QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(descriptor));
    }

    void closeHeldFile() {
        if (heldFile >= 0) ::close(heldFile);
        heldFile = -1;
    }

    void report(bool tick) {
        PlayerState state;
        state.item = item;
        state.done = done;
        state.playing = player.playbackState() == QMediaPlayer::PlayingState;
        // A seek put off is shown where it goes, not where the player still is.
        state.position = seeking.pendingPosition().value_or(player.position());
        state.duration = player.duration();
        link->post(&PlayerLink::state, state, tick);
    }

    void fail(const QString& text) { link->post(&PlayerLink::failed, item.load(), text); }

    std::shared_ptr<PlayerLink> link;
    QMediaPlayer player;
    QAudioOutput audio;
    SoundKeepingSeek seeking{player, audio};
    QVideoSink sink;
    QTimer ticker;
    // Read by the streaming thread that hands the pictures over.
    std::atomic<quint64> item{0};
    quint64 done = 0;
    qint64 lastTick = -1;
    int heldFile = -1;
    int nextHeldFile = -1;
};

// A player's thread: its orders run there one after the other, in the order given, until the
// engine leaves it; then it stops its player, lets go of its file and ends, whenever whatever
// held it lets it go. Nothing waits for it.
class PlayerThread final : public QThread {
public:
    explicit PlayerThread(std::shared_ptr<PlayerLink> link) : link(std::move(link)) {
        door->moveToThread(this);
        connect(this, &QThread::finished, this, &QObject::deleteLater);
        {
            std::lock_guard lock(runningLock());
            running().insert(this);
        }
        start();
    }

    // Set once the end has waited for the players' threads.
    static std::atomic<bool>& programEnding() {
        static std::atomic<bool> ending{false};
        return ending;
    }

    // As the program ends: every player's thread, the current ones and those left before, is
    // given until `ending` to end, so that none is still making or taking down its player as the
    // libraries are taken down. One held by a volume or a deadlock runs nothing meanwhile, and is
    // not waited for past then.
    static void waitForAll(const QDeadlineTimer& ending) {
        std::vector<PlayerThread*> left;
        {
            std::lock_guard lock(runningLock());
            left.assign(running().begin(), running().end());
        }
        // None is deleted meanwhile: that waits for the window's thread, which is here.
        for (PlayerThread* thread : left) thread->wait(ending);
    }

    // Gives `order` the number `number`, the next one.
    void send(quint64 number, std::function<void(PlayerBackend&)> order) {
        QMetaObject::invokeMethod(door, [this, number, order = std::move(order)] {
            if (link->left || !backend) return;
            order(*backend);
            backend->carriedOut(number);
        }, Qt::QueuedConnection);
    }

    // Nothing the thread does is anyone's business any more; it ends once it gets to that.
    void leave() {
        link->left = true;
        QMetaObject::invokeMethod(door, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    }

protected:
    void run() override {
        OutputsWatch::shared().waitUntilReady();
        // A thread left before it got here makes no player.
        if (!link->left) {
            auto made = std::make_unique<PlayerBackend>(link);
            backend = made.get();
            exec();
            backend = nullptr;
            // One that a volume or a deadlock let go only as the program ends leaves its player
            // as it is: taken down now, it would use the libraries while they are being taken
            // down themselves.
            if (programEnding()) (void)made.release();
        }
        // Orders that came too late go with their door, on the thread it belongs to. The engine
        // sends nothing more once it has left the thread.
        delete door;
        std::lock_guard lock(runningLock());
        running().erase(this);
    }

private:
    static std::mutex& runningLock() {
        static std::mutex* const lock = new std::mutex;
        return *lock;
    }
    static std::set<PlayerThread*>& running() {
        static auto* const threads = new std::set<PlayerThread*>;
        return *threads;
    }

    std::shared_ptr<PlayerLink> link;
    QObject* door = new QObject;
    PlayerBackend* backend = nullptr;  // this thread's own
};

class PlatformMediaEngine final : public MediaEngine {
public:
    PlatformMediaEngine() : inbox(std::make_shared<Inbox>(&reports)) {
        OutputsWatch::shared().listen(inbox, [this] {
            if (audioOutputsChanged) audioOutputsChanged();
        });
        engines().insert(this);
        // A program that ends leaves its players to end by themselves, and gives those that do
        // so at once a moment to, so that none is still letting go of its pipeline as the
        // libraries are taken down; a player held by a volume or a deadlock never holds the end.
        static const bool watchingTheEnd = [] {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) return false;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
                for (PlatformMediaEngine* engine : engines()) engine->leave();
                PlayerThread::waitForAll(QDeadlineTimer(500));
                PlayerThread::programEnding() = true;
            });
            return true;
        }();
        (void)watchingTheEnd;
    }

    ~PlatformMediaEngine() override {
        engines().erase(this);
        leave();
        inbox->close();
    }

    quint64 replaceCurrentItem(const std::optional<QUrl>& url) override {
        if (thread && held()) leave();
        item = url ? ++lastItem : 0;
        source = url;
        reportedItem = 0;
        readyItem = 0;
        playing = false;
        position = 0;
        duration = 0;
        // Without an item, a player that has none has nothing to let go of.
        if (!url && !thread) return item;
        lastLoad = send([next = item, url](PlayerBackend& backend) { backend.load(next, url); });
        // What the player said of the item before is not about this one.
        lastPlayOrder = lastSeek = lastLoad;
        return item;
    }

    quint64 currentItem() const override { return item; }
    std::optional<QUrl> currentSource() const override { return source; }

    void play() override {
        if (item == 0) return;
        playing = true;
        lastPlayOrder = send([](PlayerBackend& backend) { backend.play(); });
    }
    void pause() override {
        if (!thread) return;
        playing = false;
        lastPlayOrder = send([](PlayerBackend& backend) { backend.pause(); });
    }
    bool isPlaying() const override { return item != 0 && playing; }

    double currentTime() const override { return item == 0 ? 0 : double(position) / 1000.0; }

    double itemDuration() const override {
        if (item == 0) return 0;
        // Qt says 0 while the length is not known yet: indefinite, like a stream.
        return duration > 0 ? double(duration) / 1000.0 : std::numeric_limits<double>::quiet_NaN();
    }

    bool itemReady() const override { return item != 0 && readyItem == item; }
    bool itemBegun() const override { return item != 0 && begunItem == item; }

    void seek(double seconds) override {
        if (item == 0) return;
        const qint64 milliseconds = qint64(std::llround(seconds * 1000.0));
        position = milliseconds;
        lastSeek = send([milliseconds](PlayerBackend& backend) { backend.seek(milliseconds); });
    }

    void setVideoOutput(std::function<void(const QImage&)> shown) override {
        output = std::move(shown);
        if (thread) send([shown = bool(output)](PlayerBackend& backend) { backend.showPictures(shown); });
    }

    bool hasAudioOutput() const override { return OutputsWatch::shared().present(); }

private:
    // The order's number, on the current player's thread (made when there is none).
    quint64 send(std::function<void(PlayerBackend&)> order) {
        if (!thread) start();
        const quint64 number = ++lastOrder;
        sent.push_back({number, clock()});
        thread->send(number, std::move(order));
        return number;
    }

    void start() {
        link = std::make_shared<PlayerLink>();
        link->inbox = inbox;
        link->state = [this](const PlayerLink* from, const PlayerState& state, bool tick) {
            if (from == link.get()) took(state, tick);
        };
        link->begun = [this](const PlayerLink* from, quint64 which) {
            if (from == link.get() && which == item && item != 0) begunItem = which;
        };
        link->ready = [this](const PlayerLink* from, quint64 which) {
            if (from == link.get() && which == item && item != 0) readyItem = which;
        };
        link->ended = [this](const PlayerLink* from, quint64 which) {
            if (from == link.get() && which == item && endOfItem) endOfItem(which);
        };
        link->failed = [this](const PlayerLink* from, quint64 which, const QString& text) {
            if (from == link.get()) report(which, text);
        };
        link->frame = [this](const PlayerLink* from, quint64 which, const QVideoFrame& frame) {
            if (from == link.get() && which == item && output) output(frame.toImage());
        };
        thread = new PlayerThread(link);
        lastOrder = 0;
        done = 0;
        sent.clear();
        if (output) send([](PlayerBackend& backend) { backend.showPictures(true); });
    }

    // Whether the player is held: it has not got through the last load, or an order has waited
    // for it a second. One that is only slow is left all the same: the next gets a new player.
    bool held() const {
        if (done < lastLoad) return true;
        return !sent.empty() && clock() - sent.front().second > 1000;
    }

    void leave() {
        if (!thread) return;
        thread->leave();
        thread = nullptr;
        link.reset();
        sent.clear();
        lastLoad = lastOrder = done = 0;
    }

    void took(const PlayerState& state, bool tick) {
        done = std::max(done, state.done);
        while (!sent.empty() && sent.front().first <= done) sent.pop_front();
        if (state.item != item || item == 0) return;
        duration = state.duration;
        // A report that left before the last play, pause or seek was carried out is overtaken by it.
        if (state.done >= lastPlayOrder) playing = state.playing;
        if (state.done >= lastSeek) position = state.position;
        if (tick && periodic) periodic();
    }

    // One report per item: the player may say the same thing as an error and as a status.
    void report(quint64 which, const QString& text) {
        if (which == 0 || which != item || reportedItem == which) return;
        reportedItem = which;
        if (itemFailed) itemFailed(which, text);
    }

    // The engines there are, all on the window's thread.
    static std::set<PlatformMediaEngine*>& engines() {
        static auto* const made = new std::set<PlatformMediaEngine*>;
        return *made;
    }

    static qint64 clock() {
        static QElapsedTimer started = [] {
            QElapsedTimer made;
            made.start();
            return made;
        }();
        return started.elapsed();
    }

    QObject reports;
    std::shared_ptr<Inbox> inbox;
    std::shared_ptr<PlayerLink> link;
    PlayerThread* thread = nullptr;
    std::function<void(const QImage&)> output;
    quint64 item = 0;
    quint64 lastItem = 0;
    quint64 reportedItem = 0;
    quint64 readyItem = 0;
    quint64 begunItem = 0;
    std::optional<QUrl> source;
    bool playing = false;
    qint64 position = 0;
    qint64 duration = 0;
    // The orders to the current player: the last given, the last carried out, and those still
    // waiting with when they were given.
    quint64 lastOrder = 0;
    quint64 done = 0;
    quint64 lastLoad = 0;
    quint64 lastPlayOrder = 0;
    quint64 lastSeek = 0;
    std::deque<std::pair<quint64, qint64>> sent;
};

}  // namespace

extern "C" Q_DECL_EXPORT MediaEngine* tarnwellMakeMediaEngine() { return new PlatformMediaEngine; }

static_assert(std::is_same_v<decltype(&tarnwellMakeMediaEngine), MakeModuleMediaEngine>);
