#include "chrome/PopupLook.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

#include "chrome/GlassChrome.h"
#include "chrome/Symbols.h"

DarkLookStyle::DarkLookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QIcon DarkLookStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    // Every menu bar asks for its overflow arrow when it is made. The toolkit's arrow is a PNG
    // file, and reading the first picture file loads every image plugin there is: drawn ones
    // keep that out of the first window's start.
    if (icon == SP_ToolBarHorizontalExtensionButton) return symbol(QStringLiteral("chevron.right"));
    if (icon == SP_ToolBarVerticalExtensionButton) return symbol(QStringLiteral("chevron.down"));
    return QProxyStyle::standardIcon(icon, option, widget);
}

void DarkLookStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
    const bool menuIndicator = element == PE_IndicatorMenuCheckMark ||
                               (qobject_cast<const QMenu*>(widget) &&
                                (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton));
    if (!menuIndicator) return QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (!(option->state & State_On)) return;
    // A tick drawn in the item's text colour, centred in the indicator's box.
    const QRectF box = QRectF(option->rect).adjusted(2, 2, -2, -2);
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    QPainterPath tick;
    tick.moveTo(square.left() + side * 0.15, square.top() + side * 0.55);
    tick.lineTo(square.left() + side * 0.4, square.top() + side * 0.8);
    tick.lineTo(square.left() + side * 0.88, square.top() + side * 0.22);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option->state & State_Selected;
    QPen pen(option->palette.color(selected ? QPalette::HighlightedText : QPalette::Text), std::max<qreal>(1.5, side / 8));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
    painter->restore();
}

void applyDarkLook(QApplication& application) {
    application.setStyle(new DarkLookStyle);
    const QPalette palette = darkPalette();
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
}
