#include "media/AudioPlayerBar.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "chrome/ControlBuilders.h"
#include "media/AudioPreview.h"
#include "media/VideoPreview.h"
#include "media/WaveformSlider.h"
#include "platform/Defaults.h"
#include "platform/Notifications.h"
#include "platform/ReduceMotion.h"

namespace {

constexpr double openHeight = 52;

std::function<double()>& clockOverride() {
    static std::function<double()> clock;
    return clock;
}

// Seconds since some fixed moment, for timing the transitions.
double uptime() {
    if (clockOverride()) return clockOverride()();
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed() / 1e9;
}

FlatButton* barButton(const QString& symbolName, const QString& text, AudioPlayerBar* bar, QWidget* window,
                      std::function<void()> action) {
    // Hover follows the window's pointer tracking when the bar is built inside a main window.
    FlatButton* made = button({}, symbolName, window ? static_cast<QObject*>(window) : bar, std::move(action), 28);
    made->setFocusPolicy(Qt::NoFocus);
    setPlainToolTip(made, text);
    made->setAccessibleName(text);
    return made;
}

void setButtonText(FlatButton* button, const QString& text) {
    if (button->accessibleName() == text) return;
    setPlainToolTip(button, text);
    button->setAccessibleName(text);
}

}  // namespace

