#pragma once

#include <QAbstractButton>
#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

// The small round play and pause button on an audio or video item: a row of the file list, a
// tile of the icon view, a row of the phone browser. It shows pause while its item plays (in
// the video player for a video item, else in the audio player) and play otherwise. A click
// runs the owner's media action when set; for a video item the owner's video action; else it
// plays or pauses the audio file with the owner's playlist. It registers with the audio player,
// which refreshes it at every audio change.
class AudioPlayButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AudioPlayButton(const QUrl& url, QWidget* parent = nullptr);

    // Recomputes symbol, tool tip and accessibility label from both players (and repaints).
    void update();

    double symbolSize() const { return symbolPoints; }
    void setSymbolSize(double size);

    // Set by the owner after construction.
    std::function<void()> mediaAction;
    std::function<void()> videoAction;
    std::optional<QUrl> resolvedURL;
    std::function<QList<QUrl>()> playlist;
    // The item's own URL (a local file, or the address of a phone file).
    const QUrl audioURL;

    // What the last update() drew.
    QString symbolName() const { return shownSymbol; }
    // The tool tip and accessibility label, as plain text.
    QString labelText() const { return shownText; }
    bool isVideoItem() const;

    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();

    double symbolPoints = 22;
    QString shownSymbol;
    QString shownText;
};
