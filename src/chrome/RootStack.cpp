#include "chrome/RootStack.h"

#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

ExplorerRootStack::ExplorerRootStack(QWidget* parent) : QWidget(parent), column(new QVBoxLayout(this)) {
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

void ExplorerRootStack::addArrangedView(QWidget* view, int stretch) {
    column->addWidget(view, stretch);
}

bool ExplorerRootStack::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
        watchWindow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// One watch at a time: when the stack moves to another window (or its window gets a new
// platform window), the old watch is dropped before the new one is installed.
void ExplorerRootStack::watchWindow() {
    QWindow* current = window()->windowHandle();
    if (current == watched) return;
    if (watched) watched->removeEventFilter(this);
    watched = current;
    if (watched) watched->installEventFilter(this);
}

void ExplorerRootStack::pointerAt(std::optional<QPoint> point) {
    if (!ownerObject || !report) return;
    report(point);
}

bool ExplorerRootStack::eventFilter(QObject* object, QEvent* event) {
    if (object != watched) return false;
    switch (event->type()) {
    case QEvent::Enter:
        if (window()->isActiveWindow())
            pointerAt(static_cast<QEnterEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseMove:
        if (window()->isActiveWindow())
            pointerAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        pointerAt(std::nullopt);
        break;
    default:
        break;
    }
    return false;
}

DetailsStack::DetailsStack(QWidget* parent, int spacing) : QWidget(parent), column(new QVBoxLayout(this)) {
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignTop);
    // A scroll area switches on background filling of its document; a clear window colour
    // keeps the glass behind the pane visible all the same.
    QPalette clear = palette();
    clear.setBrush(QPalette::Window, Qt::transparent);
    setPalette(clear);
    setBackgroundRole(QPalette::Window);
}

void DetailsStack::addArrangedView(QWidget* view) {
    column->addWidget(view);
}

DetailsClip::DetailsClip(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
}
