#pragma once

#include <QList>
#include <QWidget>

class FlatButton;
class QHBoxLayout;

// The command bar's row: its views side by side, centred vertically, `spacing` apart and
// `margin` in from either end. In a window too narrow for every button with its title, titled
// buttons show their symbols only, from the right end of the row leftwards, as many as it takes
// (each keeps its title as its accessible name and, where it has no tool tip of its own, as its
// tool tip); with every title gone the gaps narrow too. So no button is ever cut off, and the
// titles come back as the row widens.
class CommandRow : public QWidget {
    Q_OBJECT
public:
    explicit CommandRow(const QList<QWidget*>& views, int spacing = 8, int margin = 16, QWidget* parent = nullptr);

    // How many titles the row has dropped for its width.
    int droppedTitles() const { return dropped; }
    // The width the row needs with every title shown, and with none and narrow gaps (its narrowest).
    int widthWithTitles() const;
    int widthWithoutTitles() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The titled buttons in sight, in the order they give up their titles.
    QList<FlatButton*> dropOrder() const;
    int measure(int droppedCount, int gap) const;
    void fit();
    void apply(int droppedCount, int gap);

    QHBoxLayout* row;
    QList<QWidget*> views;
    int spacing;
    int margin;
    int dropped = 0;
    static constexpr int compactSpacing = 4;
};