AudioPlayerBar::AudioPlayerBar(QWidget* parent) : QWidget(parent) {
    title = label(QString(), 12, ink);
    title->setElideMode(Qt::ElideMiddle);
    title->setFixedWidth(180);
    // A layout reads an ignored width as none at all and lays the buttons over the name.
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Under the name, what keeps the item from playing as a whole: a video being prepared, audio
    // that stays stopped without a sound output, or a copy cut short that plays only the file's
    // beginning.
    note = label({}, 11, muted);
    note->setElideMode(Qt::ElideRight);
    note->setFixedWidth(180);
    note->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    note->hide();
    auto* name = new QWidget;
    auto* nameRows = new QVBoxLayout(name);
    nameRows->setContentsMargins(0, 0, 0, 0);
    nameRows->setSpacing(0);
    nameRows->addWidget(title);
    nameRows->addWidget(note);
    currentTime = label(QStringLiteral("0:00"), 11, muted);
    totalTime = label(QStringLiteral("0:00"), 11, muted);
    for (TextLabel* time : {currentTime, totalTime}) {
        // The system font's figures are all one width, so the times do not jitter as they run.
        time->setFont(systemFont(11));
        time->setFixedWidth(52);
        time->setAlignment(Qt::AlignCenter);
    }
    timeline = new WaveformSlider;
    timeline->setAccessibleName(QStringLiteral("Audio timeline"));
    timeline->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tall enough for the waveform to show its shape; the slider's own groove stays centred.
    timeline->setFixedHeight(24);
    connect(timeline, &WaveformSlider::scrubbed, this, &AudioPlayerBar::scrub);

    QWidget* window = parent ? parent->window() : nullptr;
    previous = barButton(QStringLiteral("backward.end.fill"), QStringLiteral("Previous audio"), this, window,
                         [this] { back(); });
    play = barButton(QStringLiteral("play.fill"), QStringLiteral("Play audio"), this, window, [this] { toggle(); });
    next = barButton(QStringLiteral("forward.end.fill"), QStringLiteral("Next audio"), this, window,
                     [this] { forward(); });
    row = stack({name, previous, play, next, currentTime, timeline, totalTime}, 8);
    row->setParent(this);

    // Only what lies inside the bar shows: children are clipped to it as it grows.
    setAttribute(Qt::WA_StyledBackground, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
    fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    hide();

    QPointer<AudioPlayerBar> weak(this);
    observation = Notifications::center().observe(AudioPreview::changed, this, [weak](QObject*, const QVariantMap&) {
        if (weak) weak->refresh();
    });
    videoObservation =
        Notifications::center().observe(VideoPreview::changed, this, [weak](QObject*, const QVariantMap&) {
            if (weak) weak->refresh();
        });
    refresh();
}

AudioPlayerBar::~AudioPlayerBar() {
    Notifications::remove(videoObservation);
    if (transitionTimer) transitionTimer->stop();
    Notifications::remove(observation);
}

QString AudioPlayerBar::time(double seconds) {
    // The players never hand over a negative or endless time; anything else still reads 0:00.
    const double whole = std::isfinite(seconds) ? std::trunc(seconds) : 0;
    const qint64 total = whole > 0 ? qint64(std::min(whole, 1e15)) : 0;
    return QString::asprintf("%lld:%02lld", total / 60, total % 60);
}

double AudioPlayerBar::currentAlpha() const { return fade->opacity(); }

void AudioPlayerBar::setClockForTesting(std::function<double()> clock) { clockOverride() = std::move(clock); }

void AudioPlayerBar::refresh() {
    VideoPreview& video = VideoPreview::shared();
    AudioPreview& audio = AudioPreview::shared();
    // The video wins when both players hold something.
    const bool followingVideo = video.url().has_value();
    const std::optional<QUrl> url = followingVideo ? video.url() : audio.url();
    const double elapsed = followingVideo ? video.elapsed() : audio.elapsed();
    const double duration = followingVideo ? video.duration() : audio.duration();
    const bool playing = followingVideo ? video.playing() : audio.playing();

    setExpanded(url.has_value());
    // Closing keeps what was shown last while the bar slides away.
    if (!url) return;

    const QString name = url->fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    title->setText(dot > 0 ? name.left(dot) : name);
    setPlainToolTip(title, name);
    const QString preparing = followingVideo ? video.preparingText() : QString();
    const QString cutShort = followingVideo ? video.cutShort() : audio.cutShort();
    const QColor warning(255, 159, 10);  // the system orange
    if (!preparing.isEmpty()) showNote(preparing, preparing, muted);
    else if (!followingVideo && !audio.audible())
        showNote(QStringLiteral("Cannot play: no audio output"),
                 QStringLiteral("The audio cannot be played: this computer has no sound output."), warning);
    else if (!cutShort.isEmpty()) showNote(QStringLiteral("Preview cut short"), cutShort, warning);
    else showNote({}, {}, muted);
    currentTime->setText(time(elapsed));
    totalTime->setText(time(duration));

    timeline->setAccessibleName(followingVideo ? QStringLiteral("Video timeline") : QStringLiteral("Audio timeline"));
    const bool waveform = Defaults::standard().boolValue(QStringLiteral("audio.waveform")).value_or(false);
    timeline->updateSource(!followingVideo && waveform ? audio.waveformURL() : std::nullopt);
    timeline->setMaxValue(std::max(1.0, duration));
    if (!timeline->scrubbing()) timeline->setDoubleValue(elapsed);
    timeline->setEnabled(duration > 0);

    const QString playSymbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    // Five times a second while something plays: only a change is drawn again.
    if (play->icon().name() != playSymbol) play->setIcon(symbol(playSymbol, ink));
    setButtonText(play, (playing ? QStringLiteral("Pause ") : QStringLiteral("Play ")) +
                            (followingVideo ? QStringLiteral("video") : QStringLiteral("audio")));
    if (followingVideo) {
        previous->setEnabled(duration > 0);
        next->setEnabled(duration > 0);
    } else {
        previous->setEnabled(audio.canStep(-1));
        next->setEnabled(audio.canStep(1));
    }
    setButtonText(previous, followingVideo ? QStringLiteral("Back 10 seconds") : QStringLiteral("Previous audio"));
    setButtonText(next, followingVideo ? QStringLiteral("Forward 10 seconds") : QStringLiteral("Next audio"));
}

void AudioPlayerBar::showNote(const QString& text, const QString& sentence, const QColor& colour) {
    note->setVisible(!text.isEmpty());
    if (text.isEmpty() || (note->text() == text && note->accessibleName() == sentence)) return;
    note->setText(text);
    note->setTextColor(colour);
    setPlainToolTip(note, sentence);
    note->setAccessibleName(sentence);
}

void AudioPlayerBar::setExpanded(bool open) {
    // A repeat of the current target leaves a running transition alone.
    if (expanded == open) return;
    expanded = open;
    if (transitionTimer) {
        transitionTimer->stop();
        transitionTimer->deleteLater();
        transitionTimer = nullptr;
    }
    if (open) show();
    // The transition starts from wherever the last one got to, so a reversal does not jump.
    startHeight = barHeight;
    startAlpha = currentAlpha();
    transitionDuration = open ? 0.22 : 0.16;
    QWidget* host = window();
    const bool animate = host != this && host->isVisible() && !reduceMotion();
    if (!animate) {
        step(1);
        setVisible(open);
        return;
    }
    transitionStart = uptime();
    transitionTimer = new QTimer(this);
    transitionTimer->setTimerType(Qt::PreciseTimer);
    transitionTimer->setInterval(1000 / 60);
    connect(transitionTimer, &QTimer::timeout, this, &AudioPlayerBar::tick);
    transitionTimer->start();
}

void AudioPlayerBar::tick() {
    if (!transitionTimer) return;
    const double t = std::min(1.0, (uptime() - transitionStart) / transitionDuration);
    step(1 - std::pow(1 - t, 3));
    if (t < 1) return;
    transitionTimer->stop();
    transitionTimer->deleteLater();
    transitionTimer = nullptr;
    setVisible(expanded);
}

void AudioPlayerBar::tickForTesting() { tick(); }

void AudioPlayerBar::step(double progress) {
    const double targetHeight = expanded ? openHeight : 0;
    const double targetAlpha = expanded ? 1 : 0;
    barHeight = startHeight + (targetHeight - startHeight) * progress;
    rowOffset = -10 * (1 - barHeight / openHeight);
    const double alpha = startAlpha + (targetAlpha - startAlpha) * progress;
    fade->setOpacity(alpha);
    // Fully opaque, the bar draws directly instead of through the effect's off-screen picture.
    fade->setEnabled(alpha < 1);
    setFixedHeight(int(std::lround(barHeight)));
    placeRow();
    // The rows around the bar follow it frame by frame.
    if (QWidget* holder = parentWidget())
        if (QLayout* layout = holder->layout()) layout->activate();
}

void AudioPlayerBar::placeRow() {
    const int rowHeight = row->sizeHint().height();
    const double centre = height() / 2.0 + rowOffset;
    row->setGeometry(16, int(std::lround(centre - rowHeight / 2.0)), std::max(0, width() - 32), rowHeight);
}

void AudioPlayerBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRow();
}

void AudioPlayerBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.035f));
}

void AudioPlayerBar::scrub() {
    if (VideoPreview::shared().url()) VideoPreview::shared().seek(timeline->doubleValue());
    else AudioPreview::shared().seek(timeline->doubleValue());
}

void AudioPlayerBar::toggle() {
    if (VideoPreview::shared().url()) {
        VideoPreview::shared().togglePlayback();
        return;
    }
    // No playlist: the player keeps its own and plays or pauses the same item.
    if (const std::optional<QUrl> url = AudioPreview::shared().url()) AudioPreview::shared().toggle(*url, std::nullopt);
}

void AudioPlayerBar::back() {
    VideoPreview& video = VideoPreview::shared();
    if (video.url()) video.seek(video.elapsed() - 10);
    else AudioPreview::shared().step(-1);
}

void AudioPlayerBar::forward() {
    VideoPreview& video = VideoPreview::shared();
    if (video.url()) video.seek(video.elapsed() + 10);
    else AudioPreview::shared().step(1);
}
