#pragma once

#include <QWidget>

class QTimer;

// The turning mark shown while something is being prepared or scanned. A ring with a
// turning arc sits over pictures (a video that is loading); spokes sit beside a status line.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Look { ring, spokes };

    explicit BusyIndicator(Look look, QWidget* parent = nullptr);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintRing(QPainter& painter);
    void paintSpokes(QPainter& painter);

    Look look;
    QTimer* timer;
    // Twelve steps per turn for both looks.
    int phase = 0;
};
