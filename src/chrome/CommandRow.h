#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;

// The command bar's row: its views side by side, centred vertically, `spacing` apart and
// `margin` in from either end. A window too narrow for every button with its title shows the
// titled buttons as symbols only (each keeps its title as its accessible name and, where it
// has no tool tip of its own, as its tool tip) and narrows the gaps, so no button is cut off;
// the titles come back once they fit again.
class CommandRow : public QWidget {
    Q_OBJECT
public:
    explicit CommandRow(const QList<QWidget*>& views, int spacing = 8, int margin = 16, QWidget* parent = nullptr);

    bool isCompact() const { return compact; }
    // The width the row needs with every title shown, and with none (its narrowest).
    int widthWithTitles() const;
    int widthWithoutTitles() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int measure(bool withTitles) const;
    void fit();
    void setCompact(bool on);

    QHBoxLayout* row;
    QList<QWidget*> views;
    int spacing;
    int margin;
    bool compact = false;
    static constexpr int compactSpacing = 4;
};
