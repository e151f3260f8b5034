#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>

class Explorer;
class ExplorerTabView;
class QMimeData;
class QMouseEvent;

// The one tab drag in progress in the process. A tab dragged out of its strip is reordered or
// moved into another window by a drop on a title strip, or torn off into a window of its own when
// released anywhere else; Escape cancels it. Only the title strips of this process accept it.
class TarnTabDrag {
public:
    TarnTabDrag(Explorer* source, const QUuid& id);

    QPointer<Explorer> source;  // the drag does not keep its window alive
    const QUuid id;
    bool cancelled = false;  // Escape was pressed during the drag
    bool accepted = false;   // a title strip moved the tab
    QPointer<QObject> keyMonitor;

    // The pasteboard type of a dragged tab, "local.merrit.tarnwell.tab".
    static const QString& type();
    // The drag in progress, none between drags.
    static TarnTabDrag* active();

    // A tab's id as the drag carries it: 36 characters, upper-case hexadecimal, 8-4-4-4-12.
    static QString idText(const QUuid& id);
    // The drag's data: that text under the tab type, nothing else.
    static QMimeData* payload(const QUuid& id);
    // Whether dragged data is the tab of the drag in progress: it comes from this process (a drag
    // of another program has no source here) and names exactly the active drag's tab.
    static bool matchesActive(const QObject* dragSource, const QMimeData* data);

    // The drag loop of the session runs inside the dragged tab's own event handler: a window or
    // a tab view deleted during it would pull the ground from under that handler. While a drag
    // runs, a window that must close is hidden and closed when the loop has returned, and the
    // dragged tab's view, once its tab has left, is hidden and deleted then. False when no drag
    // runs (close or delete at once).
    static bool closeWhenDragEnds(Explorer* window);
    static bool deleteWhenDragEnds(ExplorerTabView* view);

private:
    friend class ActiveTabDrag;
    friend void beginTabDragSession(ExplorerTabView* view, QMouseEvent* event);
    QPointer<ExplorerTabView> sourceView;
    QList<QPointer<Explorer>> heldWindows;
    QList<QPointer<ExplorerTabView>> heldViews;
};

// Holds a drag in the process-wide slot for as long as it lives, with its Escape monitor. Its
// end (or its destruction, whichever way the session leaves) removes the monitor, empties the
// slot, then closes the windows and deletes the views held back during the drag.
class ActiveTabDrag {
public:
    explicit ActiveTabDrag(std::shared_ptr<TarnTabDrag> drag);
    ~ActiveTabDrag();
    ActiveTabDrag(const ActiveTabDrag&) = delete;
    ActiveTabDrag& operator=(const ActiveTabDrag&) = delete;
    void end();

private:
    std::shared_ptr<TarnTabDrag> drag;
};

// Starts the drag of a tab view's tab once the pointer has moved 5 pixels from the press (the
// caller has checked the tab, the window and the distance) and runs it to its end.
void beginTabDragSession(ExplorerTabView* view, QMouseEvent* event);

// The end of a drag released at `release` (desktop coordinates) that the destination answered
// with `taken` (false when nobody took it): a tab not cancelled, not moved by a title strip and
// not released over any window's title strip is torn off into a new window under the pointer.
void endTabDrag(const TarnTabDrag& drag, QPoint release, bool taken);
