#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "chrome/SmoothScrolling.h"
#include "explorer/Entry.h"
#include "views/IconLayout.h"
#include "views/IconSelection.h"

class AudioPlayButton;
class PlayableFiles;
class QContextMenuEvent;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMenu;
class QMimeData;
class QWheelEvent;

class ExplorerIconView;
class ExplorerIconCanvas;

// The scroll view of the icon view: no scrollers; in List mode a vertical wheel moves the
// columns sideways.
class ExplorerIconScrollView : public SmoothExplorerScrollView {
    Q_OBJECT
public:
    explicit ExplorerIconScrollView(QWidget* parent = nullptr);
    QPointer<ExplorerIconView> owner;

    // The visible part of the canvas, in canvas coordinates.
    QRectF visibleRect() const;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// The canvas that draws the tiles of seven view modes (every mode but Details). It keeps no
// frame per tile: the layout numbers place every tile from its index.
class ExplorerIconCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerIconCanvas(QWidget* parent = nullptr);
    ~ExplorerIconCanvas() override;

    QPointer<ExplorerIconView> owner;
    double extraLargeSize = 160;
    int mode = 3;
    QList<Entry> entries;
    IndexSet selection;
    std::optional<int> focusIndex;
    std::optional<int> anchorIndex;
    bool controlFocusMode = false;
    std::optional<int> hoveredIndex;
    std::optional<QPoint> pointerInWindow;
    // Thumbnails asked for and received, by the thumbnail key.
    QSet<QString> requestedThumbnails;
    QHash<QString, QImage> visibleThumbnails;
    // Desktop icons of files, by path, and thumbnails at the largest icon size, by thumbnail
    // key; emptied once it holds more than 1024.
    QHash<QString, QIcon> iconCache;
    // Phone files' thumbnails at the largest icon size, by the picture's cache key; emptied
    // likewise, and with the list.
    QHash<QString, QIcon> phoneThumbnailIcons;
    QString typePrefix;
    double lastTypeTime = 0;
    QSizeF lastViewportSize{0, 0};
    // Tile size, columns and rows of the current layout.
    IconLayout layout;
    bool layingOut = false;
    // Accessibility elements of the tiles asked for so far, by index; dropped with the list.
    QHash<int, unsigned> accessibleItems;
    // Play buttons of media tiles that have come into view, by URL; dropped with the list.
    QHash<QUrl, QPointer<AudioPlayButton>> audioButtons;
    QMetaObject::Connection videoObserver;
    // Mouse: where the press that may start a drag was (window coordinates), the tile a plain
    // click inside a larger selection settles on at release, and a drag out of the canvas.
    std::optional<QPointF> mouseDownLocation;
    std::optional<int> pendingSingleClick;
    bool draggingFiles = false;

    const QSizeF& cellSize() const { return layout.cellSize; }
    int columns() const { return layout.columns; }
    int rowsPerColumn() const { return layout.rowsPerColumn; }

    std::optional<int> dropTargetIndex() const { return dropTarget; }
    // Every assignment redraws the canvas.
    void setDropTargetIndex(std::optional<int> index);

    // The owner's whole state: stores it, lays out, scrolls to the selection on a new list or
    // mode, and redraws.
    using QWidget::update;
    void update(const QList<Entry>& newEntries, const IndexSet& newSelection, int newMode);

    // Layout.
    void recalculateLayout();
    QRectF itemFrame(int index) const { return layout.itemFrame(index); }
    void updateHover(QPointF point);
    // The visible area changed (scrolled or resized): lays out again only when its size changed.
    void viewportChanged();
    void scrollToItem(int index);
    QRectF visibleRect() const;

    // Hit testing and the one place a selection made on the canvas is stored and announced.
    std::optional<int> item(QPointF point) const { return layout.itemAt(point, int(entries.size())); }
    void commitSelection(const IndexSet& newSelection, std::optional<int> focus);

    // Drawing.
    QIcon icon(const Entry& entry);
    // The thumbnail of a local picture or film, once the thumbnail service has it; asks for it.
    std::optional<QIcon> thumbnailIcon(const Entry& entry);
    // The tile's texts (Tiles and Content modes) as drawn.
    static QString sizeText(const Entry& entry);
    QString dateText(const Entry& entry) const;
    static QString contentDetails(const QString& size, const QString& date);

