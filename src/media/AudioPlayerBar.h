#pragma once

#include <QMetaObject>
#include <QWidget>

#include <functional>

class FlatButton;
class QGraphicsOpacityEffect;
class QTimer;
class TextLabel;
class WaveformSlider;

// The media strip along the bottom of every main window. It shows what the process plays (the
// inline video when there is one, else the audio): the name, the elapsed and total time, a
// timeline to drag and previous, play/pause and next. It slides open while a player holds an
// item and closes when none does. It keeps no playback state of its own: every window's bar
// reads the same two players and follows their change notifications. It owns its height:
// 0 closed, 52 open.
class AudioPlayerBar : public QWidget {
    Q_OBJECT
public:
    explicit AudioPlayerBar(QWidget* parent = nullptr);
    ~AudioPlayerBar() override;

    // "%d:%02d" of whole minutes and seconds, cut towards zero: 61 gives 1:01, 3725 gives 62:05.
    static QString time(double seconds);

    // What the bar shows, for tests and assistive tools.
    TextLabel* titleLabel() const { return title; }
    // Below the name, shown only while a video is being prepared, the audio cannot be heard or a
    // copy cut short plays.
    TextLabel* noteLabel() const { return note; }
    TextLabel* currentTimeLabel() const { return currentTime; }
    TextLabel* totalTimeLabel() const { return totalTime; }
    WaveformSlider* timelineSlider() const { return timeline; }
    FlatButton* playButton() const { return play; }
    FlatButton* previousButton() const { return previous; }
    FlatButton* nextButton() const { return next; }
    // The state the bar is in or moving towards, and where the transition has got to.
    bool isExpanded() const { return expanded; }
    bool isTransitioning() const { return transitionTimer != nullptr; }
    double currentHeight() const { return barHeight; }
    double currentAlpha() const;
    double currentRowOffset() const { return rowOffset; }

    // Tests drive the transition with their own clock (seconds) and step it by hand.
    static void setClockForTesting(std::function<double()> clock);
    void tickForTesting();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Reads both players and shows what plays.
    void refresh();
    void setExpanded(bool open);
    // The note's short text, the sentence its tool tip and accessible name give, and its colour;
    // an empty text hides it.
    void showNote(const QString& text, const QString& sentence, const QColor& colour);
    void step(double progress);
    void tick();
    void placeRow();
    void scrub();
    void toggle();
    void back();
    void forward();

    TextLabel* title;
    TextLabel* note;
    TextLabel* currentTime;
    TextLabel* totalTime;
    WaveformSlider* timeline;
    FlatButton* play;
    FlatButton* previous;
    FlatButton* next;
    QWidget* row;
    QGraphicsOpacityEffect* fade;
    QMetaObject::Connection observation;
    QMetaObject::Connection videoObservation;
    double barHeight = 0;
    double rowOffset = -10;
    bool expanded = false;
    QTimer* transitionTimer = nullptr;
    // The running transition: where it started, where it goes, and for how long.
    double transitionStart = 0;
    double startHeight = 0;
    double startAlpha = 0;
    double transitionDuration = 0;
};
