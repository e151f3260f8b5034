#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Explorer;
class QMimeData;
class QWindow;

// The strip across the top of a main window: it holds the tabs and the window buttons and
// stands in for the title bar (dragging it moves the window, a double-click maximizes it or puts
// it back). It is the one place a dragged tab can be dropped: a bar in the accent colour shows
// where the tab will land, and the strip scrolls when the tab nears either end. The menu row
// above it is a strip too, for moving and zooming only: it holds no tabs and takes no drops.
class TitleStrip : public QWidget {
    Q_OBJECT
public:
    explicit TitleStrip(QWidget* parent = nullptr);
    QPointer<Explorer> owner;

    // The tab index a dragged tab would be inserted at; none while no valid tab drag hovers.
    std::optional<int> insertion() const { return insertionIndex; }
    // A dragged tab hovers at `point` (strip coordinates): checks that the drag may land here,
    // scrolls near the ends and tracks the insertion index. False, with nothing marked, when
    // refused. `dragSource` is the drag's source object (none for another program's drag).
    bool updateDrop(QPointF point, const QObject* dragSource, const QMimeData* data);
    void clearDrop();
    // Moves the tab to the insertion index; the drag records whether the move happened.
    bool performDrop();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::optional<int> insertionIndex;
    // Where the left button went down on the strip itself (desktop coordinates), until the
    // pointer has travelled far enough to move the window or the button comes up.
    std::optional<QPointF> pressPoint;
};

// Hands the window's move to the window manager, which follows the pointer from there on.
// Tests put a stand-in in its place (none: the window manager again).
void startWindowMove(QWindow* window);
void setWindowMoveForTesting(std::function<void(QWindow*)> mover);
