#pragma once

#include <QPointer>
#include <QWidget>

class Explorer;

// The strip across the top of a main window: it holds the tabs and the window buttons and
// stands in for the title bar (dragging it moves the window, a double-click zooms it).
class TitleStrip : public QWidget {
    Q_OBJECT
public:
    explicit TitleStrip(QWidget* parent = nullptr) : QWidget(parent) {}
    QPointer<Explorer> owner;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
