#include "chrome/TabView.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "chrome/TabDragging.h"
#include "explorer/Explorer.h"
#include "platform/Pasteboard.h"

namespace {

// Tab titles are 12.5 pixels in the design; fonts come in whole pixels here.
constexpr int titlePixelSize = 13;

}  // namespace

ExplorerTabView::ExplorerTabView(const QUuid& id, bool active, FlatButton* title, FlatButton* close, QWidget* parent)
    : QWidget(parent), tabID(id), titleButton(title), closeButton(close), isActive(active) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(6);
    row->setContentsMargins(12, 4, 6, 4);
    row->addWidget(titleButton, 1, Qt::AlignVCenter);
    row->addWidget(closeButton, 0, Qt::AlignVCenter);
    // The title is what shrinks (its text is truncated) and what stretches; the close button
    // keeps its width. Presses on the title are the tab's own: they activate it and may start
    // a drag, so the title button never sees the pointer.
    titleButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    titleButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    update(active, titleButton->title(), titleButton->toolTip());
}

void ExplorerTabView::setHovering(bool hovering) {
    if (hover == hovering) return;
    hover = hovering;
    updateAppearance();
}

void ExplorerTabView::update(bool active, const QString& name, const QString& path) {
    isActive = active;
    titleButton->setTitle(name);
    setPlainToolTip(titleButton, path);
    // The title button lets the pointer through, so the tab shows the path itself.
    setPlainToolTip(this, path);
    titleButton->setFont(systemFont(titlePixelSize, active ? QFont::Medium : QFont::Normal));
    titleButton->setTitleColor(active ? ink : muted);
    closeButton->setAccessibleName(QStringLiteral("Close ") + name);
    updateAppearance();
}

// The look changes at once: the fill and the close button's strength follow the flags.
void ExplorerTabView::updateAppearance() {
    closeButton->setContentOpacity(isActive || hover ? 1.0 : 0.65);
    QWidget::update();
}

qreal ExplorerTabView::fillStrength() const {
    if (isActive) return 0.13;
    return hover ? 0.085 : 0.045;
}

// Rounded top corners, sides 2 pixels in, and feet that flare out to the full width at the
// bottom edge. Qt's y grows downwards, so the feet sit at y = h.
QPainterPath ExplorerTabView::outline(QSizeF size) {
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal r = ExplorerCorners::surface;
    const auto at = [h](qreal x, qreal upwards) { return QPointF(x, h - upwards); };
    QPainterPath path(at(0, 0));
    path.cubicTo(at(2, 0), at(2, 2), at(2, 5));
    path.lineTo(at(2, h - r));
    path.cubicTo(at(2, h - 0.45 * r), at(2 + 0.45 * r, h), at(2 + r, h));
    path.lineTo(at(w - 2 - r, h));
    path.cubicTo(at(w - 2 - 0.45 * r, h), at(w - 2, h - 0.45 * r), at(w - 2, h - r));
    path.lineTo(at(w - 2, 5));
    path.cubicTo(at(w - 2, 2), at(w - 2, 0), at(w, 0));
    path.closeSubpath();
    return path;
}

void ExplorerTabView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal a = fillStrength();
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(a)));
    fill.setColorAt(0.28, QColor::fromRgbF(1, 1, 1, float(0.5 * a)));
    fill.setColorAt(0.65, QColor::fromRgbF(1, 1, 1, float(0.1 * a)));
    fill.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillPath(outline(size()), fill);
}

void ExplorerTabView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    if (isClosing || !owner || owner->busy()) return;
    tabDragStart = mapTo(window(), event->position());
    if (activate) activate();
}

void ExplorerTabView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) beginTabDrag(event);
}

void ExplorerTabView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) tabDragStart.reset();
}

void ExplorerTabView::beginTabDrag(QMouseEvent* event) {
    if (isClosing || TarnTabDrag::active() || !tabDragStart) return;
    if (!owner || owner->busy()) return;
    // Below the threshold nothing happens; later moves are measured from the same press.
    if (!dragThresholdReached(*tabDragStart, mapTo(window(), event->position()))) return;
    // One press starts at most one drag.
    tabDragStart.reset();
    beginTabDragSession(this, event);
}
