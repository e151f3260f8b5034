#pragma once

#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class Explorer;
class FlatButton;

// One tab of a window's tab strip: the folder's glyph and name, and a close button, on a tab
// shape with rounded top corners and small feet at the bottom, filled with a white gradient
// whose strength tells the active, hovered and plain tabs apart. A press on it activates the
// tab through `activate`; the close button closes it. The strip makes one per tab and places
// it by frame; the window's pointer tracking sets `hovering`.
class ExplorerTabView : public QWidget {
    Q_OBJECT
public:
    ExplorerTabView(const QUuid& id, bool active, FlatButton* title, FlatButton* close, QWidget* parent = nullptr);

    const QUuid tabID;
    FlatButton* const titleButton;
    FlatButton* const closeButton;
    QPointer<Explorer> owner;
    // Where the current press began, in window coordinates.
    std::optional<QPointF> tabDragStart;
    std::function<void()> activate;
    // The tab has left the window's tabs and its view is on its way out.
    bool isClosing = false;

    bool activeTab() const { return isActive; }
    bool hovering() const { return hover; }
    void setHovering(bool hovering);

    // Brings the view in line with its tab: title, tool tip (the path), the close button's
    // accessible name, and the active look.
    using QWidget::update;
    void update(bool active, const QString& name, const QString& path);
    // Applies the look of the current flags.
    void updateAppearance();

    // The strength of the fill: 0.13 active, 0.085 hovered, else 0.045.
    qreal fillStrength() const;
    // The tab's outline in a rectangle of the given size.
    static QPainterPath outline(QSizeF size);

    // Every move of a press that began on the tab comes here: once the pointer is 5 pixels from
    // the press the tab is dragged (not from a closing tab, a busy window, or while another tab
    // drag runs).
    void beginTabDrag(QMouseEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isActive;
    bool hover = false;
};
