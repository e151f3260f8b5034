#include "chrome/SidebarSplit.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/Defaults.h"

namespace {

constexpr int narrowest = 180;
constexpr int widest = 480;
constexpr int contentRoom = 320;
constexpr int bandHalf = 5;  // the band reaches 5 pixels either side of the line: 11 in all

const QString widthKey = QStringLiteral("sidebar.width.v2");

}  // namespace

// The grab band: a clear strip above both panes, so presses near the divider come to the
// split rather than to the rows beneath.
class DividerGrip : public QWidget {
public:
    explicit DividerGrip(ExplorerSidebarSplit* split) : QWidget(split), split(split) {
        setCursor(Qt::SplitHCursor);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        split->pressDivider(mapToParent(event->position().toPoint()));
    }
    void mouseMoveEvent(QMouseEvent* event) override { split->dragDivider(mapToParent(event->position().toPoint())); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) split->releaseDivider();
    }

private:
    ExplorerSidebarSplit* split;
};

ExplorerSidebarSplit::ExplorerSidebarSplit(QWidget* parent) : QWidget(parent), grip(new DividerGrip(this)) {}

void ExplorerSidebarSplit::addWidget(QWidget* view) {
    view->setParent(this);
    if (!pane) pane = view;
    else content = view;
    view->show();
    grip->raise();
    layoutPanes();
}

int ExplorerSidebarSplit::startingWidth() {
    return widthFromStored(Defaults::standard().numberValue(widthKey));
}

int ExplorerSidebarSplit::widthFromStored(std::optional<double> stored) {
    if (!stored || !(*stored > 0)) return 240;
    return qRound(std::clamp(*stored, double(narrowest), double(widest)));
}

int ExplorerSidebarSplit::draggedWidth(int x, int splitWidth) {
    const int upper = std::min(widest, std::max(narrowest, splitWidth - contentRoom));
    return std::min(std::max(narrowest, x), upper);
}

void ExplorerSidebarSplit::setSidebarWidth(int width) {
    paneWidth = width;
    layoutPanes();
    updateGeometry();
}

QRect ExplorerSidebarSplit::handleRect() const {
    const int edge = pane ? paneWidth : 240;
    return QRect(edge - bandHalf, 0, 2 * bandHalf + 1, height());
}

QSize ExplorerSidebarSplit::sizeHint() const {
    const int contentWidth = content ? content->sizeHint().width() : 0;
    return QSize(paneWidth + dividerThickness + contentWidth, 400);
}

// The pane keeps its width whatever the window does; the content gives way.
QSize ExplorerSidebarSplit::minimumSizeHint() const {
    int height = 0;
    for (const QWidget* view : {pane.data(), content.data()})
        if (view) height = std::max(height, view->minimumSizeHint().height());
    return QSize(paneWidth + dividerThickness, height);
}

void ExplorerSidebarSplit::layoutPanes() {
    if (pane) pane->setGeometry(0, 0, paneWidth, height());
    const int contentLeft = paneWidth + dividerThickness;
    if (content) content->setGeometry(contentLeft, 0, std::max(0, width() - contentLeft), height());
    grip->setGeometry(handleRect());
    grip->raise();
    update();
}

void ExplorerSidebarSplit::resizeEvent(QResizeEvent*) { layoutPanes(); }

void ExplorerSidebarSplit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(pane ? paneWidth : 0, 0, dividerThickness, height()), QColor::fromRgbF(1, 1, 1, 0.1f));
}

void ExplorerSidebarSplit::pressDivider(QPoint point) { dragging = handleRect().contains(point); }

void ExplorerSidebarSplit::dragDivider(QPoint point) {
    if (!dragging) return;
    // The pane follows the pointer live, and the band moves with the line.
    setSidebarWidth(draggedWidth(point.x(), width()));
}

// Written once, when the drag ends, also when it did not move: every window reads it when it
// is built, and the last drag to end wins.
void ExplorerSidebarSplit::releaseDivider() {
    if (dragging) Defaults::standard().setNumber(widthKey, paneWidth);
    dragging = false;
}
