// The icon view: its scroll view and canvas, the update the owner drives, the layout pass,
// following the visible area, bringing a tile into view and the one selection commit.
#include "views/ExplorerIconView.h"

#include <QAccessible>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

#include "chrome/OverlayScrollBar.h"
#include "media/VideoPreview.h"
#include "platform/Notifications.h"
#include "platform/ReduceMotion.h"
#include "views/IconViewAccessibility.h"

namespace {

// Widgets cannot be larger than this; a document beyond it (a quarter of a million items in
// Content mode) is cut off at the end.
constexpr int largestCanvasEdge = QWIDGETSIZE_MAX;

int canvasEdge(double length) { return int(std::min<double>(largestCanvasEdge, std::max(1.0, std::ceil(length)))); }

bool sameURLs(const QList<Entry>& shown, const QList<Entry>& next) {
    // The window hands over its own list on every selection change: a shared list needs no
    // element-by-element comparison.
    if (shown.isSharedWith(next)) return true;
    if (shown.size() != next.size()) return false;
    for (qsizetype index = 0; index < shown.size(); ++index)
        if (shown[index].url != next[index].url) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- scroll view

ExplorerIconScrollView::ExplorerIconScrollView(QWidget* parent) : SmoothExplorerScrollView(parent) {
    // The canvas sizes itself to the document; the scroll view never stretches it.
    setWidgetResizable(false);
}

QRectF ExplorerIconScrollView::visibleRect() const {
    return QRectF(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), QSizeF(viewport()->size()));
}

void ExplorerIconScrollView::wheelEvent(QWheelEvent* event) {
    if (owner && owner->onMouseWheel && owner->onMouseWheel(event)) {
        event->accept();
        return;
    }
    auto* canvas = qobject_cast<ExplorerIconCanvas*>(widget());
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : wheelLines(event);
    // List mode has nothing to scroll vertically: a mainly vertical wheel moves the columns.
    if (canvas && canvas->mode == 5 && std::abs(delta.y()) > std::abs(delta.x())) {
        event->accept();
        if (!precise && !reduceMotion()) {
            smoothScroll(-delta.y() * 18, 0);
            return;
        }
        stopSmoothing();
        const double step = precise ? 1 : 16;
        const double widest = std::max(0.0, canvas->width() - double(viewport()->width()));
        scrollContentTo(QPointF(std::clamp(contentOffset().x() - delta.y() * step, 0.0, widest), 0));
        return;
    }
    SmoothExplorerScrollView::wheelEvent(event);
}

// ---------------------------------------------------------------- icon view

ExplorerIconView::ExplorerIconView(QWidget* parent)
    : QWidget(parent), scrollView(new ExplorerIconScrollView(this)), fileCanvas(new ExplorerIconCanvas) {
    scrollView->owner = this;
    fileCanvas->owner = this;
    scrollView->setWidget(fileCanvas);
    // The scroll view fills what it holds with the window colour; the canvas paints no
    // background of its own, so the glass shows between the tiles.
    fileCanvas->setAutoFillBackground(false);
    hideScrollIndicators(scrollView);
    addOverlayScrollBars(scrollView);
    scrollView->setAutoFillBackground(false);
    scrollView->viewport()->setAutoFillBackground(false);
    auto* pinned = new QVBoxLayout(this);
    pinned->setContentsMargins(0, 0, 0, 0);
    pinned->addWidget(scrollView);
    // The visible area follows both scrolling and resizing.
    scrollView->viewport()->installEventFilter(this);
    for (QScrollBar* bar : {scrollView->horizontalScrollBar(), scrollView->verticalScrollBar()}) {
        QPointer<ExplorerIconCanvas> canvas(fileCanvas);
        connect(bar, &QScrollBar::valueChanged, this, [canvas] {
            if (canvas) canvas->viewportChanged();
        });
    }
}

ExplorerIconView::~ExplorerIconView() { scrollView->viewport()->removeEventFilter(this); }

void ExplorerIconView::update(const QList<Entry>& entries, const IndexSet& selection, int mode, double extraLargeSize) {
    fileCanvas->extraLargeSize = extraLargeSize;
    fileCanvas->update(entries, selection, mode);
}

std::optional<int> ExplorerIconView::dropIndex(QPoint windowPoint) const {
    const QPointF point = fileCanvas->mapFrom(window(), windowPoint);
    // A tile scrolled out of sight is never a drop target.
    if (!fileCanvas->visibleRect().contains(point)) return std::nullopt;
    return fileCanvas->item(point);
}

std::optional<std::pair<QWidget*, QRectF>> ExplorerIconView::renamePlacement(int row) const {
    if (row < 0 || row >= fileCanvas->entries.size()) return std::nullopt;
    return std::pair<QWidget*, QRectF>(fileCanvas, fileCanvas->layout.renameRect(fileCanvas->itemFrame(row)));
}

void ExplorerIconView::showDropTarget(std::optional<int> index) { fileCanvas->setDropTargetIndex(index); }

void ExplorerIconView::makeFileListFirstResponder() { fileCanvas->setFocus(Qt::OtherFocusReason); }

bool ExplorerIconView::isFileListFocused() const { return window()->focusWidget() == fileCanvas; }

void ExplorerIconView::scrollToItem(int index) { fileCanvas->scrollToItem(index); }

void ExplorerIconView::redrawMedia() { fileCanvas->update(); }

void ExplorerIconView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fileCanvas->viewportChanged();
}

