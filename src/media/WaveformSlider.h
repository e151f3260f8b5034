#pragma once

#include <QList>
#include <QSlider>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

// Reads a whole audio file into its 512 peaks, through the media helper; none when it cannot be
// read as audio, has no frames, fails while being read or costs the helper its life or its
// deadline. Blocks the calling thread: runs on a background one.
std::optional<QList<float>> analyzeWaveform(const QUrl& url);

// The timeline of the player bar: a slider whose value is the playing position in seconds.
// With the waveform setting on ("audio.waveform") and a file analysed, it draws the file's 512
// peaks, the played part in the accent colour, with a small white playhead; otherwise it draws
// as an ordinary slider. The analysis runs in the background; a result for a source that has
// since changed is dropped.
class WaveformSlider : public QSlider {
    Q_OBJECT
public:
    explicit WaveformSlider(QWidget* parent = nullptr);

    // The audio file whose waveform is wanted; none while a video plays or the setting is off.
    // A repeated value changes nothing (a failed analysis is not tried again).
    void updateSource(const std::optional<QUrl>& url);
    // 0 before, during and after a failed analysis; 512 after one that worked.
    int waveformSampleCount() const { return int(peaks.size()); }
    const QList<float>& waveform() const { return peaks; }
    // True from a press until its release, so refreshes leave the knob under the pointer.
    bool scrubbing() const { return dragging; }

    // Range and position in seconds.
    double doubleValue() const;
    void setDoubleValue(double seconds);
    double minValue() const;
    double maxValue() const;
    void setMaxValue(double seconds);

    // Tests count and script the analyses; none restores the real one.
    static void setAnalyzerForTesting(std::function<std::optional<QList<float>>(const QUrl&)> analyzer);

Q_SIGNALS:
    // The user moved the position: a click, or each step of a drag.
    void scrubbed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int valueAt(const QPoint& point) const;

    bool dragging = false;
    std::optional<QUrl> source;
    QList<float> peaks;
    QUuid token = QUuid::createUuid();
};