    // Mouse: a press of the left button at a canvas point (window point for the drag
    // threshold), with its click count; release; a pointer move with the button held.
    void mouseDown(QPointF point, QPointF windowPoint, Qt::KeyboardModifiers modifiers, int clickCount);
    void mouseUp();
    void mouseDragged(QPointF windowPoint);

    // Keyboard: the canvas's own navigation keys (true when used) and one type-select step.
    bool handleNavigation(QKeyEvent* event);
    void typeSelect(const QString& text, double timestamp);

    // Inline media: the play buttons of the media tiles in view, kept in place; starting a tile's
    // media as its button's click would.
    void updateMediaControls();
    void prepareMediaControl(const Entry& entry, const QRectF& frame);
    void playMedia(int index);

    // Accessibility: the tiles as a list of rows.
    QString accessibilityName(int index) const;
    QString accessibilityPath(int index) const;
    bool accessibilitySelected(int index) const;
    QRect accessibilityItemFrame(int index) const;
    bool accessibilitySelect(int index);
    void accessibilitySetSelected(bool selected, int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    IconSelectionState selectionState() const { return {selection, focusIndex, anchorIndex, controlFocusMode}; }
    // What a key would do to the selection, with the arrow and page keys stepping by `steps`.
    IconKeyOutcome navigationOutcome(const QKeyEvent* event, IconSteps steps) const;
    void startFileDrag();
    bool playableTile(const Entry& entry);
    void removeAudioButtons();
    void followVideo();
    int videoTileHint = -1;
    // Whether a media tile may play: asked once per URL until the list changes.
    PlayableFiles* playableURLs = nullptr;

    void drawEntry(QPainter& painter, const Entry& entry, const QRectF& frame);
    void announceLayout();
    QWidget* scrollViewport() const;

    std::optional<int> dropTarget;
};

// The icon view of a file list: a scroll view holding the canvas. The owner pushes its whole
// state through update() and hears the user through the closures; a closure left unset counts as
// not handled.
class ExplorerIconView : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerIconView(QWidget* parent = nullptr);
    ~ExplorerIconView() override;

    // Makes a local copy of a phone file before it plays inline; the completion gets its URL.
    std::function<void(const Entry&, std::function<void(std::optional<QUrl>)>)> resolveRemoteMedia;
    // The drag data of the dragged phone entries, by index, when a drag starts; the drag takes
    // ownership. None: those entries are not dragged.
    std::function<QMimeData*(const QList<int>&)> remoteDragWriter;
    // The thumbnail of a phone entry; none while it is not known.
    std::function<std::optional<QImage>(const Entry&)> remoteThumbnail;
    std::function<void(const IndexSet&)> onSelectionChanged;
    std::function<void(int)> onOpen;
    // The menu for the tile under the pointer (none: blank space); the caller pops it up.
    std::function<QMenu*(std::optional<int>, QContextMenuEvent*)> onContextMenu;
    std::function<bool(QKeyEvent*)> onKeyDown;
    std::function<bool(QWheelEvent*)> onMouseWheel;
    std::function<Qt::DropAction(QDropEvent*)> onDropOperation;
    std::function<void()> onDropExit;
    std::function<bool(QDropEvent*)> onPerformDrop;

    ExplorerIconScrollView* const scrollView;
    ExplorerIconCanvas* const fileCanvas;

    using QWidget::update;
    void update(const QList<Entry>& entries, const IndexSet& selection, int mode, double extraLargeSize = 160);

    // The tile under a point given in this view's window, none when that point is scrolled out
    // of sight or over no tile.
    std::optional<int> dropIndex(QPoint windowPoint) const;
    // The view that hosts the rename editor and the editor's rectangle in it.
    std::optional<std::pair<QWidget*, QRectF>> renamePlacement(int row) const;
    void showDropTarget(std::optional<int> index);
    void makeFileListFirstResponder();
    bool isFileListFocused() const;
    void scrollToItem(int index);
    void playMedia(int index);
    void redrawMedia();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
