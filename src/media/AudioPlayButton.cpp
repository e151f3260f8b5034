#include "media/AudioPlayButton.h"

#include <QPainter>

#include "chrome/ControlBuilders.h"
#include "chrome/Symbols.h"
#include "media/AudioPreview.h"
#include "media/VideoPreview.h"

AudioPlayButton::AudioPlayButton(const QUrl& url, QWidget* parent) : QAbstractButton(parent), audioURL(url) {
    setFixedSize(26, 26);
    // Keyboard focus stays with the list that holds the button.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, &AudioPlayButton::toggle);
    AudioPreview::shared().registerButton(this);
}

bool AudioPlayButton::isVideoItem() const { return VideoPreview::supports(audioURL); }

void AudioPlayButton::update() {
    const QUrl target = resolvedURL.value_or(audioURL);
    const bool video = isVideoItem();
    bool active;
    if (video) {
        const VideoPreview& player = VideoPreview::shared();
        active = player.url() == target && player.playing();
    } else {
        const AudioPreview& player = AudioPreview::shared();
        active = player.url() == target && player.playing();
    }
    shownSymbol = active ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
    QString prefix;
    if (video) prefix = active ? QStringLiteral("Stop video ") : QStringLiteral("Preview video ");
    else prefix = active ? QStringLiteral("Pause ") : QStringLiteral("Play ");
    // The item's own name, also while a fetched copy plays for it.
    const QString text = prefix + audioURL.fileName();
    // Five times a second while something plays: only a changed text is set again.
    if (text != shownText) {
        shownText = text;
        setPlainToolTip(this, text);
        setAccessibleName(text);
    }
    QAbstractButton::update();
}

void AudioPlayButton::setSymbolSize(double size) {
    if (size == symbolPoints) return;
    symbolPoints = size;
    update();
}

void AudioPlayButton::toggle() {
    if (mediaAction) {
        mediaAction();
        return;
    }
    if (isVideoItem()) {
        if (videoAction) videoAction();
        return;
    }
    // The item's own URL, never the fetched copy: the player knows the item by it.
    if (playlist) AudioPreview::shared().toggle(audioURL, playlist());
    else AudioPreview::shared().toggle(audioURL, std::nullopt);
}

void AudioPlayButton::paintEvent(QPaintEvent*) {
    const QIcon icon = symbol(shownSymbol.isEmpty() ? QStringLiteral("play.circle.fill") : shownSymbol, ink);
    if (icon.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(0.7);
    const int side = int(std::lround(symbolPoints));
    const QRect area((width() - side) / 2, (height() - side) / 2, side, side);
    // A dark disc under the glyph keeps it readable over a light file icon on a tile.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 120));
    painter.drawEllipse(QRectF(area).adjusted(1, 1, -1, -1));
    icon.paint(&painter, area);
}
