/*
 * Keeps the playing position as whole milliseconds in a QSlider and turns pointer events and
 * finished analyses into what is shown. A new source clears the peaks, takes a fresh token and
 * sends the analysis to a pool thread; the result comes back to the main thread, where that token
 * decides whether it is kept. Painting and hit-testing both choose between waveform and ordinary
 * slider by the setting and by whether peaks exist, so the two conditions must stay alike.
 */
#include "media/WaveformSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <climits>
#include <cmath>

#include "chrome/Palette.h"
#include "media/MediaHelper.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"

namespace {

// The slider counts in milliseconds; the bar speaks in seconds.
constexpr double unitsPerSecond = 1000;

// Returns a reference, so assigning to the call replaces the stored function. While it is empty,
// updateSource falls back to analyzeWaveform.
std::function<std::optional<QList<float>>(const QUrl&)>& analyzer() {
    static std::function<std::optional<QList<float>>(const QUrl&)> current;
    return current;
}

bool waveformSetting() { return Defaults::standard().boolValue(QStringLiteral("audio.waveform")).value_or(false); }

}  // namespace

std::optional<QList<float>> analyzeWaveform(const QUrl& url) { return MediaHelper::waveformPeaks(url); }

// ---------------------------------------------------------------- slider

WaveformSlider::WaveformSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, int(unitsPerSecond));
    // The file list keeps the keyboard; the timeline is for the pointer.
    setFocusPolicy(Qt::NoFocus);
}

void WaveformSlider::setAnalyzerForTesting(std::function<std::optional<QList<float>>(const QUrl&)> replacement) {
    analyzer() = std::move(replacement);
}

double WaveformSlider::doubleValue() const { return value() / unitsPerSecond; }

double WaveformSlider::minValue() const { return minimum() / unitsPerSecond; }

double WaveformSlider::maxValue() const { return maximum() / unitsPerSecond; }

void WaveformSlider::setDoubleValue(double seconds) {
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (!std::isfinite(seconds)) return;
    setValue(int(std::clamp(std::round(seconds * unitsPerSecond), double(minimum()), double(maximum()))));
}

void WaveformSlider::setMaxValue(double seconds) {
    if (!std::isfinite(seconds)) return;
    // The slider holds an int, so the longest timeline is INT_MAX milliseconds, about 24.8 days.
    // 2.5 seconds become 2500.
    const double units = std::clamp(std::round(seconds * unitsPerSecond), double(minimum()), double(INT_MAX));
    setMaximum(int(units));
}

void WaveformSlider::updateSource(const std::optional<QUrl>& url) {
    if (url == source) return;
    source = url;
    peaks.clear();
    // Renewed also when the source becomes none. Going from A to B and back to A gives A a new
    // token, so the first run's late answer is dropped although the file matches again.
    token = QUuid::createUuid();
    update();
    if (!url) return;
    QPointer<WaveformSlider> weak(this);
    const QUuid started = token;
    const QUrl file = *url;
    // Chosen before the work is queued, so the pool thread never reads the replaceable function
    // itself.
    auto analyse = analyzer() ? analyzer() : analyzeWaveform;
    Dispatch::onPool([weak, started, file, analyse] {
        std::optional<QList<float>> result = analyse(file);
        if (!result) return;
        Dispatch::onMain([weak, started, peaks = std::move(*result)] {
            // A file left behind in the meantime is not drawn.
            if (!weak || weak->token != started) return;
            weak->peaks = peaks;
            weak->update();
        });
    });
}

int WaveformSlider::valueAt(const QPoint& point) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    if (waveformSetting() && !peaks.isEmpty()) {
        // The drawn waveform spans the bounds less 7 pixels each side.
        const double span = std::max(1, width() - 14);
        // At width 214 the span is 200: a press at x 107 gives 0.5, which is 30000 in a range of 0
        // to 60000. Points beyond the ends give the ends.
        const double fraction = std::clamp((point.x() - 7) / span, 0.0, 1.0);
        return minimum() + int(std::lround(fraction * (double(maximum()) - minimum())));
    }
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int length = handle.width();
    const int first = groove.x();
    const int last = groove.right() - length + 1;
    // Half the handle is taken off so that its centre lands under the pointer. With a groove from
    // 0 to 199 and a handle of 20, x 100 gives 90 of 180, the middle.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), point.x() - length / 2 - first, last - first);
}

void WaveformSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    // A click puts the position where it lands, and the drag goes on from there.
    dragging = true;
    setSliderDown(true);
    setValue(valueAt(event->position().toPoint()));
    Q_EMIT scrubbed();
    event->accept();
}

void WaveformSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging) {
        event->ignore();
        return;
    }
    const int reached = valueAt(event->position().toPoint());
    // Moves within the same millisecond value stay silent, whereas a press always emits.
    if (reached != value()) {
        setValue(reached);
        Q_EMIT scrubbed();
    }
    event->accept();
}

void WaveformSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging) {
        event->ignore();
        return;
    }
    // Cleared first because setSliderDown emits sliderReleased, whose receivers then already see
    // scrubbing() as false.
    dragging = false;
    setSliderDown(false);
    event->accept();
}

void WaveformSlider::paintEvent(QPaintEvent* event) {
    if (!waveformSetting() || peaks.isEmpty()) {
        QSlider::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRectF area = QRectF(rect()).adjusted(7, 2, -7, -2);
    // The floor of 1000 units avoids dividing by zero when the range is empty.
    const double progress = (double(value()) - minimum()) / std::max(unitsPerSecond, double(maximum()) - minimum());
    const float largest = *std::max_element(peaks.cbegin(), peaks.cend());
    // Bars are scaled to the loudest peak. The floor avoids dividing by zero on silence and keeps
    // near-silence low: a largest peak of 0.005 reaches half the height.
    const float scale = std::max(0.01f, largest);
    const int count = int(peaks.size());
    QColor ahead = muted;
    ahead.setAlphaF(0.4f);
    const double barWidth = std::max(1.0, area.width() / count * 0.75);
    for (int i = 0; i < count; ++i) {
        const double x = area.left() + i * area.width() / count;
        const double height = std::max(1.0, double(peaks[i] / scale) * area.height());
        const bool played = double(i) / count <= progress;
        painter.fillRect(QRectF(x, area.center().y() - height / 2, barWidth, height), played ? accent : ahead);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(area.left() + progress * area.width() - 4, area.center().y() - 4, 8, 8));
}