bool ExplorerIconView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollView->viewport() && event->type() == QEvent::Resize) fileCanvas->viewportChanged();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- canvas

ExplorerIconCanvas::ExplorerIconCanvas(QWidget* parent) : QWidget(parent) {
    installIconViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Files"));
    // Files and phone items may be dropped here; the owner decides what a drop does.
    setAcceptDrops(true);
    resize(1, 1);
    // Buttons hide while their video plays over the icon and show again when it stops.
    QPointer<ExplorerIconCanvas> self(this);
    videoObserver = Notifications::center().observe(VideoPreview::changed, this, [self](QObject*, const QVariantMap&) {
        if (self) self->updateMediaControls();
    });
}

ExplorerIconCanvas::~ExplorerIconCanvas() {
    Notifications::remove(videoObserver);
    forgetAccessibleItems(this);
}

void ExplorerIconCanvas::setDropTargetIndex(std::optional<int> index) {
    dropTarget = index;
    QWidget::update();
}

void ExplorerIconCanvas::update(const QList<Entry>& newEntries, const IndexSet& newSelection, int newMode) {
    const bool listChanged = !sameURLs(entries, newEntries);
    const bool modeChanged = newMode != mode;
    const bool selectionChanged = newSelection != selection;

    entries = newEntries;
    const int count = int(entries.size());
    // Indexes past the end of the list (or below its start) are no tiles: dropped silently. The
    // same selection handed over again is not copied: with every tile of a large folder selected,
    // each copy takes a while.
    const bool outside = !newSelection.empty() && (*newSelection.begin() < 0 || *newSelection.rbegin() >= count);
    if (selectionChanged || outside)
        selection = outside ? IndexSet(newSelection.lower_bound(0), newSelection.lower_bound(count)) : newSelection;
    mode = iconCanvasMode(newMode);
    // A video playing over a tile stands for an item that may no longer be where it was.
    if (listChanged && VideoPreview::shared().url()) VideoPreview::shared().stop();

    if (listChanged) {
        removeAudioButtons();
        iconCache.clear();
        phoneThumbnailIcons.clear();
        requestedThumbnails.clear();
        visibleThumbnails.clear();
        focusIndex = anchorIndex = lowestIndex(selection);
        controlFocusMode = false;
        typePrefix.clear();
        forgetAccessibleItems(this);
    } else if (selectionChanged) {
        focusIndex = anchorIndex = lowestIndex(selection);
        controlFocusMode = false;
    }
    if (focusIndex && (*focusIndex < 0 || *focusIndex >= count)) focusIndex = lowestIndex(selection);

    recalculateLayout();

    if (listChanged || modeChanged) {
        if (selection.empty()) {
            if (owner) owner->scrollView->scrollContentTo(QPointF(0, 0));
        } else {
            scrollToItem(*selection.begin());
        }
    }
    QWidget::update();
    announceLayout();
}

QWidget* ExplorerIconCanvas::scrollViewport() const {
    if (!owner) return nullptr;
    return owner->scrollView->viewport();
}

QRectF ExplorerIconCanvas::visibleRect() const {
    if (!owner) return rect();
    return owner->scrollView->visibleRect();
}

void ExplorerIconCanvas::recalculateLayout() {
    if (layingOut) return;
    layingOut = true;
    const QWidget* viewport = scrollViewport();
    const QSizeF visible = viewport ? QSizeF(viewport->size()) : QSizeF(600, 400);
    lastViewportSize = visible;
    layout = IconLayout::compute(mode, extraLargeSize, visible, int(entries.size()));
    const QSize document(canvasEdge(layout.documentSize.width()), canvasEdge(layout.documentSize.height()));
    if (size() != document) resize(document);
    updateMediaControls();
    QWidget::update();
    layingOut = false;
}

void ExplorerIconCanvas::viewportChanged() {
    const QWidget* viewport = scrollViewport();
    const QSizeF visible = viewport ? QSizeF(viewport->size()) : QSizeF(0, 0);
    if (visible != lastViewportSize) recalculateLayout();
    else updateMediaControls();
    if (pointerInWindow && window()) updateHover(mapFrom(window(), *pointerInWindow));
}

void ExplorerIconCanvas::scrollToItem(int index) {
    if (index < 0 || index >= entries.size() || !owner) return;
    const QRectF target = itemFrame(index).adjusted(-4, -4, 4, 4);
    owner->scrollView->scrollContentTo(originRevealing(visibleRect(), target, QSizeF(size())));
}

void ExplorerIconCanvas::updateHover(QPointF point) {
    const std::optional<int> candidate = visibleRect().contains(point) ? item(point) : std::nullopt;
    if (candidate == hoveredIndex) return;
    hoveredIndex = candidate;
    QWidget::update();
}

void ExplorerIconCanvas::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    QWidget::update();
}

void ExplorerIconCanvas::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    QWidget::update();
}

void ExplorerIconCanvas::commitSelection(const IndexSet& newSelection, std::optional<int> focus) {
    selection = newSelection;
    focusIndex = focus;
    QWidget::update();
    if (owner && owner->onSelectionChanged) owner->onSelectionChanged(selection);
    if (!QAccessible::isActive()) return;
    QAccessibleEvent changed(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&changed);
}

void ExplorerIconCanvas::announceLayout() {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent changed(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
}
