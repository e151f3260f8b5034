#pragma once

#include <QUuid>
#include <QWidget>

#include <optional>

// The thin progress bar of a window, laid across its full width above the status line. Long
// file work reports through begin(), update() and finish(). During a run the bar never moves
// back and stays below full; only finish() shows it full, for a quarter of a second.
class TransferProgressEdge : public QWidget {
    Q_OBJECT
public:
    explicit TransferProgressEdge(QWidget* parent = nullptr);

    double fraction = 0;
    bool running = false;

    using QWidget::update;
    void begin();
    void update(double value);
    void finish();

    // The value assistive technology reads (0 to 100), none until the first update or finish.
    std::optional<int> accessibilityValue() const { return accessibleValue; }

    QSize sizeHint() const override { return {0, 3}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void announceValue();
    QUuid generation = QUuid::createUuid();
    std::optional<int> accessibleValue;
};
