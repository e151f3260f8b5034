#include "chrome/TitleStrip.h"

#include <QMouseEvent>
#include <QWindow>

#include "explorer/Explorer.h"

void TitleStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TitleStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && owner) {
        owner->zoomWindow();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
